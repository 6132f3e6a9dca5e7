// Signals while the real binary starts: once its handlers are in place,
// before its own start-up runs, a break or termination signal at any moment
// ends the run with that signal's status, never by the signal's default
// action and never forgotten.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#include "support/linkweft_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;

// Each ends the run before the dialogue's end, by itself.
constexpr int ending_signals[] = {SIGINT, SIGHUP, SIGTERM};

// Whether process `pid` catches SIGINT, SIGTERM and SIGHUP, as
// /proc/<pid>/status tells.
bool catches_break_signals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const std::uint64_t caught = std::stoull(line.substr(7), nullptr, 16);
    const auto bit = [](int number) { return std::uint64_t{1} << (number - 1); };
    const std::uint64_t wanted = bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP);
    return (caught & wanted) == wanted;
  }
  return false;
}

void spin_for(std::chrono::microseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// From no pause to well past the first prompt: the moments in between fall
// on every step of the start-up (the terminal, the survey, the screen, the
// dialogue's start, the banner).
TEST(StartUpSignals, FromTheHandlersOnEachSignalEndsTheRunWithItsStatus) {
  using std::chrono::microseconds;
  const microseconds pauses[] = {microseconds{0},    microseconds{25},    microseconds{50},  microseconds{100},
                                 microseconds{200},  microseconds{400},   microseconds{800}, microseconds{1600},
                                 microseconds{3200}, microseconds{20'000}};
  testing::WorkDirectory directory;
  for (const int signal_number : ending_signals) {
    for (const microseconds pause : pauses) {
      SCOPED_TRACE(std::string(sigabbrev_np(signal_number)) + " " + std::to_string(pause.count()) + " us after");
      PtySession session(testing::linkweft_on(25, 80));
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
      while (!catches_break_signals(session.pid()) && std::chrono::steady_clock::now() < deadline) {
      }
      ASSERT_TRUE(catches_break_signals(session.pid()));
      spin_for(pause);
      session.signal(signal_number);
      EXPECT_EQ(session.wait_exit(), testing::killed_by(signal_number));
      EXPECT_TRUE(testing::same_modes(session.termios_now(), testing::fresh_terminal_modes()));
      EXPECT_FALSE(testing::file_exists("report.txt"));
    }
  }
}

}  // namespace
}  // namespace linkweft
