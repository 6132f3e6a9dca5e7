// The terminal device and the key source on a real pseudo-terminal, each test
// in a small login session of its own (support/shell_session.h).

#include "host/posix/terminal_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/pending_break.h"
#include "frame/pending_termination.h"
#include "host/posix/terminal_key_source.h"
#include "host/posix/terminal_reset.h"
#include "support/shell_session.h"

namespace linkweft {
namespace {

using testing::bring_to_foreground;
using testing::continue_in_background;
using testing::expect_program_mode;
using testing::make_pipe;
using testing::modes_difference;
using testing::Pipe;
using testing::Placement;
using testing::ProgramSide;
using testing::ShellSession;
using testing::signal_name;

// What the program says about the outcome of a wait for a key.
std::string describe_key(const std::optional<Keystroke>& key) {
  // A missing key does not say why the wait ended, so the pending flags are asked. Termination is
  // tested before the break and wins when both are set. With neither flag set, something else
  // ended the wait, such as a resize, and the answer is "woken".
  if (key) return "key " + std::to_string(key->character) + " " + std::to_string(key->scan_code);
  if (termination_pending()) return "termination";
  return break_pending() ? "break" : "woken";
}

std::string describe_size(TerminalSize size) {
  return "size " + std::to_string(size.rows) + "x" + std::to_string(size.columns);
}

// Waits until at least `count` bytes are unread in `descriptor`.
void wait_for_bytes_in(int descriptor, int count) {
  // FIONREAD counts the unread bytes without taking them, so they stay there for the code under
  // test. The loop asks once a millisecond until enough have come.
  int waiting = 0;
  while (ioctl(descriptor, FIONREAD, &waiting) == 0 && waiting < count) usleep(1000);
}

// Waits until at least `count` typed bytes are in the kernel, unread.
void wait_for_typed_bytes(int count) {
  // /dev/tty names the controlling terminal whatever standard input is. The device must be open
  // already: while the terminal collects whole lines, the kernel does not count keys that have no
  // Enter after them.
  const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY);
  wait_for_bytes_in(tty, count);
  close(tty);
}

std::string describe_keys_left(const TerminalDevice& device) {
  return device.keys_ran_out() ? "keys ran out" : "keys left";
}

// The program takes the terminal, then waits for the break, reporting each
// repaint it is asked for.
void serve_until_break(ProgramSide& side) {
  // The device comes first because the key source is built on it. "ready" goes out once both
  // exist, so a test that has read it can send signals or keys without racing the setup.
  const auto device = TerminalDevice::open();
  TerminalKeySource keys(*device);
  side.report("ready");
  for (;;) {
    keys.wait_key();
    // The break is tested before the repaint request, so a program that finds both reports "ended"
    // and no repaint. The key that wait_key returns is dropped, and typed keys merely send the
    // loop round again.
    if (break_pending()) break;
    if (device->take_repaint_request()) side.report("repaint");
  }
  // The device is still open here and gives the terminal back when the function returns. A test
  // must therefore wait for the exit, not just for this report, before it compares modes.
  side.report("ended");
}

void wait_for_one_key(ProgramSide& side) {
  const auto device = TerminalDevice::open();
  TerminalKeySource keys(*device);
  side.report("ready");
  side.report(describe_key(keys.wait_key()));
}

class TerminalDeviceTest : public ::testing::Test {
 protected:
  // A program that died must fail the test, not end it by SIGPIPE.
  void SetUp() override { pipe_action_ = signal(SIGPIPE, SIG_IGN); }
  // Puts back the disposition that SetUp got from signal(), so tests outside this fixture run with
  // the one they had.
  void TearDown() override { signal(SIGPIPE, pipe_action_); }

  static void expect_restored(ShellSession& session) {
    EXPECT_EQ(modes_difference(session.modes(), session.initial_modes()), "");
  }

  // Ends a program that serves until a break, which must leave normally
  // with the terminal as it was found.
  static void end_by_break(ShellSession& session) {
    // SIGINT leaves a pending break, which takes serve_until_break out of its loop. The modes are
    // compared last because "ended" is reported before the device is destroyed, while the exit
    // event comes after it.
    kill(session.program(), SIGINT);
    EXPECT_EQ(session.next_report(), "ended");
    EXPECT_EQ(session.next_event(), "exited 0");
    expect_restored(session);
  }

