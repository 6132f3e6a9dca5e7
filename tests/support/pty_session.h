#pragma once
// Runs a program under a pseudo-terminal whose screen is a VirtualTerminal,
// so tests can type at it, watch the screen and see how it ends. As from a
// shell, the program is the foreground job of a session led by a stand-in
// shell, which passes a hang-up on to it and ends as it ended.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/virtual_terminal.h"

namespace linkweft::testing {

struct PtyOptions {
  // The program and its arguments; empty runs the program under test.
  std::vector<std::string> command{};
  int rows = 25;
  int columns = 80;
  // Added to (or replacing) the child's minimal environment of TERM
  // (xterm-256color), PATH and HOME.
  std::vector<std::pair<std::string, std::string>> environment{};
  // Empty: the test's own working directory.
  std::filesystem::path working_directory{};
  // Bytes the terminal shows before the child starts (a shell's history).
  std::string preloaded{};
  // Empty: the terminal; otherwise the file (such as /dev/null) the child's
  // standard output or standard error is redirected to.
  std::filesystem::path stdout_path{};
  std::filesystem::path stderr_path{};
  // Empty: the terminal; otherwise the file the child's standard input is
  // read from.
  std::filesystem::path stdin_path{};
  // Standard input a pipe instead, written by pipe_keys.
  bool keys_from_pipe = false;
};

// How the child ended: `code` after exit, `signal` when a signal killed it;
// neither while it has not ended.
struct ExitStatus {
  std::optional<int> code{};
  std::optional<int> signal{};
  bool operator==(const ExitStatus&) const = default;
};

inline ExitStatus exited_with(int code) { return ExitStatus{.code = code}; }
inline ExitStatus killed_by(int signal_number) { return ExitStatus{.signal = signal_number}; }
void PrintTo(const ExitStatus& status, std::ostream* out);

class PtySession {
 public:
  // A guard against hanging, not a measure of speed.
  static constexpr std::chrono::milliseconds default_timeout{10'000};

  // Starts the child on a fresh pseudo-terminal of the given size, as a
  // shell would: the terminal is the session's controlling terminal and the
  // child its foreground job, with default signal handling. Returns once the
  // child's program is running (exec'd). Throws when that cannot be done.
  explicit PtySession(PtyOptions options);
  // Kills a child still running and reaps it.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types `bytes` at the terminal.
  void send(std::string_view bytes);

  // Writes `bytes` into the pipe on the child's standard input, and closes
  // it (PtyOptions::keys_from_pipe).
  void pipe_keys(std::string_view bytes);
  void end_piped_keys();

  // Feeds the child's output to the terminal until `done` holds of it; true
  // then. On timeout, or at once when it can no longer come (the child has
  // ended, the terminal is hung up), fails the test with a dump of the
  // screen and returns false.
  bool wait_for(const std::function<bool(const VirtualTerminal&)>& done,
                std::chrono::milliseconds timeout = default_timeout);
  // Feeds the child's output to the terminal until `done` holds, asking it
  // at least every few milliseconds, for conditions that output does not
  // announce (such as the terminal's modes); true then. Fails the test as
  // wait_for does.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = default_timeout);
  // wait_for until terminal row `row` contains `text` (UTF-8).
  bool wait_for_text(int row, std::string_view text, std::chrono::milliseconds timeout = default_timeout);
  // Feeds the child's output to the terminal until `descriptor`, a pipe or
  // FIFO of the test's own, has something to read; true then. Fails the test
  // as wait_for does.
  bool wait_readable(int descriptor, std::chrono::milliseconds timeout = default_timeout);

  // Resizes the terminal window: the output so far is shown at the old size,
  // then the kernel learns the new one and signals SIGWINCH to the child.
  void resize(int rows, int columns);

  // Sends signal `number` to the child (SIGTSTP stops it, as under a shell);
  // nothing once it has ended.
  void signal(int number);

  // Hangs up the terminal, as closing its window does.
  void close_master();

  // Feeds output to the terminal until the child ends, then takes what it
  // wrote last. Fails the test on timeout and returns an empty status.
  ExitStatus wait_exit(std::chrono::milliseconds timeout = default_timeout);

  VirtualTerminal& terminal() { return terminal_; }
  const VirtualTerminal& terminal() const { return terminal_; }
  std::string dump() const { return terminal_.dump(); }

  // The terminal modes of the pseudo-terminal as they are now, or as the
  // child left them once it has ended. Fails the test after a hang-up.
  termios termios_now() const;

  // The program's process id (not its stand-in shell's).
  pid_t pid() const { return program_; }

 private:
  void start_child(const PtyOptions& options);
  bool ended() const { return exit_.code || exit_.signal; }
  // Waits up to `timeout_ms` for output, the child's end or (when given)
  // `extra` to become readable; takes the output and the end. Whether
  // `extra` is readable.
  bool pump(int timeout_ms, int extra = -1);
  // Feeds the terminal all output there is; false once the master reads EOF
  // or EIO (every slave side closed).
  bool read_output();
  // Records how the child ended and the modes it left, then drains its output.
  void reap();
  void drain();

  VirtualTerminal terminal_;
  int master_ = -1;
  // Held open so the modes the child leaves can still be read, and so the
  // terminal outlives the child.
  int slave_ = -1;
  int keys_pipe_ = -1;  // the writing end of the pipe on the child's stdin
  // The stand-in shell that leads the session and ends as the program does.
  pid_t child_ = -1;
  pid_t program_ = -1;
  // Becomes readable when the stand-in ends, so waits need no polling loop.
  int pidfd_ = -1;
  // The program itself, for signals.
  int program_pidfd_ = -1;
  ExitStatus exit_;
  std::optional<termios> final_modes_;
};

}  // namespace linkweft::testing
