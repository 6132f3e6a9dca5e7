// Keys as they really come from a terminal: in bursts, pasted, typed before
// the program has set its modes, and beyond ASCII. Each is followed through
// to the reply taken, the files and the report.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/process_usage.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::read_file;
using testing::VirtualTerminal;
using testing::write_file;

const std::string prompt(texts::destination_prompt);
const std::string header_for_d = "NAME OF DESTINATION FILE:d\r\nFILES APPENDED:\r\n";

// Well inside the pause after which a lone Esc is the Esc key.
void short_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

bool shows_reply(PtySession& session, int row, const std::string& text, int column) {
  return session.wait_for([&](const VirtualTerminal& t) {
    return t.text(row) == text && t.cursor_row() == row && t.cursor_column() == column;
  });
}

class KeysOnTerminal : public ::testing::Test {
 protected:
  KeysOnTerminal() : session(testing::linkweft_on(25, 80)) {
    EXPECT_TRUE(testing::wait_for_destination_prompt(session));
  }

  // Ends a dialogue whose source prompt waits on `reply_row`.
  void finish(int reply_row) {
    ASSERT_TRUE(testing::wait_for_source_prompt(session, reply_row));
    session.send("\r\r");
    EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  }

  testing::WorkDirectory directory;
  PtySession session;
};

// One way of sending the same keys to the program.
struct Typing {
  const char* name;
  std::function<void(PtySession&)> send;
};

void PrintTo(const Typing& typing, std::ostream* out) { *out << typing.name; }

// A fresh run that the parameter types at, once the file to join is made.
class TypingTest : public ::testing::TestWithParam<Typing> {
 protected:
  void type_with_file(const std::string& name, const std::string& bytes) {
    write_file(name, bytes);
    ASSERT_TRUE(testing::wait_for_destination_prompt(session));
    GetParam().send(session);
  }

  testing::WorkDirectory directory;
  PtySession session{testing::linkweft_on(25, 80)};
};

// Each sends "out", Enter, "abc", Esc, "def", Enter.
class EscNeverMerged : public TypingTest {};

TEST_P(EscNeverMerged, TheNameTypedAfterEscIsTakenWhole) {
  type_with_file("DEF", "def's bytes");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
  EXPECT_EQ(session.terminal().text(16), "def");
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\ndef 11 bytes\r\n");
  EXPECT_EQ(read_file("out"), "def's bytes");
  EXPECT_FALSE(testing::file_exists("abcef"));
  EXPECT_FALSE(testing::file_exists("ef"));
}