 private:
  sighandler_t pipe_action_ = SIG_DFL;
};

// The device gets three chances to restore: two calls of restore() and its destruction. Between
// the first and the second, both sides change what a restore would touch, the program its SIGTERM
// disposition and the test the terminal modes. Both changes must still be there at the end.
TEST_F(TerminalDeviceTest, EntersProgramModeAndRestoresExactlyOnce) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    auto device = TerminalDevice::open();
    side.report("ready");
    side.await_go();
    device->restore();
    side.report("restored");
    side.await_go();
    // Set after the first restore. If a later one put saved dispositions back again, the query
    // below would find something other than SIG_IGN.
    signal(SIGTERM, SIG_IGN);
    device->restore();
    device.reset();
    side.report("closed");
    // With a null new action, sigaction just reports the current one and changes nothing.
    struct sigaction terminate {};
    sigaction(SIGTERM, nullptr, &terminate);
    side.report(terminate.sa_handler == SIG_IGN ? "own disposition kept" : "own disposition replaced");
  });
  ASSERT_EQ(session.next_report(), "ready");
  expect_program_mode(session.modes());
  session.go();
  ASSERT_EQ(session.next_report(), "restored");
  expect_restored(session);
  EXPECT_TRUE(session.shows(terminal_reset));
  // Modes and dispositions set after the restore survive the later restores.
  termios changed = session.initial_modes();
  // Echo off and a VTIME of 9 mark these modes as different from the initial ones, so a second
  // restore would show up as a difference.
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  changed.c_cc[VTIME] = 9;
  session.set_modes(changed);
  session.go();
  ASSERT_EQ(session.next_report(), "closed");
  EXPECT_EQ(modes_difference(session.modes(), changed), "");
  EXPECT_EQ(session.next_report(), "own disposition kept");
  EXPECT_EQ(session.next_event(), "exited 0");
}

// The device is local to the try block, so unwinding destroys it before the handler runs. By the
// time "caught" is reported the terminal must already be back in its initial modes, although the
// program is still alive.
TEST_F(TerminalDeviceTest, RestoresWhenAnExceptionUnwinds) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    try {
      const auto device = TerminalDevice::open();
      side.report("ready");
      side.await_go();
      throw std::runtime_error("failure in the dialogue");
    } catch (const std::runtime_error&) {
      side.report("caught");
    }
  });
  ASSERT_EQ(session.next_report(), "ready");
  expect_program_mode(session.modes());
  session.go();
  ASSERT_EQ(session.next_report(), "caught");
  expect_restored(session);
  EXPECT_TRUE(session.shows(terminal_reset));
  EXPECT_EQ(session.next_event(), "exited 0");
}

// The first device is still alive when the second open throws std::logic_error. The refused
// attempt must not disturb it either: the terminal is still restored when the program ends.
TEST_F(TerminalDeviceTest, SecondOpenIsRefused) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    try {
      TerminalDevice::open();
      side.report("opened twice");
    } catch (const std::logic_error&) {
      side.report("refused");
    }
  });
  EXPECT_EQ(session.next_report(), "refused");
  EXPECT_EQ(session.next_event(), "exited 0");
  expect_restored(session);
}

// A write to a pipe without a reader raises SIGPIPE, and one beyond the file size limit raises
// SIGXFSZ. Both end a process by default, so the two reports and the normal exit can come only if
// neither signal is deadly while the device is open. The writes then fail with EPIPE and EFBIG.
TEST_F(TerminalDeviceTest, FailingWritesFailInsteadOfEndingTheProcess) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    Pipe unread = make_pipe();
    // Closing the reading end leaves the pipe without a reader, which is what makes the next write
    // fail.
    close(unread.read);
    const bool pipe_failed = write(unread.write, "x", 1) < 0 && errno == EPIPE;
    side.report(pipe_failed ? "pipe write failed" : "pipe write went through");
    char name[] = "/tmp/linkweft-size-limit-XXXXXX";
    const int file = mkstemp(name);
    // Once unlinked, the file is reachable through the descriptor alone and disappears when the
    // process ends, however it ends.
    unlink(name);
    const rlimit one_byte{1, 1};
    setrlimit(RLIMIT_FSIZE, &one_byte);
    // The limit is one byte and the write starts at offset 1, so no part of it fits and it fails
    // outright. A write that began below the limit could be cut short instead.
    const bool file_failed = pwrite(file, "x", 1, 1) < 0 && errno == EFBIG;
    side.report(file_failed ? "file write failed" : "file write went through");
  });
  EXPECT_EQ(session.next_report(), "pipe write failed");
  EXPECT_EQ(session.next_report(), "file write failed");
  EXPECT_EQ(session.next_event(), "exited 0");
}

