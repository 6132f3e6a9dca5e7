#pragma once
// A failed run said in words, on standard error once the screen is given
// back, naming the file it concerns where there is one:
//   linkweft: film.mkv.003: missing from its set (error 53)
//   linkweft: the last reply: overflow (error 6)
// and so is where a broken-off run stopped:
//   linkweft: interrupted at the question for a source
// What in the name is no character or a control is written as \xHH, so
// that no byte of a name reaches the terminal as it is.

#include <optional>
#include <string>
#include <vector>

#include "join/failure_line.h"

namespace linkweft {

// The line for `failure`, ended by a line feed; nothing for a failure
// without words.
std::optional<std::string> failure_words(const FatalError& failure);

// Keeps the line of the failure it is told of, for the host to write once
// the terminal is its own again.
class StandardErrorLine final : public FailureLine {
 public:
  void tell(const FatalError& failure) override { line_ = failure_words(failure); }
  void tell_stop(const std::string& words) override;
  void tell_remark(const std::string& words) override { remarks_.push_back(words); }

  // Writes the remarks and the line, if there are any, on standard error:
  // where the shell would carry on, below a screen drawn on the terminal.
  void write() const;

 private:
  std::vector<std::string> remarks_;
  std::optional<std::string> line_;
};

}  // namespace linkweft
