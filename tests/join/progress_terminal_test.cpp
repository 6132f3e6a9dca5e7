// A copy that takes a while, on the real binary: the hardware cursor is
// hidden while it runs, and its progress covers nothing of the screen:
// below the grid, on the row 25 that the dialogue leaves blank, or in the
// terminal's title, given back afterwards.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include "join/dialogue_texts.h"
#include "support/fault_injection.h"
#include "support/linkweft_session.h"
#include "support/process_usage.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::VirtualTerminal;
using testing::pc_colours::black;
using testing::pc_colours::light_green;

const std::string shell_title = "user@host: ~";
// Big enough for three transfers at least, however the first two are sized:
// a pause in each of the last two.
const std::size_t source_size = 20 << 20;

struct Placement {
  const char* name;
  int rows;
  int line_row;  // where the progress stands; 0: in the title
};

void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

class SlowCopy : public ::testing::TestWithParam<Placement> {};

INSTANTIATE_TEST_SUITE_P(Terminals, SlowCopy,
                         ::testing::Values(Placement{"ThirtyRowsBelowTheGrid", 30, 30},
                                           Placement{"TwentyFiveRowsOnRow25", 25, 25},
                                           Placement{"TwentyFourRowsInTheTitle", 24, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// The grid's rows while "big" is copied, as the terminal's text reads them:
// the first screen with the answer "out", the source prompt and the reply.
std::string screen_row(int row) {
  switch (row) {
    case 14: return std::string(texts::destination_prompt) + "out";
    case 15: return std::string(texts::source_prompt);
    case 16: return "big";
    default: return testing::first_screen_row(row);
  }
}

// The copy is held twice by fault_preload: first long enough for the
// progress to be due, then once it has been drawn.
TEST_P(SlowCopy, HidesTheCursorAndCoversNothing) {
  const Placement& placement = GetParam();
  testing::WorkDirectory directory;
  const std::string source = testing::pattern(source_size);
  testing::write_file("BIG", source);
  testing::PauseFifo pause(directory.path() + "/held");
  const testing::FaultPlan plan{.file = "BIG", .after_bytes = 1 << 20, .pause_fifo = pause.path(), .pauses = 2};
  PtySession session(testing::with_faults(testing::linkweft_on(placement.rows, 80), plan));
  session.terminal().feed("\x1b]2;" + shell_title + "\a");
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("out\rbig\r");

  ASSERT_TRUE(pause.wait_held(session));
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) { return t.text(16) == "big" && !t.cursor_visible(); }))
      << "the cursor goes as the reply ends";
  // Past the second the progress waits for before it shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  session.signal(SIGUSR1);
  ASSERT_TRUE(pause.wait_held(session));

  const auto progress_shown = [&](const VirtualTerminal& t) {
    const std::string shown = placement.line_row > 0 ? t.text(placement.line_row) : t.title();
    return shown.find(" of " + std::to_string(source_size) + " bytes") != std::string::npos;
  };
  ASSERT_TRUE(session.wait_for(progress_shown));
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_FALSE(terminal.cursor_visible());
  for (int row = 1; row <= std::min(placement.rows, 25); ++row) {
    if (row == placement.line_row) continue;
    EXPECT_EQ(terminal.text(row), screen_row(row)) << "row " << row;
  }
  if (placement.line_row > 0) {
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(terminal.foreground(placement.line_row, column), light_green) << column;
      EXPECT_EQ(terminal.background(placement.line_row, column), black) << column;
    }
    EXPECT_EQ(terminal.title(), shell_title);
  }

  session.signal(SIGUSR1);
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
  EXPECT_EQ(terminal.text(16), "big");
  EXPECT_EQ(terminal.text(17), std::string(texts::source_prompt));
  if (placement.line_row > 0) {
    EXPECT_EQ(terminal.text(placement.line_row), "") << "the progress line is gone";
  }
  EXPECT_EQ(terminal.title(), shell_title) << "the title given back";
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_TRUE(testing::read_file("out") == source);
}

// With LINKWEFT_PROGRESS=milestones the progress line is drawn at each
// tenth of the copy only, without the rate that a redraw would change: a
// second after it first showed, the copy held, it reads as it did.
TEST(SlowCopyMilestones, ShowTheBytesAloneAndWaitForTheNextTenth) {
  testing::WorkDirectory directory;
  const std::string source = testing::pattern(source_size);
  testing::write_file("BIG", source);
  testing::PauseFifo pause(directory.path() + "/held");
  const testing::FaultPlan plan{.file = "BIG", .after_bytes = 1 << 20, .pause_fifo = pause.path(), .pauses = 2};
  testing::PtyOptions options = testing::with_faults(testing::linkweft_on(25, 80), plan);
  options.environment.emplace_back("LINKWEFT_PROGRESS", "milestones");
  PtySession session(options);
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("out\rbig\r");
  ASSERT_TRUE(pause.wait_held(session));
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  session.signal(SIGUSR1);
  ASSERT_TRUE(pause.wait_held(session));
  const std::string of_the_whole = " of " + std::to_string(source_size) + " bytes";
  ASSERT_TRUE(
      session.wait_for([&](const VirtualTerminal& t) { return t.text(25).find(of_the_whole) != std::string::npos; }));
  EXPECT_EQ(session.terminal().text(25).find("MB/s"), std::string::npos) << session.terminal().text(25);
  session.signal(SIGUSR1);
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_TRUE(testing::read_file("out") == source);
}