// Something done to a running session from outside, with a name for the failure trace. It lets one
// loop treat a signal sent by kill and a key typed at the terminal alike.
struct Trigger {
  const char* name;
  std::function<void(ShellSession&)> fire;
};

// The signal number is captured by value because the returned function runs long after this call
// is over.
Trigger signal_trigger(const char* name, int signal_number) {
  return {name, [signal_number](ShellSession& session) { kill(session.program(), signal_number); }};
}

Trigger typed_trigger(const char* name, std::string keys) {
  return {name, [keys](ShellSession& session) { session.type(keys); }};
}

// Byte 03h is Ctrl+C, which the terminal turns into SIGINT for its foreground job, so the typed
// case takes the kernel's path to the same pending break. Each trigger gets a new session because
// wait_for_one_key ends after a single outcome.
TEST_F(TerminalDeviceTest, BreakSignalsEndTheWaitWithThePendingBreak) {
  const Trigger triggers[] = {
      signal_trigger("SIGINT", SIGINT),
      signal_trigger("SIGHUP", SIGHUP),
      typed_trigger("interrupt key", "\x03"),
  };
  for (const Trigger& trigger : triggers) {
    SCOPED_TRACE(trigger.name);
    ShellSession session(Placement::foreground_job, wait_for_one_key);
    ASSERT_EQ(session.next_report(), "ready");
    trigger.fire(session);
    EXPECT_EQ(session.next_report(), "break");
    EXPECT_EQ(session.next_event(), "exited 0");
    expect_restored(session);
  }
}

// One SIGTERM is sent but two waits report it, so waiting must not use the flag up. The program
// then destroys the device and raises SIGTERM itself. With the default disposition back in place
// that would kill it before "still running".
TEST_F(TerminalDeviceTest, TerminationSignalEndsTheWaitWithThePendingTermination) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    side.report(describe_key(keys.wait_key()));
    side.report(describe_key(keys.wait_key()));  // at once: still pending
    device.reset();
    raise(SIGTERM);  // after the restore too it only sets the flag
    side.report("still running");
  });
  ASSERT_EQ(session.next_report(), "ready");
  kill(session.program(), SIGTERM);
  EXPECT_EQ(session.next_report(), "termination");
  EXPECT_EQ(session.next_report(), "termination");
  EXPECT_EQ(session.next_report(), "still running");
  EXPECT_EQ(session.next_event(), "exited 0");
  expect_restored(session);
}

TEST_F(TerminalDeviceTest, ResizeEndsTheWaitAndAsksForOneRepaint) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report(describe_size(device->size()));
    side.report("ready");
    side.report(describe_key(keys.wait_key()));
    // Asking also clears the request, so a single resize answers "repaint" first and "no repaint"
    // second.
    for (int ask = 0; ask < 2; ++ask) side.report(device->take_repaint_request() ? "repaint" : "no repaint");
    side.report(describe_size(device->size()));
  });
  EXPECT_EQ(session.next_report(), "size 25x80");  // a new pty tells no size
  ASSERT_EQ(session.next_report(), "ready");
  session.set_window(30, 100);
  EXPECT_EQ(session.next_report(), "woken");
  EXPECT_EQ(session.next_report(), "repaint");
  EXPECT_EQ(session.next_report(), "no repaint");
  EXPECT_EQ(session.next_report(), "size 30x100");
  EXPECT_EQ(session.next_event(), "exited 0");
}

