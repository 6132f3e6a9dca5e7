#pragma once
// The process's terminal: the keyboard it reads and the screen it writes.
//
// The screen is standard output: a terminal to draw on, or a file or a pipe
// for a transcript; no other terminal is ever written, so a run whose
// output is redirected leaves every terminal alone. The keys come from
// standard input: typed at a terminal, or a script in a pipe or a file,
// whose end is the end of the keys. The modes are set on the terminal the
// keys are typed at, else on the one standard output is.
//
// While the device is open the terminal is in program mode: keys arrive one
// by one, unechoed and untranslated (CR stays CR, Ctrl+S and Ctrl+Q are
// keys, 8-bit bytes pass whole), output goes out as written where the
// screen is drawn on it (a terminal that only gives the keys keeps its own
// output modes), the interrupt and suspend keys of the controlling terminal
// still raise their signals and its quit key does nothing. A terminal that is not the controlling one
// raises no signal at all: Ctrl+C then arrives as a byte, the break key. The
// modes found at open come back on every way out, together with
// terminal_reset (plain colours, line wrapping on, the cursor shown):
//   - restore() or the destructor, also when an exception unwinds;
//   - a stop (Ctrl+Z, SIGTSTP): restored before the stop, program mode again
//     on continuing in the foreground, and a repaint requested;
//   - a crash or fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT):
//     restored, then the signal takes its default course.
// SIGINT and SIGHUP set the pending break (an interrupt, a hang-up) and end
// a wait; SIGTERM sets the pending termination and ends a wait; SIGWINCH
// requests a repaint and ends a wait; SIGQUIT is ignored from open to the
// end; SIGPIPE and SIGXFSZ are ignored while the device is open, so that
// failing writes fail instead of ending the process. Program mode is
// entered only while the
// process is in the terminal's foreground, and restoring it never stops a
// process that is in the background.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace linkweft {

// Gives SIGINT and SIGHUP the handlers that set the pending break, and
// SIGTERM the one that sets the pending termination, as the device does
// while it is open; they stay to the end. Meant to run before anything else,
// so that no moment of the run leaves these signals their default action.
// Async-signal-safe; needs no C++ run-time. Only the first call sets them.
void take_over_break_signals();

// Ends the process by the signal whose exit status `status` is, when that
// signal came (130 by SIGINT, 129 by SIGHUP, 143 by SIGTERM), so that the
// parent sees a child killed by it, as a shell needs to stop its loop; the
// same status ended by a key or the terminal's end, and any other status,
// returns. Meant for the very end, once the terminal is restored.
void end_by_the_signal_of(int status);

struct TerminalSize {
  int rows = 0;
  int columns = 0;
  bool operator==(const TerminalSize&) const = default;
};

// The size assumed when the terminal does not tell its own: the PC screen.
inline constexpr TerminalSize pc_screen_size{25, 80};

enum class WaitResult {
  input_ready,  // read_available will find something (or the end of input)
  timed_out,    // the time ran out with nothing to read
  interrupted,  // a signal came, or the input ended (the pending break is
                // then set): whatever the caller waits for may have changed
};

class TerminalDevice {
 public:
  // Opens the terminal, installs the signal handlers and enters program
  // mode. At most one device exists at a time: opening a second throws
  // std::logic_error. Throws std::system_error when the descriptors it needs
  // cannot be had.
  static std::unique_ptr<TerminalDevice> open();

  // Restores as restore() does, then closes what open() opened.
  ~TerminalDevice();

  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  // Blocks, using no CPU, until a key byte can be read, a signal arrives or
  // `timeout_ms` milliseconds pass (a negative timeout waits with no limit).
  // Once the input has ended (hang-up, end of file, a read error, no
  // standard input at all) it returns interrupted at once, every time; the
  // end of a terminal's input also sets the pending break (a hang-up), the
  // end of a script's does not: see keys_ran_out.
  WaitResult wait_readable(int timeout_ms);

  // Reads into `buffer` the bytes that are there (from a terminal one key
  // byte at a time, so that what is typed after the program's last reply
  // stays for the shell), without blocking, also
  // when the terminal has thrown away a key that wait_readable announced
  // (its interrupt key does). Returns how many, 0 when none. Finding the
  // end of the input ends it as above: no key can come any more.
  std::size_t read_available(std::span<std::uint8_t> buffer);

  // Drops every byte typed at the terminal but not yet read. Keys from a
  // script are left where they are.
  void discard_typeahead();

  // Writes all of `bytes`, in one write call unless the terminal takes less.
  // Gives up silently when the terminal has gone (hang-up, closed output);
  // every later write is then dropped.
  void write_all(std::string_view bytes);

  // Whether the screen is a terminal rather than a file or a pipe.
  bool output_is_terminal() const;

  // From now on no way out writes the reset bytes: the output shows no
  // screen for them to act on.
  void keep_output_plain();

  // At a stop (Ctrl+Z), `bytes` (up to 256 of them; nothing to begin with)
  // are written before the modes are given back, so that the screen shows
  // what the shell should carry on from.
  void set_stop_preamble(std::string_view bytes);

  // Whether the process may write to its screen now: it is in the
  // foreground of its controlling terminal, or the screen is no such
  // terminal.
  bool in_foreground() const;

  // Returns at once when in_foreground(). Otherwise stops the process group,
  // as a write from the background does under job control, until the shell
  // brings it to the foreground. False when that can never be (an orphaned
  // group, whose stops the kernel drops): the input has then ended and the
  // pending break is set, as at a hang-up.
  bool wait_for_foreground();

  // The screen's rows and columns; pc_screen_size when the terminal does not
  // report a size.
  TerminalSize size() const;

  // True once for each time the screen may no longer show what was last
  // written (a resize, a return from a stop) since the previous call.
  bool take_repaint_request();

  // Whether the keys come from a script: standard input that is no terminal.
  bool keys_from_script() const { return keys_from_script_; }

  // Whether the keys came from a script (standard input that is no terminal)
  // and it has ended: the key source then sets the pending break once it
  // has handed out the last keys.
  bool keys_ran_out() const;

  // Leaves program mode for good: the terminal's modes as found, the reset
  // bytes, the signal dispositions as found, except that SIGINT and SIGHUP
  // still only set the pending break, SIGTERM the pending termination, and
  // SIGQUIT is ignored, so that the quit key typed as the program ends
  // cannot kill it. Only the first call acts.
  // Reading and writing still work afterwards, in the restored modes.
  void restore();

 private:
  TerminalDevice() = default;

  void end_input();

  bool restored_ = false;
  bool keys_from_script_ = false;
  bool input_ended_ = false;
  bool output_gone_ = false;
};

}  // namespace linkweft
