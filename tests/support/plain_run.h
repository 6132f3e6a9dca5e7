#pragma once
// Runs the real binary with its standard streams on pipes (or its output in
// a file), as a script would, by default in a session of its own, so that it
// has no controlling terminal.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace linkweft::testing {

struct PlainRunOptions {
  // The program and the arguments it starts with; empty runs the program
  // under test.
  std::vector<std::string> command{};
  std::vector<std::string> arguments{};  // after the program's name
  // Written to its standard input, which is then closed.
  std::string input{};
  // Empty: standard output is a pipe; otherwise this file, created afresh.
  std::filesystem::path output_file{};
  // Added to (or replacing) a minimal environment of TERM (xterm-256color),
  // PATH and HOME.
  std::vector<std::pair<std::string, std::string>> environment{};
  // A session of its own (setsid): no controlling terminal.
  bool own_session = true;
};

struct PlainRun {
  std::optional<int> exit_code{};  // none when it did not exit normally
  std::string output{};            // standard output, when it was a pipe
  std::string errors{};            // standard error
};

// Runs the program to its end. Fails the test, and kills the program, when it
// has not ended after ten seconds.
PlainRun run_plainly(const PlainRunOptions& options);

// `text` (UTF-8) in `encoding`, as iconv writes it; fails the test when
// iconv does not know the encoding.
std::string encoded_by_iconv(const std::string& text, const std::string& encoding);

}  // namespace linkweft::testing