// Byte 1Ah is Ctrl+Z, so the program is suspended once from the keyboard and once by a direct
// signal. The modes are compared after the stop has been seen, which proves that the terminal was
// given back before the program stopped and not at some later point.
TEST_F(TerminalDeviceTest, SuspendRestoresStopsAndResumesInProgramMode) {
  const Trigger triggers[] = {
      typed_trigger("suspend key", "\x1a"),
      signal_trigger("SIGTSTP", SIGTSTP),
  };
  for (const Trigger& trigger : triggers) {
    SCOPED_TRACE(trigger.name);
    ShellSession session(Placement::foreground_job, serve_until_break);
    ASSERT_EQ(session.next_report(), "ready");
    trigger.fire(session);
    ASSERT_EQ(session.next_event(), "stopped by TSTP");
    expect_restored(session);
    EXPECT_TRUE(session.shows(terminal_reset));
    session.shell(bring_to_foreground);
    EXPECT_EQ(session.next_event(), "continued");
    // The program reports this from its own loop after it has been continued. Reading the modes
    // before the report arrives would race with its return to program mode.
    EXPECT_EQ(session.next_report(), "repaint");
    expect_program_mode(session.modes());
    end_by_break(session);
  }
}

// The program is asked to repaint twice, but the terminal is its own only the second time. After
// the first request it runs in the background and the shell's modes must stand. Coming to the
// foreground changes no process state, so the test looks for another repaint instead of an event.
TEST_F(TerminalDeviceTest, ContinuedInTheBackgroundLeavesTheTerminalToTheShell) {
  ShellSession session(Placement::foreground_job, serve_until_break);
  ASSERT_EQ(session.next_report(), "ready");
  session.type("\x1a");
  ASSERT_EQ(session.next_event(), "stopped by TSTP");
  session.shell(continue_in_background);
  EXPECT_EQ(session.next_event(), "continued");
  EXPECT_EQ(session.next_report(), "repaint");
  expect_restored(session);
  session.shell(bring_to_foreground);  // running already: no state change to see
  EXPECT_EQ(session.next_report(), "repaint");
  expect_program_mode(session.modes());
  end_by_break(session);
}

TEST_F(TerminalDeviceTest, ContinueAfterStopSignalReentersModesTheShellReset) {
  ShellSession session(Placement::foreground_job, serve_until_break);
  ASSERT_EQ(session.next_report(), "ready");
  kill(session.program(), SIGSTOP);
  ASSERT_EQ(session.next_event(), "stopped by STOP");
  expect_program_mode(session.modes());  // nothing could run
  // Plays the part of a shell that sets its own modes after a job stops. SIGSTOP cannot be caught,
  // so the program learns of this only once it continues, and must then set its modes anew instead
  // of relying on those it left.
  session.set_modes(session.initial_modes());
  session.shell(bring_to_foreground);
  EXPECT_EQ(session.next_event(), "continued");
  EXPECT_EQ(session.next_report(), "repaint");
  expect_program_mode(session.modes());
  end_by_break(session);
}

// The system sends SIGTTOU to a background process that changes terminal modes, and by default
// this stops it. The test therefore expects the exit as the very next event, where a stop would
// show up first.
TEST_F(TerminalDeviceTest, RestoringFromTheBackgroundDoesNotStop) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    auto device = TerminalDevice::open();
    side.report("ready");
    side.await_go();
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    // A session leader's process id is also the id of its process group, so getsid(0) names the
    // shell's group. The program is in the background from here on.
    tcsetpgrp(tty, getsid(0));  // the shell's group takes the foreground
    close(tty);
    device.reset();
    side.report("restored");
  });
  ASSERT_EQ(session.next_report(), "ready");
  expect_program_mode(session.modes());
  session.go();
  EXPECT_EQ(session.next_event(), "exited 0");
  EXPECT_EQ(session.next_report(), "restored");
  expect_restored(session);
}

TEST_F(TerminalDeviceTest, HangUpEndsEveryWaitWithThePendingBreakAndDropsOutput) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    side.report(describe_key(keys.wait_key()));
    // Without the flag from the first wait, the second one can end with a break only if it notices
    // the hang-up anew.
    clear_pending_break();
    side.report(describe_key(keys.wait_key()));
    // One mebibyte is sent to a terminal that is gone. The "written" report shows that write_all
    // returns from this and neither waits for room nor ends the program.
    device->write_all(std::string(1 << 20, 'x'));
    side.report("written");
  });
  ASSERT_EQ(session.next_report(), "ready");
  session.hang_up();
  EXPECT_EQ(session.next_report(), "break");
  EXPECT_EQ(session.next_report(), "break");
  EXPECT_EQ(session.next_report(), "written");
  EXPECT_EQ(session.next_event(), "exited 0");
}

