// Ctrl+C typed right behind another key: the terminal raises SIGINT and
// throws away what was typed before it, possibly after the program was told
// a key is waiting. Whatever the timing, the run must end as the break does.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <string>

#include "support/linkweft_session.h"
#include "support/round_budget.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;

void spin_for(std::chrono::microseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  while (std::chrono::steady_clock::now() < until) {
  }
}

// Gaps from none (one write) up to 400 us: the key is announced to the
// program somewhere in there, and the loss comes when Ctrl+C follows it
// before the program has read it. Every gap is tried at least twice, and
// ten times where the machine has the time.
TEST(BreakRace, CtrlCRightAfterAKeyEndsTheRun) {
  constexpr int gap_steps = 40;
  constexpr std::chrono::microseconds gap_step{10};
  testing::RoundBudget rounds(2 * gap_steps, 10 * gap_steps, std::chrono::seconds{20});
  testing::WorkDirectory directory;
  for (int run = 0; rounds.another(); ++run) {
    const std::chrono::microseconds gap = gap_step * (run % gap_steps);
    SCOPED_TRACE("run " + std::to_string(run) + ", Ctrl+C " + std::to_string(gap.count()) + " us after the key");
    PtySession session(testing::linkweft_on(25, 80));
    ASSERT_TRUE(testing::wait_for_destination_prompt(session));
    if (gap.count() == 0) {
      session.send("x\x03");
    } else {
      session.send("x");
      spin_for(gap);
      session.send("\x03");
    }
    ASSERT_EQ(session.wait_exit(std::chrono::seconds{5}), testing::killed_by(SIGINT));
    ASSERT_FALSE(testing::file_exists("report.txt"));
  }
  std::cout << rounds << " of Ctrl+C behind a key\n";
}

}  // namespace
}  // namespace linkweft
