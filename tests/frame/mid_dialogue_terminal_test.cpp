// Signals and resizes in the middle of a dialogue, once a source has been
// appended: a break keeps the report as far as it had got; a stop, a
// continue or a resize changes nothing in the dialogue or its files.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/process_usage.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;

const std::string report_so_far = "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\na 6 bytes\r\n";

// "out" from "a", the prompt for the second source waiting on row 18.
class MidDialogue : public ::testing::Test {
 protected:
  MidDialogue() : session(testing::linkweft_on(25, 80)) {
    testing::write_file("A", "first ");
    testing::write_file("B", "second");
    EXPECT_TRUE(testing::wait_for_destination_prompt(session));
    session.send("out\ra\r");
    EXPECT_TRUE(testing::wait_for_source_prompt(session, 18));
  }

  // Types `keys` and waits until they show on row `row`.
  bool type(const std::string& keys, int row) {
    session.send(keys);
    return session.wait_for_text(row, keys);
  }

  // Ends the dialogue at a waiting source prompt and checks what the
  // sources after "a" added.
  void expect_finished(const std::string& later_report_lines, const std::string& destination) {
    session.send("\r\r");
    EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
    EXPECT_EQ(read_file("report.txt"), report_so_far + later_report_lines);
    EXPECT_EQ(read_file("out"), destination);
  }

  testing::WorkDirectory directory;
  PtySession session;
};

class BreakMidDialogue : public MidDialogue, public ::testing::WithParamInterface<int> {};

// Each signal ends the run by itself, once the files are closed.
TEST_P(BreakMidDialogue, KeepsTheReportSoFar) {
  ASSERT_TRUE(type("hal", 18));
  session.signal(GetParam());
  EXPECT_EQ(session.wait_exit(), testing::killed_by(GetParam()));
  EXPECT_EQ(read_file("report.txt"), report_so_far);
  EXPECT_EQ(read_file("out"), "first ");
  EXPECT_FALSE(testing::file_exists("hal"));
  testing::expect_clean_terminal(session, 18, 4);
}

INSTANTIATE_TEST_SUITE_P(Signals, BreakMidDialogue, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

TEST_F(MidDialogue, StopAndContinueRepaintsAndGoesOn) {
  ASSERT_TRUE(type("b", 18));
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.wait_for([&](const VirtualTerminal& t) {
    return t.cursor_visible() && testing::same_modes(session.termios_now(), testing::fresh_terminal_modes());
  }));
  // The modes come back before the stop itself: a continue sent before it
  // would be lost, and the stop would then last.
  ASSERT_TRUE(session.wait_until([&] { return testing::process_state(session.pid()) == 'T'; }));
  session.terminal().feed("\x1b[H\x1b[2J$ fg\r\n");
  session.signal(SIGCONT);
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(1) == texts::title_line && t.text(14) == std::string(texts::destination_prompt) + "out" &&
           t.text(16) == "a" && t.text(17) == texts::source_prompt && t.text(18) == "b" && t.cursor_row() == 18 &&
           t.cursor_column() == 2;
  }));
  session.send("\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 20));
  expect_finished("b 6 bytes\r\n", "first second");
}

// A 20-row terminal shows the 20 grid rows down to the cursor's, from the
// first while the cursor is on row 18, from the third once two more sources
// have brought it to row 22.
TEST_F(MidDialogue, ResizeAndBackRedrawsAndGoesOn) {
  session.resize(20, 60);
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(1) == texts::title_line && t.text(16) == "a" && t.text(17) == texts::source_prompt.substr(0, 60) &&
           t.cursor_row() == 18 && t.cursor_column() == 1;
  }));
  session.send("b\ra\r");
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(1) == texts::email_line && t.text(16) == "b" && t.text(18) == "a" &&
           t.text(19) == texts::source_prompt.substr(0, 60) && t.cursor_row() == 20 && t.cursor_column() == 1;
  }));
  session.resize(25, 80);
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(1) == texts::title_line && t.text(18) == "b" && t.text(20) == "a" &&
           t.text(21) == texts::source_prompt && t.cursor_row() == 22 && t.cursor_column() == 1;
  }));
  expect_finished("b 6 bytes\r\na 6 bytes\r\n", "first secondfirst ");
}

}  // namespace
}  // namespace linkweft
