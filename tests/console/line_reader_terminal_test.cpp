// Typing and correcting replies on a real terminal with its ordinary keys.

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

const std::string prompt(texts::destination_prompt);
const std::string source_prompt(texts::source_prompt);

class ReplyOnTerminal : public ::testing::Test {
 protected:
  ReplyOnTerminal() : session(testing::linkweft_on(25, 80)) {
    EXPECT_TRUE(testing::wait_for_destination_prompt(session));
  }

  // Types `keys` and waits until the reply row reads `row14` with the cursor
  // at `column` (row 14 unless given).
  bool type_and_see(std::string_view keys, const std::string& row14, int column, int row = 14) {
    session.send(keys);
    return session.wait_for([&](const VirtualTerminal& t) {
      return t.text(14) == row14 && t.cursor_row() == row && t.cursor_column() == column;
    });
  }

  // Esc alone, then a pause as long as a person's between two keys, so that
  // what comes next is not read as part of it.
  void send_lone_escape() {
    session.send("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  // Makes sure every key sent so far has been dealt with: a marker typed and
  // erased again must show and go.
  void settle(const std::string& row14, int column) {
    ASSERT_TRUE(type_and_see("#", row14 + "#", column + 1));
    ASSERT_TRUE(type_and_see("\x7f", row14, column));
  }

  testing::WorkDirectory directory;
  PtySession session;
};

TEST_F(ReplyOnTerminal, TypedCharactersEchoAfterThePrompt) {
  ASSERT_TRUE(type_and_see("out.bin", prompt + "out.bin", 50));
  EXPECT_EQ(session.terminal().foreground(14, 44), 10);
}

TEST_F(ReplyOnTerminal, BackspaceKeysEraseTheLastCharacter) {
  ASSERT_TRUE(type_and_see("abcd", prompt + "abcd", 47));
  ASSERT_TRUE(type_and_see("\x7f", prompt + "abc", 46));  // Backspace key of most terminals
  ASSERT_TRUE(type_and_see("\x08", prompt + "ab", 45));   // Ctrl+H
  ASSERT_TRUE(type_and_see("\x1b[D", prompt + "a", 44));  // Left arrow
  ASSERT_TRUE(type_and_see("\x1bOD", prompt, 43));        // Left arrow, application mode
}

TEST_F(ReplyOnTerminal, ErasingKeysOnAnEmptyLineLeaveThePrompt) {
  for (const char* key : {"\x7f", "\x1b[D"}) ASSERT_TRUE(type_and_see(key, prompt, 43));
  send_lone_escape();
  settle(prompt, 43);
}

TEST_F(ReplyOnTerminal, EscErasesAWrappedReplyBackToThePrompt) {
  const std::string typed(60, 'q');
  ASSERT_TRUE(type_and_see(typed, prompt + typed.substr(0, 38), 23, 15));
  EXPECT_EQ(session.terminal().text(15), typed.substr(38));
  ASSERT_TRUE(type_and_see("\x1b", prompt, 43));
  EXPECT_EQ(session.terminal().text(15), "");
}

TEST_F(ReplyOnTerminal, BackspaceFromTheFirstColumnErasesTheLastCellAbove) {
  const std::string typed(38, 'r');  // fills row 14 to column 80
  ASSERT_TRUE(type_and_see(typed, prompt + typed, 1, 15));
  ASSERT_TRUE(type_and_see("\x7f", prompt + typed.substr(1), 80, 14));
  EXPECT_EQ(session.terminal().glyph(14, 80), U' ');
}

TEST_F(ReplyOnTerminal, The256thCharacterIsDropped) {
  const std::string typed(255, 'm');
  session.send(typed);
  // 42 + 255 = 297 cells: rows 14 to 17, the cursor at row 17, column 58.
  ASSERT_TRUE(
      session.wait_for([](const VirtualTerminal& t) { return t.cursor_row() == 17 && t.cursor_column() == 58; }));
  session.send("Z");
  session.send("\x7f");
  ASSERT_TRUE(
      session.wait_for([](const VirtualTerminal& t) { return t.cursor_row() == 17 && t.cursor_column() == 57; }));
  EXPECT_EQ(session.terminal().text(17), std::string(56, 'm')) << "one Backspace took the 255th, no Z";
}

TEST_F(ReplyOnTerminal, IgnoredKeysChangeNothingNotEvenTheCursor) {
  ASSERT_TRUE(type_and_see("ab", prompt + "ab", 45));
  // Right arrow, Home, Del, F1, Ctrl+Right, the bracketed paste markers,
  // Ctrl+A, the quit key Ctrl+\ and Ctrl+G.
  session.send("\x1b[C\x1b[H\x1b[3~\x1bOP\x1b[1;5C\x1b[200~\x1b[201~\x01\x1c\x07");
  settle(prompt + "ab", 45);
  EXPECT_EQ(session.terminal().text(15), "");
  EXPECT_EQ(session.terminal().bells(), 0);
}

TEST_F(ReplyOnTerminal, LoneEscVersusASequenceSplitAcrossReads) {
  ASSERT_TRUE(type_and_see("abc", prompt + "abc", 46));
  session.send("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(2));  // well inside the Esc pause
  session.send("[D");
  ASSERT_TRUE(type_and_see("", prompt + "ab", 45)) << "one Left arrow, not Esc then [D";
  send_lone_escape();
  ASSERT_TRUE(type_and_see("", prompt, 43));
}

TEST_F(ReplyOnTerminal, BlankDestinationBringsTheBannerBack) {
  for (const char* reply : {"   ", "  ,name", "\"\""}) {
    std::string shown = prompt + reply;
    shown.erase(shown.find_last_not_of(' ') + 1);
    ASSERT_TRUE(type_and_see(reply, shown, 43 + static_cast<int>(std::string_view(reply).size())));
    session.send("\r");
    // Cleared and drawn again: the reply is gone from the prompt's row.
    ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
      return t.text(14) == prompt && t.text(15).empty() && t.cursor_row() == 14 && t.cursor_column() == 43;
    })) << reply;
    EXPECT_EQ(session.terminal().text(1), std::string(texts::title_line));
  }
}