// Recurses until the stack runs out; passing the frame on keeps every call's
// frame alive, so no compiler can turn this into a loop.
int overflow_stack(volatile char* caller_frame) {
  // Each call takes at least another 1024 bytes of stack. The accesses are volatile, so the
  // compiler must carry them out and cannot drop the array.
  volatile char frame[1024];
  frame[0] = caller_frame[0];
  // The chain starts from a 0 that every call copies on, so this exit is not taken. The compiler
  // cannot know that, because the value comes from a volatile read.
  if (frame[0] == 'x') return 0;
  // Adding a byte of the frame after the call returns keeps this from being a tail call, which
  // could reuse one frame for the whole recursion.
  return overflow_stack(frame) + frame[1];
}

void crash_by_stack_overflow() {
  volatile char start[2] = {0, 0};
  overflow_stack(start);
}

struct Crash {
  const char* name;
  int signal_number;
  void (*crash)();
  std::string typed;  // typed after the go, to raise a signal from the keyboard
};

// The program must die by the very signal that the crash raised, so that its parent sees the true
// cause, and leave the terminal restored and reset all the same. The stack overflow is the hard
// case: no room is left on the normal stack, so a signal handler can run there only on an
// alternate one.
TEST_F(TerminalDeviceTest, CrashesRestoreTheTerminalAndEndByTheirSignal) {
  const Crash crashes[] = {
      {"SIGSEGV", SIGSEGV, [] { raise(SIGSEGV); }, ""}, {"stack overflow", SIGSEGV, crash_by_stack_overflow, ""},
      {"SIGBUS", SIGBUS, [] { raise(SIGBUS); }, ""},    {"SIGFPE", SIGFPE, [] { raise(SIGFPE); }, ""},
      {"SIGILL", SIGILL, [] { raise(SIGILL); }, ""},    {"abort", SIGABRT, [] { std::abort(); }, ""},
  };
  for (const Crash& crash : crashes) {
    SCOPED_TRACE(crash.name);
    ShellSession session(Placement::foreground_job, [&crash](ProgramSide& side) {
      const auto device = TerminalDevice::open();
      side.report("ready");
      side.await_go();
      crash.crash();
      side.report("survived");
    });
    ASSERT_EQ(session.next_report(), "ready");
    expect_program_mode(session.modes());
    session.go();
    session.type(crash.typed);
    EXPECT_EQ(session.next_event(), "killed by " + signal_name(crash.signal_number));
    expect_restored(session);
    EXPECT_TRUE(session.shows(terminal_reset));
  }
}

// Byte 1Ch is Ctrl+\, which normally raises SIGQUIT. Here it must arrive as "key 0 0", and the q
// behind it as 113, its character code, which shows that the program lived on and lost nothing.
TEST_F(TerminalDeviceTest, QuitKeyIsAKeyLikeAnyOtherWhileTheProgramHoldsTheTerminal) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    side.report(describe_key(keys.wait_key()));
    side.report(describe_key(keys.wait_key()));
  });
  ASSERT_EQ(session.next_report(), "ready");
  session.type("\x1cq");
  EXPECT_EQ(session.next_report(), "key 0 0");
  EXPECT_EQ(session.next_report(), "key 113 0");
  EXPECT_EQ(session.next_event(), "exited 0");
  expect_restored(session);
}

