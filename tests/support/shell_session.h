#pragma once
// A login in miniature on a real pseudo-terminal, for tests of the terminal
// device: a session leader that plays the shell (job control, reporting
// state changes of its job), and the program under test, a scenario run in a
// process group of its own in the foreground. The test holds the master
// side: it types, reads the screen, looks at the terminal's modes and sends
// signals. Every wait is bounded, and the children end themselves by alarm
// should a test go wrong.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

#include "support/virtual_terminal.h"

namespace linkweft::testing {

// The abbreviation of a signal ("TSTP"), or its number.
std::string signal_name(int signal_number);

// "" when `a` and `b` are the same modes, else the first difference.
std::string modes_difference(const termios& a, const termios& b);

// Checks each flag and field that program mode sets, on the controlling
// terminal or on another one; where the screen is not drawn on it
// (`drawn_on` false), its output processing is left on.
void expect_program_mode(const termios& modes, bool controlling = true, bool drawn_on = true);

// What the program process can do to talk to the test.
class ProgramSide {
 public:
  ProgramSide(int report, int go) : report_(report), go_(go) {}

  // One line to the test.
  void report(const std::string& line);

  // Waits until the test says go.
  void await_go();

 private:
  int report_;
  int go_;
};

using Scenario = std::function<void(ProgramSide&)>;

enum class Placement {
  foreground_job,           // the pty is the controlling terminal, standard input and output
  background_job,           // the same, started in the background (as by "&")
  redirected_streams,       // the same, with stdout and stderr to /dev/null
  keys_from_pipe,           // the pty is the controlling terminal and stdout; stdin a pipe from the test
  no_controlling_terminal,  // a session of its own: the pty on stdin, stdout to a pipe
};

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe make_pipe();
void close_pipe(Pipe& p);

// Shell commands, as the test sends them to the session leader.
constexpr char bring_to_foreground = 'f';
constexpr char continue_in_background = 'b';

class ShellSession {
 public:
  // Starts the shell and, under it, `scenario` placed as `placement` says;
  // returns once the program process exists. The terminal starts in the
  // usual modes with every flag that program mode turns off turned on, and
  // odd values where program mode sets fields, so that only an exact restore
  // gives them back.
  ShellSession(Placement placement, const Scenario& scenario);
  // Kills what still runs and hangs the terminal up.
  ~ShellSession();
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  pid_t program() const { return program_; }
  const termios& initial_modes() const { return initial_; }

  // The terminal's modes now, as the master side sees them.
  termios modes() const;
  void set_modes(const termios& modes);
  void set_window(unsigned short rows, unsigned short columns);

  void type(std::string_view keys);
  // Writes to the program's standard input, and closes it (keys_from_pipe).
  void pipe_keys(std::string_view keys);
  void end_piped_keys();
  void go();
  void shell(char command);
  void hang_up();

  // The next line the program reports; "(no report)" when none comes.
  std::string next_report();

  // The next state change of the program, as the shell's waitpid gives it;
  // -1 when none comes.
  int next_status();
  std::string next_event();

  // Whether the screen shows `bytes` next; reads output up to their end. The
  // screen is the pty, or the program's standard output when the pty is not
  // its controlling terminal.
  bool shows(std::string_view bytes);

  // Feeds what the screen is sent next into `terminal` until `done` holds of
  // it; false, with the test failed, when that does not come.
  bool draw_until(VirtualTerminal& terminal, const std::function<bool(const VirtualTerminal&)>& done);

  // What the screen has been sent that nothing has read yet, without waiting.
  std::string unread_output();

 private:
  [[noreturn]] void run_shell(int slave, Placement placement, const Scenario& scenario);
  [[noreturn]] void serve_as_shell(int slave, int children, pid_t program);
  void obey(int slave, pid_t program, char command);
  void report_state_changes(int slave, pid_t program);
  [[noreturn]] void run_program(int slave, Placement placement, const Scenario& scenario);

  int master_ = -1;
  termios initial_{};
  Pipe reports_;
  Pipe go_;
  Pipe events_;
  Pipe commands_;
  Pipe standard_output_;
  Pipe standard_input_;
  int screen_side_ = -1;
  pid_t shell_ = -1;
  pid_t program_ = -1;
  int program_pidfd_ = -1;
  bool program_ended_ = false;
  std::string reports_text_;
  std::string screen_;
};

}  // namespace linkweft::testing