TEST_F(ReplyOnTerminal, SourceReplyIsTypedOnTheRowBelowItsPrompt) {
  session.send("dest.bin\r");
  ASSERT_TRUE(session.wait_for([](const VirtualTerminal& t) {
    return t.text(15) == source_prompt && t.cursor_row() == 16 && t.cursor_column() == 1;
  }));
  session.send("part1.dat");
  ASSERT_TRUE(session.wait_for_text(16, "part1.dat"));
  EXPECT_EQ(session.terminal().cursor_column(), 10);
}

TEST_F(ReplyOnTerminal, CtrlCAtAPromptEndsWithTheTerminalRestored) {
  session.send("dest.bin\r");
  ASSERT_TRUE(session.wait_for_text(15, source_prompt));
  session.send("half typed");
  ASSERT_TRUE(session.wait_for_text(16, "half typed"));
  session.send("\x03more typed ahead");
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGINT));
  EXPECT_EQ(session.terminal().text(16), "half typed") << "nothing typed ahead was taken";
  testing::expect_clean_terminal(session, 16, 11);
  EXPECT_EQ(testing::read_file("report.txt"), "NAME OF DESTINATION FILE:dest.bin\r\nFILES APPENDED:\r\n");
}

TEST_F(ReplyOnTerminal, HangUpUnderAWaitingPromptEndsTheProgram) {
  session.close_master();
  // The kernel's SIGHUP and the end of the input race: the run ends by the
  // signal, or with its status when the input's end came first.
  const testing::ExitStatus status = session.wait_exit(std::chrono::seconds(5));
  EXPECT_TRUE(status == testing::killed_by(SIGHUP) || status == testing::exited_with(129))
      << ::testing::PrintToString(status);
}

TEST_F(ReplyOnTerminal, InterruptSignalAtAPromptEndsAsTheBreakDoes) {
  session.signal(SIGINT);
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGINT));
  testing::expect_clean_terminal(session, 14, 43);
}

}  // namespace
}  // namespace linkweft
