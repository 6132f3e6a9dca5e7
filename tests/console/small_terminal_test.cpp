// The real binary on a terminal too small for its screen: one line says so
// until a resize gives it room, while the dialogue goes on underneath.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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
    ASSERT_TRUE(comes_to_exist("report.txt")) << "the destination answered while too small";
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

// Every ending shows on a terminal too small for the screen: the last line
// the dialogue wrote, whole however many rows of the 40-column screen it
// took, in plain text under the line, then the shell; never a reply typed
// after it.
TEST(SmallTerminal, EveryEndingShowsUnderTheLine) {
  struct Ending {
    const char* name;
    std::string keys;
    std::string then;  // sent once the keys have made report.txt
    testing::ExitStatus status;
    std::string last_line;
  };
  // The screen has 40 columns: the 80-column source prompt takes two rows.
  const Ending endings[] = {
      {"the break at a prompt", "out\r", "\x03", testing::killed_by(SIGINT), std::string(texts::source_prompt)},
      {"an error", "no/such/dir/out\r", "", testing::exited_with(76), "Error 76  at pgm-ctr: 136"},
      {"the normal end", "out\r\r", "12\r", testing::exited_with(0), std::string(texts::closing_message)},
  };
  for (const SmallSize size : {SmallSize{10, 30}, SmallSize{25, 39}, SmallSize{4, 79}}) {
    for (const Ending& ending : endings) {
      SCOPED_TRACE(std::string(ending.name) + " at " + std::to_string(size.rows) + "x" + std::to_string(size.columns));
      testing::WorkDirectory directory;
      PtySession session(testing::linkweft_on(size.rows, size.columns));
      ASSERT_TRUE(session.wait_for(shows_only_the_line));
      session.send(ending.keys);
      if (!ending.then.empty()) {
        // Nothing shows while too small: the file tells that the source
        // question has come, its prompt written before any wait.
        ASSERT_TRUE(comes_to_exist("report.txt"));
        session.send(ending.then);
      }
      EXPECT_EQ(session.wait_exit(), ending.status);
      const VirtualTerminal& t = session.terminal();
      EXPECT_EQ(t.text(1), too_small_line.substr(0, static_cast<std::size_t>(size.columns - 1)));
      const int rows_taken = (static_cast<int>(ending.last_line.size()) + size.columns - 1) / size.columns;
      std::string under;
      for (int row = 2; row < 2 + rows_taken; ++row) under += t.text(row);
      EXPECT_EQ(under, ending.last_line);
      testing::expect_clean_terminal(session, 2 + rows_taken, 1);
    }
  }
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