INSTANTIATE_TEST_SUITE_P(Arrivals, EscNeverMerged,
                         ::testing::Values(Typing{"PastedInOnePiece",
                                                  [](PtySession& s) {
                                                    s.send(
                                                        "out\rabc\x1b"
                                                        "def\r");
                                                  }},
                                           Typing{"QuickTypist",
                                                  [](PtySession& s) {
                                                    s.send("out\rabc");
                                                    ASSERT_TRUE(s.wait_for_text(16, "abc"));
                                                    s.send("\x1b");
                                                    short_pause();
                                                    s.send("def\r");
                                                  }},
                                           Typing{"AltWithTheFirstLetter",
                                                  [](PtySession& s) {
                                                    s.send("out\rabc");
                                                    ASSERT_TRUE(s.wait_for_text(16, "abc"));
                                                    s.send(
                                                        "\x1b"
                                                        "d");  // what a terminal sends for Alt+d
                                                    short_pause();
                                                    s.send("ef\r");
                                                  }}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(KeysOnTerminal, AltLetterErasesTheReplyAndTypesTheLetterInSight) {
  ASSERT_TRUE(shows_reply(session, 14, prompt, 43));
  session.send("abc");
  ASSERT_TRUE(shows_reply(session, 14, prompt + "abc", 46));
  session.send("\x1bx");
  ASSERT_TRUE(shows_reply(session, 14, prompt + "x", 44));
  session.send("\x1b\x1b");  // two Esc keys: the line is empty
  short_pause();
  session.send("y");
  ASSERT_TRUE(shows_reply(session, 14, prompt + "y", 44));
}

TEST_F(KeysOnTerminal, KeypadEnterAndBracketedPasteMarkers) {
  write_file("S", "abc");
  session.send("\x1b[200~d\x1b[201~\x1bOM");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  EXPECT_EQ(session.terminal().text(14), prompt + "d");
  session.send("\x1b[200~s\x1b[201~\x1bOM");
  finish(18);
  EXPECT_EQ(read_file("report.txt"), header_for_d + "s 3 bytes\r\n");
}

// Each sends the replies "d", "s", "" and "", ended in its own way.
class LineEndOnTerminal : public TypingTest {};

TEST_P(LineEndOnTerminal, EachReplyEndsOnceAndNothingIsLost) {
  type_with_file("S", "abc");
  EXPECT_EQ(session.wait_exit().code, 0) << session.dump();
  EXPECT_EQ(session.terminal().text(16), "s") << "the source was asked for once, and given";
  EXPECT_EQ(session.terminal().text(20), std::string(texts::closing_message));
  EXPECT_EQ(read_file("report.txt"), header_for_d + "s 3 bytes\r\n");
  EXPECT_EQ(read_file("d"), "abc");
}

INSTANTIATE_TEST_SUITE_P(Ends, LineEndOnTerminal,
                         ::testing::Values(Typing{"LineFeeds", [](PtySession& s) { s.send("d\ns\n\n\n"); }},
                                           Typing{"CarriageReturnLineFeeds",
                                                  [](PtySession& s) { s.send("d\r\ns\r\n\r\n\r\n"); }},
                                           Typing{"PairSplitAcrossReads",
                                                  [](PtySession& s) {
                                                    s.send("d\r");
                                                    ASSERT_TRUE(testing::wait_for_source_prompt(s, 16));
                                                    s.send("\ns\r");
                                                    ASSERT_TRUE(testing::wait_for_source_prompt(s, 18));
                                                    s.send("\n\r\n\r");
                                                  }}),
                         [](const auto& p) { return std::string(p.param.name); });

// The terminal still turns CR into LF while the program starts: an Enter
// typed then arrives as a line feed.
TEST(EnterOnTerminal, TypedBeforeTheProgramSetsItsModes) {
  testing::WorkDirectory directory;
  const std::string gate = directory.path() + "/gate";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  options.command = {"/bin/sh", "-c", "read -r go < \"$0\" && exec \"$1\"", gate, LINKWEFT_BINARY};
  PtySession session(options);
  session.send("out\r");
  // Echoed by the terminal itself, in its own modes, before the program runs.
  ASSERT_TRUE(session.wait_for_text(1, "out"));
  const int opening = open(gate.c_str(), O_WRONLY);
  ASSERT_GE(opening, 0);
  ASSERT_EQ(write(opening, "\n", 1), 1);
  close(opening);
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  EXPECT_EQ(session.terminal().text(14), prompt + "out");
  session.send("\r\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\n");
}

// A CR and a LF typed in one burst are one Enter; a Ctrl+J typed once the
// program has stopped waiting for more after the CR is an Enter of its own
// (here the empty name that closes the files).
TEST_F(KeysOnTerminal, ALineFeedIsPartOfTheEnterOnlyInItsBurst) {
  session.send("out\r\n");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  session.send("a\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18));
  ASSERT_TRUE(session.wait_until([&] { return testing::waits_without_time_limit(session.pid()); }));
  session.send("\n");
  ASSERT_TRUE(session.wait_for_text(20, std::string(texts::closing_message)));
  EXPECT_EQ(session.terminal().text(18), "") << "the Ctrl+J was the empty name";
  session.send("\r");
  EXPECT_EQ(session.wait_exit().code, 0);
  EXPECT_EQ(read_file("report.txt"), "NAME OF DESTINATION FILE:out\r\nFILES APPENDED:\r\na 0 bytes\r\n");
}

// Typed in UTF-8 as a terminal sends it: e acute, capital A umlaut.
const std::string e_acute = "\xc3\xa9";
const std::string a_umlaut = "\xc3\x84";

TEST_F(KeysOnTerminal, NamesBeyondAsciiShowTakeAndReachTheFiles) {
  const std::string source = "caf" + e_acute + ".txt";
  const std::string destination = a_umlaut + "RGER.BIN";
  write_file(source, "cafe!");
  session.send(destination);
  ASSERT_TRUE(shows_reply(session, 14, prompt + destination, 52));
  EXPECT_EQ(session.terminal().glyph(14, 43), U'\u00C4');
  session.send("\r" + source);
  ASSERT_TRUE(shows_reply(session, 16, source, 9));
  EXPECT_EQ(session.terminal().glyph(16, 4), U'\u00E9');
  EXPECT_EQ(session.terminal().foreground(16, 4), 10);
  session.send("\r");
  finish(18);
  EXPECT_EQ(read_file("report.txt"),
            "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n" + source + " 5 bytes\r\n");
  EXPECT_EQ(read_file(destination), "cafe!");
}

TEST_F(KeysOnTerminal, OneBackspaceErasesOneCharacterBeyondAscii) {
  session.send("d" + e_acute + a_umlaut);
  ASSERT_TRUE(shows_reply(session, 14, prompt + "d" + e_acute + a_umlaut, 46));
  session.send("\x7f");
  ASSERT_TRUE(shows_reply(session, 14, prompt + "d" + e_acute, 45));
  session.send("\x1b[D");
  ASSERT_TRUE(shows_reply(session, 14, prompt + "d", 44));
}

TEST_F(KeysOnTerminal, ACharacterSplitAcrossReadsIsTakenWhole) {
  session.send("\xc3");
  short_pause();
  session.send("\xa9");
  short_pause();
  session.send("\xe2\x95");
  short_pause();
  session.send("\x94");  // box drawing: U+2554
  ASSERT_TRUE(shows_reply(session, 14, prompt + e_acute + "\xe2\x95\x94", 45));
}

TEST_F(KeysOnTerminal, The256thCharacterBeyondAsciiIsDropped) {
  std::string typed;
  for (int i = 0; i < 256; ++i) typed += e_acute;
  session.send(typed);
  // 42 + 255 = 297 cells: rows 14 to 17, the cursor at row 17, column 58.
  ASSERT_TRUE(
      session.wait_for([](const VirtualTerminal& t) { return t.cursor_row() == 17 && t.cursor_column() == 58; }));
  session.send("\x7f");
  ASSERT_TRUE(
      session.wait_for([](const VirtualTerminal& t) { return t.cursor_row() == 17 && t.cursor_column() == 57; }));
  EXPECT_EQ(session.terminal().glyph(17, 56), U'\u00E9');
  EXPECT_EQ(session.terminal().glyph(17, 57), U' ');
}

}  // namespace
}  // namespace linkweft