// "big", `size` bytes, joined into "out" on a 25-row terminal, the copy
// held by fault_preload at its first read a megabyte in and at the next,
// each time until released.
struct HeldCopy {
  HeldCopy(const testing::WorkDirectory& directory, std::size_t size)
      : source(testing::pattern(size)),
        pause(directory.path() + "/held"),
        session(
            testing::with_faults(testing::linkweft_on(25, 80),
                                 {.file = "BIG", .after_bytes = 1 << 20, .pause_fifo = pause.path(), .pauses = 2})) {
    testing::write_file("BIG", source);
  }

  // Whether the copy came to its first hold.
  bool held_first() {
    if (!testing::wait_for_destination_prompt(session)) return false;
    session.send("out\rbig\r");
    return pause.wait_held(session);
  }

  const std::string source;
  testing::PauseFifo pause;
  PtySession session;
};

// Ctrl+C during a copy is told at once on the progress line, without the
// second the progress waits for otherwise; a second one stops the copy
// after the transfer in flight, its source left without a count.
TEST(SlowCopyBroken, TheFirstCtrlCIsToldAndTheSecondStopsTheCopy) {
  testing::WorkDirectory directory;
  // Transfers left after the one held the second time, however they are sized.
  const std::size_t long_source_size = 64 << 20;
  HeldCopy copy(directory, long_source_size);
  PtySession& session = copy.session;
  testing::PauseFifo& pause = copy.pause;
  ASSERT_TRUE(copy.held_first());
  // Each hold long enough that the transfers do not grow past the rest of
  // the source: there are transfers left after the second.
  const auto release_after_a_while = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    session.signal(SIGUSR1);
  };
  session.send("\x03");
  release_after_a_while();
  ASSERT_TRUE(pause.wait_held(session));
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(25).rfind("Stopping after this file; Ctrl+C again stops now  ", 0) == 0;
  })) << session.dump();
  session.send("\x03");
  release_after_a_while();
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGINT));
  EXPECT_EQ(testing::read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\nbig");
  const std::string copied = testing::read_file("out");
  EXPECT_LT(copied.size(), long_source_size);
  EXPECT_TRUE(copied == copy.source.substr(0, copied.size()));
  EXPECT_EQ(session.terminal().text(25), "") << "the progress line is gone";
}

// Ctrl+Z while the progress line shows: the line goes before the stop and
// the shell carries on at the dialogue's cursor, as at a prompt; continued,
// the screen and the copy come back.
TEST(SlowCopyStopped, TheProgressLineGoesBeforeTheStop) {
  testing::WorkDirectory directory;
  HeldCopy copy(directory, source_size);
  PtySession& session = copy.session;
  testing::PauseFifo& pause = copy.pause;
  const std::string& source = copy.source;
  ASSERT_TRUE(copy.held_first());
  // Past the second the progress waits for before it shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  session.signal(SIGUSR1);
  ASSERT_TRUE(pause.wait_held(session));
  ASSERT_TRUE(
      session.wait_for([](const VirtualTerminal& t) { return t.text(25).find(" bytes") != std::string::npos; }));

  session.send("\x1a");
  ASSERT_TRUE(session.wait_until([&] { return testing::process_state(session.pid()) == 'T'; }));
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) { return t.cursor_visible(); }));
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_EQ(terminal.text(25), "") << "the progress line is gone";
  EXPECT_EQ(terminal.cursor_row(), 17) << "at the dialogue's cursor, below the reply";
  EXPECT_EQ(terminal.cursor_column(), 1);
  session.terminal().feed("^Z\r\n[1]+  Stopped\r\n$ fg\r\n");
  session.signal(SIGCONT);
  session.signal(SIGUSR1);
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
  EXPECT_EQ(terminal.text(16), "big") << "the screen painted whole again";
  EXPECT_EQ(terminal.text(19), "");
  EXPECT_EQ(terminal.text(1), std::string(texts::title_line));
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_TRUE(testing::read_file("out") == source);
}

}  // namespace
}  // namespace linkweft
