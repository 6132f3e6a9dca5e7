#include "console/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/character_width.h"
#include "frame/pending_break.h"
#include "frame/pending_termination.h"
#include "support/child_process.h"
#include "support/scripted_host.h"

namespace linkweft {
namespace {

using testing::RecordingDisplay;
using testing::row_characters;
using testing::row_text;
using testing::ScriptedKeys;

constexpr Keystroke right_arrow{0x00, 0x4D};
constexpr Keystroke ctrl_c{0x03, 0x2E};
constexpr Keystroke delete_char{0x7F, 0x0E};

class LineReaderTest : public ::testing::Test {
 protected:
  LineReaderTest() : screen(display), reader(screen, keys) {
    clear_pending_break();
    screen.initialise();
    screen.set_colour(10, 0, std::nullopt);
    screen.clear_screen();
  }
  ~LineReaderTest() override { clear_pending_break(); }

  void move_to_row(int row) {
    while (screen.cursor().row < row) screen.new_line();
  }
  std::string row(int r) const { return row_text(screen.grid(), r); }
  std::string padded(std::string text) const {
    text.resize(80, ' ');
    return text;
  }

  RecordingDisplay display;
  ScreenWriter screen;
  ScriptedKeys keys;
  LineReader reader;
};

TEST_F(LineReaderTest, PromptThenEchoThenEndOfRow) {
  move_to_row(14);
  keys.line("out.bin");
  reader.read_reply("name?");
  EXPECT_EQ(row(14), padded("name?out.bin"));
  EXPECT_EQ(reader.reply_line(), "out.bin");
  EXPECT_EQ(screen.cursor(), (CursorState{15, 1, false}));
  EXPECT_EQ(reader.take_text_field(), "out.bin");
}

TEST_F(LineReaderTest, CursorShowsAfterPromptWhileWaiting) {
  keys.line("");
  reader.read_reply("prompt?");
  EXPECT_EQ(keys.waits, 1u);
  EXPECT_EQ(display.presents, 2) << "the grid is flushed before the wait and after Enter";
  EXPECT_EQ(display.cursor_while_waiting, (CursorState{1, 8, true}));
  EXPECT_EQ(display.cursor, (CursorState{2, 1, false})) << "shown hidden again as soon as Enter ends the line";
}

TEST_F(LineReaderTest, EmptyPromptShowsNothing) {
  move_to_row(3);
  keys.line("12");
  reader.read_reply("");
  EXPECT_EQ(row(3), padded("12"));
}

TEST_F(LineReaderTest, The256thCharacterIsDropped) {
  keys.type(std::string(255, 'a')).type("b").press(backspace_key).enter();
  reader.read_reply("");
  EXPECT_EQ(reader.reply_line(), std::string(254, 'a'));
  // 254 characters on rows 1 to 4: the 255th cell blanked, nothing of "b".
  EXPECT_EQ(row(4), padded(std::string(254 - 240, 'a')));
}

TEST_F(LineReaderTest, FullLineKeepsEditingKeys) {
  keys.type(std::string(255, 'x')).type("yz").press(escape_key).type("ok").enter();
  reader.read_reply("");
  EXPECT_EQ(reader.reply_line(), "ok");
}

TEST_F(LineReaderTest, ErasingKeysOnEmptyLineLeavePromptIntact) {
  for (const Keystroke key : {backspace_key, left_arrow_key, escape_key}) {
    screen.clear_screen();
    move_to_row(5);
    keys.press(key).enter();
    reader.read_reply("ask?");
    EXPECT_EQ(row(5), padded("ask?")) << int(key.character);
    EXPECT_EQ(display.cursor_while_waiting, (CursorState{5, 5, true})) << int(key.character);
  }
}

TEST_F(LineReaderTest, BackspaceAndLeftArrowEraseTheLastCharacter) {
  for (const Keystroke key : {backspace_key, left_arrow_key}) {
    screen.clear_screen();
    keys.type("abc").press(key).type("d").enter();
    reader.read_reply(">");
    EXPECT_EQ(reader.reply_line(), "abd");
    EXPECT_EQ(row(1), padded(">abd"));
  }
}

TEST_F(LineReaderTest, EscAfterWrapBlanksBothRowsAndReturnsAfterPrompt) {
  move_to_row(14);
  const std::string prompt(42, 'p');
  keys.type(std::string(60, 'q')).press(escape_key);
  keys.press(ignored_key);  // a key to look at the screen between Esc and Enter
  keys.enter();
  reader.read_reply(prompt);
  EXPECT_EQ(row(14), padded(prompt));
  EXPECT_EQ(row(15), padded(""));
  EXPECT_EQ(reader.reply_line(), "");
  EXPECT_EQ(screen.cursor(), (CursorState{15, 1, false}));
}

TEST_F(LineReaderTest, EscLeavesCursorRightAfterPrompt) {
  move_to_row(14);
  keys.type(std::string(60, 'q')).press(escape_key).enter();
  reader.read_reply(std::string(42, 'p'));
  // The last present before Enter shows where the cursor stood.
  EXPECT_EQ(display.cursor_while_waiting, (CursorState{14, 43, true}));
}

TEST_F(LineReaderTest, BackspaceFromFirstColumnErasesLastCellOfRowAbove) {
  move_to_row(6);
  keys.type(std::string(80, 'r')).press(backspace_key).enter();
  reader.read_reply("");
  EXPECT_EQ(display.cursor_while_waiting, (CursorState{6, 80, true}));
  EXPECT_EQ(row(6), std::string(79, 'r') + ' ');
  EXPECT_EQ(row(7), padded(""));
}

TEST_F(LineReaderTest, EchoIntoLastCellOfRow24Scrolls) {
  move_to_row(24);
  screen.write_text("first");
  screen.new_line();  // scrolls: "first" now on row 23
  keys.type(std::string(80, 's')).enter();
  reader.read_reply("");
  // As shown while waiting for Enter: scrolled at once by the 80th echo.
  EXPECT_EQ(row_text(display.shown_while_waiting, 22), padded("first"));
  EXPECT_EQ(row_text(display.shown_while_waiting, 23), std::string(80, 's'));
  EXPECT_EQ(row_text(display.shown_while_waiting, 24), padded(""));
  EXPECT_EQ(display.cursor_while_waiting, (CursorState{24, 1, true}));
  // Enter's new line on row 24 scrolls once more.
  EXPECT_EQ(row(22), std::string(80, 's'));
}

TEST_F(LineReaderTest, ReplyOfExactlyOneRowLeavesEmptyRowAfterEnter) {
  move_to_row(3);
  keys.type(std::string(80, 'k')).enter();
  reader.read_reply("");
  EXPECT_EQ(screen.cursor(), (CursorState{5, 1, false}));
  EXPECT_EQ(row(4), padded(""));
}

TEST_F(LineReaderTest, FullRowPromptPutsReplyOnNextRow) {
  move_to_row(15);
  const std::string prompt(80, 'P');
  keys.line("part1.dat");
  reader.read_reply(prompt);
  EXPECT_EQ(row(15), prompt);
  EXPECT_EQ(row(16), padded("part1.dat"));
  EXPECT_EQ(screen.cursor(), (CursorState{17, 1, false}));
}

TEST_F(LineReaderTest, EmptyReplyToFullRowPromptLeavesRowBelowEmpty) {
  move_to_row(15);
  keys.enter();
  reader.read_reply(std::string(80, 'P'));
  EXPECT_EQ(row(16), padded(""));
  EXPECT_EQ(screen.cursor(), (CursorState{17, 1, false}));
}

TEST_F(LineReaderTest, IgnoredKeysChangeNothingNotEvenTheCursor) {
  // Among them the C1 controls, which come as characters 80h to 9Fh, and
  // Tab and Shift+Tab where no names are completed.
  for (const Keystroke key :
       {tab_key, back_tab_key, right_arrow, ctrl_c, delete_char, ignored_key, Keystroke{0x0A, 0}, Keystroke{0x00, 0x47},
        Keystroke{0x1F, 0}, Keystroke{0x00, 0x82}, Keystroke{0x80, 0}, Keystroke{0x85, 0}, Keystroke{0x9F, 0}}) {
    screen.clear_screen();
    keys.type("ab").press(key).enter();
    reader.read_reply("?");
    EXPECT_EQ(reader.reply_line(), "ab") << int(key.character) << "/" << int(key.scan_code);
    EXPECT_EQ(row(1), padded("?ab"));
    EXPECT_EQ(display.cursor_while_waiting, (CursorState{1, 4, true}));
    EXPECT_EQ(display.bells, 0);
  }
}

// ---- Tab and Shift+Tab ----

TEST_F(LineReaderTest, TabAndShiftTabShowEachCompletionInTheReply) {
  testing::GivenNames names;
  names.names["film.0"] = {{"film.001", "film.002", "film.010"}, "film.0"};
  names.names["sub/X"] = {{"sub/x.1"}, "sub/x.1"};
  struct TabCase {
    const char* typed;
    std::vector<Keystroke> presses;
    const char* reply;
  };
  const TabCase cases[] = {
      {"film.0", {tab_key}, "film.001"},      {"film.0", {tab_key, tab_key, tab_key, tab_key}, "film.001"},
      {"film.0", {back_tab_key}, "film.010"}, {"film.0", {tab_key, tab_key, back_tab_key}, "film.001"},
      {"sub/X", {tab_key}, "sub/x.1"},
  };
  for (const TabCase& c : cases) {
    screen.clear_screen();
    keys.type(c.typed);
    for (const Keystroke key : c.presses) keys.press(key);
    keys.enter();
    reader.read_reply("?", &names);
    EXPECT_EQ(reader.reply_line(), c.reply) << c.typed << ", " << c.presses.size() << " presses";
    EXPECT_EQ(row(1), padded(std::string("?") + c.reply)) << "nothing left of a longer name shown before";
    EXPECT_EQ(screen.grid().at(1, 2).attribute, 0x0A);
    EXPECT_EQ(display.bells, 0);
  }
}

TEST_F(LineReaderTest, AnyOtherKeyEndsTheCycleAndNothingToCompleteRings) {
  testing::GivenNames names;
  names.names["f"] = {{"film.001", "film.002"}, "film.00"};
  keys.type("f").press(tab_key).type("9").press(tab_key).press(right_arrow).press(tab_key).enter();
  reader.read_reply("?", &names);
  EXPECT_EQ(reader.reply_line(), "film.009");
  EXPECT_EQ(names.asked, (std::vector<std::string>{"f", "film.009", "film.009"}));
  EXPECT_EQ(display.bells, 2);
  EXPECT_EQ(row(1), padded("?film.009"));
}

// Any character beyond ASCII is typed as itself, in the cells terminals
// give it; Backspace and Left arrow erase one character, not one byte.
TEST_F(LineReaderTest, CharactersBeyondAsciiAreTypedEchoedAndErasedOneByOne) {
  keys.type("caf\u00E9\u00C4").press(backspace_key).type("\u00DF\u20AC\u65E5").press(left_arrow_key);
  keys.type("\U0001F600e\u0301").enter();
  reader.read_reply("?");
  EXPECT_EQ(reader.reply_line(), "caf\u00E9\u00DF\u20AC\U0001F600e\u0301");
  EXPECT_EQ(row_characters(screen.grid(), 1).substr(0, 11), U"?caf\u00E9\u00DF\u20AC\U0001F600e\u0301 ");
  EXPECT_EQ(screen.grid().at(1, 8).attribute, 0x0A);
  EXPECT_EQ(screen.grid().at(1, 10).marks, U"\u0301");
  EXPECT_EQ(screen.cursor(), (CursorState{2, 1, false}));
  EXPECT_EQ(display.bells, 0);
}

// Each erasure takes back exactly the cells its character took: both of a
// wide one, the blank it left at a row's end too, a mark before its letter.
TEST_F(LineReaderTest, ErasingGivesBackTheCellsOfEachCharacter) {
  struct Case {
    const char* what;
    std::string prompt;
    std::string typed;
    std::vector<Keystroke> erasing;
    std::string typed_after;
    std::u32string row_1;
    std::u32string row_2;
    CursorState cursor;
  };
  const std::string ends_at_79(78, '.');
  const std::vector<Case> cases = {
      {"a wide character", "?", "a\u4E2D", {backspace_key}, "", U"?a", U"", {1, 3, true}},
      {"a mark, then its letter", "?", "cafe\u0301", {backspace_key}, "", U"?cafe", U"", {1, 6, true}},
      {"the letter after its mark", "?", "cafe\u0301", {backspace_key, backspace_key}, "", U"?caf", U"", {1, 5, true}},
      {"two marks, one each", "?", "o\u0302\u0301", {left_arrow_key}, "", U"?o\u0302", U"", {1, 3, true}},
      {"a mark on a wide one", "?", "\u4E2D\u0301x", {backspace_key, backspace_key}, "", U"?\u4E2D", U"", {1, 4, true}},
      {"Esc over every kind", "?", "\u4E2De\u0301\U0001F600", {escape_key}, "", U"?", U"", {1, 2, true}},
      {"wide at the row's end, then a letter where it was",
       ends_at_79 + "?",
       "\u4E2D",
       {backspace_key},
       "b",
       U"" + std::u32string(78, U'.') + U"?b",
       U"",
       {2, 1, true}},
      {"wide across the row's end",
       ends_at_79 + "?",
       "\u4E2D\u6587",
       {backspace_key},
       "",
       U"" + std::u32string(78, U'.') + U"? ",
       U"\u4E2D",
       {2, 3, true}},
  };
  for (const Case& c : cases) {
    ScriptedKeys keys_here;
    RecordingDisplay display_here;
    ScreenWriter screen_here(display_here);
    screen_here.initialise();
    LineReader reader_here(screen_here, keys_here);
    keys_here.type(c.typed);
    for (const Keystroke& key : c.erasing) keys_here.press(key);
    keys_here.type(c.typed_after);
    keys_here.enter();
    reader_here.read_reply(c.prompt);
    EXPECT_EQ(display_here.cursor_while_waiting, c.cursor) << c.what;
    EXPECT_EQ(row_characters(screen_here.grid(), 1), c.row_1 + std::u32string(80 - columns_of(c.row_1), U' '))
        << c.what;
    EXPECT_EQ(row_characters(screen_here.grid(), 2).substr(0, c.row_2.size() + 1), c.row_2 + U" ") << c.what;
    for (int column = 1; column <= 80; ++column) {
      EXPECT_TRUE(screen_here.grid().at(3, column) == Cell(U' ', 0x07)) << c.what << " row 3 untouched";
    }
  }
}

// 255 characters of up to four bytes each: the limit counts characters,
// whatever cells they take.
TEST_F(LineReaderTest, EveryCharacterCountsAsOneOfThe255) {
  keys.type("\U0001F600" + std::string(253, 'a') + "\u0436").type("\u00FCz").press(backspace_key).enter();
  reader.read_reply("");
  EXPECT_EQ(reader.reply_line(), "\U0001F600" + std::string(253, 'a'));
  // The emoji's two cells and 253 letters: three rows and 15 cells.
  EXPECT_EQ(row(4), padded(std::string(255 - 240, 'a')));
}

TEST_F(LineReaderTest, TheLimitCountsWideCharactersOnceEach) {
  std::string wide;
  for (int i = 0; i < 256; ++i) wide += "\u4E2D";
  keys.type(wide).enter();
  reader.read_reply("");
  EXPECT_EQ(reader.reply_line(), wide.substr(0, wide.size() - 3));
  // 40 to a row: six rows, then 15 on the seventh.
  EXPECT_EQ(row_characters(screen.grid(), 7), std::u32string(15, U'\u4E2D') + std::u32string(50, U' '));
  EXPECT_EQ(screen.cursor(), (CursorState{8, 1, false}));
}

TEST_F(LineReaderTest, BreakWhileWaitingEndsWithoutTakingAField) {
  keys.type("half");
  EXPECT_THROW(reader.read_reply("?"), BreakTaken);
  EXPECT_FALSE(break_pending());
}

TEST_F(LineReaderTest, BreakIsTestedBeforeEveryWait) {
  keys.type("ab").enter();
  set_pending_break();
  EXPECT_THROW(reader.read_reply("?"), BreakTaken);
  EXPECT_EQ(keys.waits, 0u);
}

// Sets the pending termination while the reader waits.
class TerminatingKeys : public KeySource {
 public:
  std::optional<Keystroke> wait_key() override {
    ++waits;
    set_pending_termination();
    return std::nullopt;
  }
  void discard_typeahead() override {}
  int waits = 0;
};

TEST(LineReaderTermination, PendingBeforeTheWaitEndsTheReplyBeforeAnyWait) {
  testing::expect_in_child_process([] {
    RecordingDisplay display;
    ScreenWriter screen(display);
    ScriptedKeys keys;
    keys.line("ab");
    LineReader reader(screen, keys);
    set_pending_termination();
    set_pending_break();
    EXPECT_THROW(reader.read_reply("?"), TerminationTaken) << "before the break";
    EXPECT_EQ(keys.waits, 0u);
  });
}

TEST(LineReaderTermination, ArrivingDuringTheWaitEndsTheReply) {
  testing::expect_in_child_process([] {
    RecordingDisplay display;
    ScreenWriter screen(display);
    TerminatingKeys keys;
    LineReader reader(screen, keys);
    EXPECT_THROW(reader.read_reply("?"), TerminationTaken);
    EXPECT_EQ(keys.waits, 1);
    EXPECT_EQ(reader.reply_line(), "");
  });
}

TEST_F(LineReaderTest, FieldsComeFromTheReplyLine) {
  keys.line("  \"a,b\" , rest").line("1E3, 7");
  reader.read_reply("");
  EXPECT_EQ(reader.take_text_field(), "a,b");
  EXPECT_EQ(reader.take_text_field(), "rest");
  reader.read_reply("");
  EXPECT_EQ(reader.take_number_field(), 1000.0L);
  EXPECT_EQ(reader.take_number_field(), 7.0L);
}

}  // namespace
}  // namespace linkweft