// The screen is standard output, whatever it is: redirected away from the
// terminal, nothing reaches the terminal, while its keys are still read in
// program mode.
TEST_F(TerminalDeviceTest, TheScreenIsStandardOutputTheKeysStandardInput) {
  const Placement placements[] = {Placement::redirected_streams, Placement::no_controlling_terminal};
  for (const Placement placement : placements) {
    const bool controlling = placement == Placement::redirected_streams;
    SCOPED_TRACE(controlling ? "streams redirected" : "no controlling terminal");
    ShellSession session(placement, [](ProgramSide& side) {
      const auto device = TerminalDevice::open();
      device->write_all("hello screen");
      TerminalKeySource keys(*device);
      side.report(device->output_is_terminal() ? "output on a terminal" : "output elsewhere");
      side.report(describe_key(keys.wait_key()));
    });
    // The program reports this after write_all, so anything sent to the terminal by mistake would
    // already be there when the output is checked below.
    EXPECT_EQ(session.next_report(), "output elsewhere");
    expect_program_mode(session.modes(), controlling, false);
    if (controlling) {
      EXPECT_EQ(session.unread_output(), "") << "nothing on the terminal";
    } else {
      EXPECT_TRUE(session.shows("hello screen")) << "on standard output";
    }
    session.type("k");
    EXPECT_EQ(session.next_report(), "key 107 0");
    EXPECT_EQ(session.next_event(), "exited 0");
    expect_restored(session);
    // Checked again after the exit, because closing the device writes once more and that text must
    // follow standard output too.
    if (controlling) {
      EXPECT_EQ(session.unread_output(), "") << "not even the reset at the end";
    }
  }
}

TEST_F(TerminalDeviceTest, TypedKeysArriveWholeAndUntranslated) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    for (int key = 0; key < 8; ++key) side.report(describe_key(keys.wait_key()));
  });
  ASSERT_EQ(session.next_report(), "ready");
  // Letter, Left arrow, Backspace, Enter, Ctrl+S, a UTF-8 letter (U+00E9),
  // Ctrl+Left, and an Esc that nothing follows.
  session.type("a\x1b[D\x7f\r\x13\xc3\xa9\x1b[1;5D\x1b");
  // The sixteen bytes typed make eight keys. The arrow's three bytes and the six of Ctrl+Left
  // count as one key each, and C3h A9h decode to E9h, which is 233. The last Esc could begin
  // another sequence, so it becomes a key only because no byte follows it.
  const char* const expected[] = {"key 97 0", "key 0 75",  "key 8 14", "key 13 28",
                                  "key 0 0",  "key 233 0", "key 0 0",  "key 27 1"};
  for (const char* key : expected) EXPECT_EQ(session.next_report(), key);
  EXPECT_EQ(session.next_event(), "exited 0");
}

TEST_F(TerminalDeviceTest, DiscardingTypeaheadDropsUnreadAndHalfDecodedKeys) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    wait_for_typed_bytes(4);
    side.report(describe_key(keys.wait_key()));  // reads one, leaves three
    // Three bytes are left from the first text and "cd" adds two. Waiting for all five makes sure
    // that the discard finds them. A d arriving late would survive it and be read as the next key.
    wait_for_typed_bytes(5);
    keys.discard_typeahead();
    side.report("discarded");
    side.report(describe_key(keys.wait_key()));
  });
  ASSERT_EQ(session.next_report(), "ready");
  session.type("ab\x1b[");
  EXPECT_EQ(session.next_report(), "key 97 0");
  session.type("cd");
  EXPECT_EQ(session.next_report(), "discarded");
  session.type("D");
  EXPECT_EQ(session.next_report(), "key 68 0");  // a letter: the ESC [ before it is gone
  EXPECT_EQ(session.next_event(), "exited 0");
}

