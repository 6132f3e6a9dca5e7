// The first screen on a real terminal, as a user sees it.

#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <string>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::first_screen_cells;
using testing::first_screen_row;
using testing::PtySession;
using testing::VirtualTerminal;
using testing::pc_colours::black;
using testing::pc_colours::light_green;

void expect_cells_in_light_green_on_black(const VirtualTerminal& terminal, int rows, int columns) {
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) {
      ASSERT_EQ(terminal.foreground(r, c), light_green) << r << "," << c;
      ASSERT_EQ(terminal.background(r, c), black) << r << "," << c;
      ASSERT_FALSE(terminal.blink(r, c)) << r << "," << c;
      ASSERT_FALSE(terminal.other_attributes(r, c)) << r << "," << c;
    }
}

class FirstScreen : public ::testing::TestWithParam<int> {
 protected:
  testing::WorkDirectory directory;
};

INSTANTIATE_TEST_SUITE_P(Heights, FirstScreen, ::testing::Values(25, 24),
                         [](const auto& p) { return std::to_string(p.param) + "_rows"; });

TEST_P(FirstScreen, ShowsTheBannerCellByCell) {
  const int rows = GetParam();
  PtySession session(testing::linkweft_on(rows, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  const VirtualTerminal& terminal = session.terminal();
  for (int r = 1; r <= rows; ++r) EXPECT_EQ(terminal.text(r), first_screen_row(r)) << "row " << r;
  for (int r = 8; r <= 10; ++r)
    for (int c = 1; c <= 80; ++c)
      EXPECT_EQ(terminal.glyph(r, c), static_cast<char32_t>(first_screen_cells(r)[c - 1])) << r << "," << c;
  expect_cells_in_light_green_on_black(terminal, rows, 80);
  EXPECT_FALSE(terminal.alternate_screen_used());
}

TEST_P(FirstScreen, TrueColourUsesThePcPalette) {
  const int rows = GetParam();
  PtySession session(testing::linkweft_on(rows, 80, {{"COLORTERM", "truecolor"}}));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  expect_cells_in_light_green_on_black(session.terminal(), rows, 80);
}

TEST(FirstScreenColours, NoColorDrawsInTheTerminalsOwnColours) {
  testing::WorkDirectory directory;
  PtySession session(testing::linkweft_on(25, 80, {{"NO_COLOR", "1"}}));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  EXPECT_EQ(session.terminal().text(1), std::string(texts::title_line));
  for (int r = 1; r <= 25; ++r) EXPECT_TRUE(session.terminal().default_colours(r, 1)) << r;
}

TEST(FirstScreenStart, PushesWhatWasOnTheTerminalIntoItsScrollback) {
  testing::WorkDirectory directory;
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  options.preloaded = "$ ls\r\nalpha  beta\r\n$ linkweft\r\n";
  PtySession session(options);
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  const VirtualTerminal& terminal = session.terminal();
  ASSERT_GE(terminal.scrollback_lines(), 3);
  int found = -1;
  for (int i = 0; i + 2 < terminal.scrollback_lines(); ++i)
    if (terminal.scrollback_text(i) == "$ ls") found = i;
  ASSERT_GE(found, 0) << "the old lines are in the scrollback";
  EXPECT_EQ(terminal.scrollback_text(found + 1), "alpha  beta");
  EXPECT_EQ(terminal.scrollback_text(found + 2), "$ linkweft");
}

// The screen goes where standard output goes: redirected, the terminal
// gets nothing, not even a reset at the end, while its keys are still read.
TEST(FirstScreenStart, RedirectedOutputLeavesTheTerminalAlone) {
  testing::WorkDirectory directory;
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  options.stdout_path = "/dev/null";
  options.stderr_path = "/dev/null";
  PtySession session(options);
  // Typed once the program has taken the keyboard, so the terminal echoes
  // nothing itself.
  ASSERT_TRUE(session.wait_until([&] { return (session.termios_now().c_lflag & ECHO) == 0; }));
  session.send("out\r\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(session.terminal().received(), "");
  EXPECT_TRUE(testing::same_modes(session.termios_now(), testing::fresh_terminal_modes()));
  EXPECT_EQ(testing::read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\n");
}

TEST(FirstScreenNarrow, FortyColumnsWrapsByTheSameRules) {
  testing::WorkDirectory directory;
  PtySession session(testing::linkweft_on(25, 40));
  const std::string help(texts::help_text);
  ASSERT_TRUE(session.wait_for(
      [](const VirtualTerminal& t) { return t.text(21) == "e?" && t.cursor_visible() && t.cursor_column() == 3; }));
  const VirtualTerminal& terminal = session.terminal();
  const std::string expected[] = {
      "",  // the 46-character title does not fit in 40 columns: a fresh row
      std::string(texts::title_line.substr(0, 40)),
      std::string(texts::title_line.substr(40)),
      std::string(texts::author_line),
      std::string(texts::email_line),
      std::string(texts::web_line),  // fills its row exactly
      "",
      "",
      "",
      "",  // the help text starts on a fresh row
      help.substr(0, 40),
      help.substr(40, 40),
      help.substr(80, 40),
      help.substr(120, 40),
      help.substr(160, 40),
      help.substr(200, 40),
      "",
      "",
      "",
      std::string(texts::destination_prompt.substr(0, 40)),
      std::string(texts::destination_prompt.substr(40)),
  };
  for (int r = 1; r <= 21; ++r) {
    std::string row = expected[r - 1];
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(terminal.text(r), row) << "row " << r;
  }
  EXPECT_EQ(terminal.cursor_row(), 21);
  EXPECT_EQ(terminal.cursor_column(), 3);
  expect_cells_in_light_green_on_black(terminal, 25, 40);
}

TEST(FirstScreenEnd, InterruptKeyLeavesTheScreenAndACleanTerminal) {
  testing::WorkDirectory directory;
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("abc");
  ASSERT_TRUE(session.wait_for_text(14, "file?abc"));
  session.send("\x03");
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGINT));
  const VirtualTerminal& terminal = session.terminal();
  EXPECT_EQ(terminal.text(1), std::string(texts::title_line)) << "the screen is kept";
  EXPECT_EQ(terminal.text(14), std::string(texts::destination_prompt) + "abc");
  EXPECT_EQ(terminal.foreground(14, 1), light_green) << "kept in its colours";
  testing::expect_clean_terminal(session, 14, 46);
}

}  // namespace
}  // namespace linkweft
