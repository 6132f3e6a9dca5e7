// The real binary on a terminal too small for its screen: one line says so
// until a resize gives it room, while the dialogue goes on underneath.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::VirtualTerminal;

const std::string too_small_line = "terminal too small: 40x5 needed";

// The line, cut to end short of the last column, alone on the terminal.
bool shows_only_the_line(const VirtualTerminal& t) {
  if (t.text(1) != too_small_line.substr(0, static_cast<std::size_t>(t.columns() - 1))) return false;
  for (int row = 2; row <= t.rows(); ++row) {
    if (t.text(row) != "") return false;
  }
  return !t.cursor_visible();
}

// Nothing reaches the terminal meanwhile, so the files are watched instead.
bool comes_to_exist(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + PtySession::default_timeout;
  while (!testing::file_exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct SmallSize {
  int rows;
  int columns;
};

TEST(SmallTerminal, StartedTooSmallShowsTheLineThenTheDialogueAsItStands) {
  for (const SmallSize size : {SmallSize{25, 30}, SmallSize{4, 39}}) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    testing::WorkDirectory directory;
    PtySession session(testing::linkweft_on(size.rows, size.columns));
    ASSERT_TRUE(session.wait_for(shows_only_the_line));
    session.send("out\r");
    ASSERT_TRUE(comes_to_exist("REPORT.TXT")) << "the destination answered while too small";
    ASSERT_TRUE(shows_only_the_line(session.terminal())) << session.dump();
    session.resize(25, 80);
    // The screen chose 40 columns at the start; the prompts wrap on it.
    const std::string prompt(texts::source_prompt);
    ASSERT_TRUE(session.wait_for([&](const VirtualTerminal& t) {
      return t.text(1) == "" && t.text(2) == texts::title_line.substr(0, 40) && t.text(21) == "e?out" &&
             t.text(22) == prompt.substr(0, 40) && t.text(23) == prompt.substr(40) && t.cursor_visible() &&
             t.cursor_row() == 24 && t.cursor_column() == 1;
    }));
    session.send("\r\r");
    EXPECT_EQ(session.wait_exit().code, 0);
  }
}

TEST(SmallTerminal, ShrunkThenGrownDrawsTheWholeScreenAgain) {
  testing::WorkDirectory directory;
  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("ab");
  ASSERT_TRUE(session.wait_for_text(14, "file?ab"));
  session.resize(4, 80);
  ASSERT_TRUE(session.wait_for(shows_only_the_line));
  session.send("c");
  session.resize(25, 80);
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(1) == texts::title_line && t.text(14) == std::string(texts::destination_prompt) + "abc" &&
           t.cursor_visible() && t.cursor_row() == 14 && t.cursor_column() == 46;
  }));
}

TEST(SmallTerminal, EndingWhileTooSmallLeavesTheShellUnderTheLine) {
  testing::WorkDirectory directory;
  PtySession session(testing::linkweft_on(4, 80));
  ASSERT_TRUE(session.wait_for(shows_only_the_line));
  session.send("\x03");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(session.terminal().text(1), too_small_line);
  testing::expect_clean_terminal(session, 1, static_cast<int>(too_small_line.size()) + 1);
}

TEST(SmallTerminal, FortyByFiveIsLargeEnough) {
  testing::WorkDirectory directory;
  PtySession session(testing::linkweft_on(5, 40));
  const std::string prompt(texts::destination_prompt);
  ASSERT_TRUE(session.wait_for([&](const VirtualTerminal& t) {
    return t.text(4) == prompt.substr(0, 40) && t.text(5) == "e?" && t.cursor_visible() && t.cursor_row() == 5 &&
           t.cursor_column() == 3;
  }));
}

}  // namespace
}  // namespace linkweft