// With standard input a pipe, the keys come from it while the screen and
// the modes stay on the controlling terminal, whose interrupt key still
// breaks. Only the pipe's end counts as the keys running out: its last line
// is closed by an Enter first, then the break comes as the keys ran out.
TEST_F(TerminalDeviceTest, KeysFromAPipeWithTheScreenOnTheTerminal) {
  // Ending the pipe gives an Enter, "keys ran out" and then the break. The interrupt key gives the
  // break at once and leaves "keys left", since the pipe is still open.
  const Trigger endings[] = {
      {"end of the piped keys", [](ShellSession& session) { session.end_piped_keys(); }},
      typed_trigger("interrupt key at the keyboard", "\x03"),
  };
  for (const Trigger& ending : endings) {
    SCOPED_TRACE(ending.name);
    ShellSession session(Placement::keys_from_pipe, [](ProgramSide& side) {
      const auto device = TerminalDevice::open();
      device->write_all("piped screen");
      TerminalKeySource keys(*device);
      side.report("ready");
      side.report(describe_key(keys.wait_key()));
      side.report(describe_keys_left(*device));
      side.report(describe_key(keys.wait_key()));
      side.report(describe_keys_left(*device));
      // At the end of the pipe the second wait returned the added Enter and no break is pending
      // yet, so a third wait is needed to see it. After the interrupt key the break has been
      // reported already.
      if (!break_pending()) side.report(describe_key(keys.wait_key()));
    });
    ASSERT_EQ(session.next_report(), "ready");
    expect_program_mode(session.modes());
    EXPECT_TRUE(session.shows("piped screen"));
    session.type("t");  // at the keyboard, which is not read
    session.pipe_keys("p");
    EXPECT_EQ(session.next_report(), "key 112 0");
    EXPECT_EQ(session.next_report(), "keys left");
    ending.fire(session);
    // The expected reports are chosen by the name of the ending, so a new name in the table above
    // must be changed here as well.
    const bool ran_out = std::string_view(ending.name) == "end of the piped keys";
    if (ran_out) {
      EXPECT_EQ(session.next_report(), "key 13 28");
      EXPECT_EQ(session.next_report(), "keys ran out");
    }
    EXPECT_EQ(session.next_report(), "break");
    if (!ran_out) {
      EXPECT_EQ(session.next_report(), "keys left");
    }
    EXPECT_EQ(session.next_event(), "exited 0");
    expect_restored(session);
  }
}

TEST_F(TerminalDeviceTest, ClosedStandardInputMeansTheKeysRanOut) {
  ShellSession session(Placement::foreground_job, [](ProgramSide& side) {
    // Closed before the device opens. Descriptor 0 is then free, and the next file opened in this
    // process gets that number, yet the keys must still count as run out while the screen goes on
    // being drawn.
    close(STDIN_FILENO);
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    device->write_all("still drawn");
    side.report(describe_key(keys.wait_key()));
    side.report(describe_keys_left(*device));
  });
  EXPECT_EQ(session.next_report(), "break");
  EXPECT_EQ(session.next_report(), "keys ran out");
  EXPECT_TRUE(session.shows("still drawn"));
  EXPECT_EQ(session.next_event(), "exited 0");
  expect_restored(session);
}

// Typed keys are dropped by discard_typeahead, but piped ones are a script in which each key
// counts. The b is already unread in the pipe when the discard runs and must still be the next
// key.
TEST_F(TerminalDeviceTest, DiscardingTypeaheadLeavesPipedKeysAlone) {
  ShellSession session(Placement::keys_from_pipe, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    side.report(describe_key(keys.wait_key()));
    side.await_go();
    // Without this wait the discard could run before the b reached the pipe, and the test would
    // pass without showing anything.
    wait_for_bytes_in(STDIN_FILENO, 1);
    keys.discard_typeahead();
    side.report(describe_key(keys.wait_key()));
  });
  ASSERT_EQ(session.next_report(), "ready");
  session.pipe_keys("a");
  EXPECT_EQ(session.next_report(), "key 97 0");
  session.pipe_keys("b");
  session.go();
  EXPECT_EQ(session.next_report(), "key 98 0");
  EXPECT_EQ(session.next_event(), "exited 0");
}

// A terminal that is not the controlling one raises no signals: its
// interrupt key arrives as the break key, its suspend and quit keys as keys
// to ignore, and nothing reaches the process group in its foreground.
TEST_F(TerminalDeviceTest, WithoutAControllingTerminalCtrlCIsTheBreakKey) {
  ShellSession session(Placement::no_controlling_terminal, [](ProgramSide& side) {
    const auto device = TerminalDevice::open();
    TerminalKeySource keys(*device);
    side.report("ready");
    for (int key = 0; key < 3; ++key) side.report(describe_key(keys.wait_key()));
  });
  ASSERT_EQ(session.next_report(), "ready");
  expect_program_mode(session.modes(), false, false);
  // Suspend, quit and interrupt in one go. The program must outlive the first two to report them
  // as keys, and the third ends its wait with a pending break although no signal was sent.
  session.type("\x1a\x1c\x03");
  EXPECT_EQ(session.next_report(), "key 0 0");
  EXPECT_EQ(session.next_report(), "key 0 0");
  EXPECT_EQ(session.next_report(), "break");
  EXPECT_EQ(session.next_event(), "exited 0");
  expect_restored(session);
}

}  // namespace
}  // namespace linkweft
