#include "console/screen_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"
#include "frame/fatal_error.h"
#include "frame/pending_break.h"
#include "frame/pending_termination.h"
#include "support/child_process.h"
#include "support/scripted_host.h"

namespace linkweft {
namespace {

using testing::RecordingDisplay;
using testing::row_text;

// A writer initialised on a display of the given width, coloured and
// cleared the way the dialogue does it.
class ScreenWriterTest : public ::testing::TestWithParam<int> {
 protected:
  ScreenWriterTest() : display(GetParam()), screen(display) {
    screen.initialise();
    screen.set_colour(10, 0, std::nullopt);
    screen.clear_screen();
  }

  int width() const { return screen.width(); }
  std::string blank_row() const { return std::string(width(), ' '); }
  void move_to_row(int row) {
    while (screen.cursor().row < row) screen.new_line();
  }
  CursorState at(int row, int column) const { return CursorState{row, column, false}; }

  RecordingDisplay display;
  ScreenWriter screen;
};

INSTANTIATE_TEST_SUITE_P(Widths, ScreenWriterTest, ::testing::Values(80, 40),
                         [](const auto& p) { return std::to_string(p.param) + "_columns"; });

TEST(ScreenWriterSetup, NarrowTerminalSelectsFortyColumns) {
  for (const auto& [columns, width] : {std::pair{80, 80}, {132, 80}, {79, 40}, {40, 40}, {20, 40}}) {
    RecordingDisplay display(columns);
    ScreenWriter screen(display);
    screen.initialise();
    EXPECT_EQ(screen.width(), width) << columns << " terminal columns";
    EXPECT_EQ(screen.attribute(), 0x07);
    EXPECT_FALSE(screen.cursor().visible);
  }
}

TEST(ScreenWriterSetup, BeforeInitialiseWritesLightGreenFromTopLeft) {
  RecordingDisplay display(40);
  ScreenWriter screen(display);
  screen.write_text("Requires");
  EXPECT_EQ(screen.width(), 80);
  EXPECT_EQ(row_text(screen.grid(), 1).substr(0, 9), "Requires ");
  EXPECT_EQ(screen.grid().at(1, 1).attribute, 0x0A);
  EXPECT_FALSE(screen.cursor().visible);
}

TEST_P(ScreenWriterTest, ClearScreenBlanksAllRowsInCurrentAttribute) {
  screen.write_text("dirt");
  screen.set_colour(14, 1, std::nullopt);
  screen.clear_screen();
  for (int r = 1; r <= Grid::rows; ++r)
    for (int c = 1; c <= width(); ++c) ASSERT_EQ(screen.grid().at(r, c), (Cell{' ', 0x1E})) << r << "," << c;
  EXPECT_EQ(screen.cursor(), at(1, 1));
}

TEST_P(ScreenWriterTest, ClearAfterDialogueColoursIsLightGreenOnBlack) {
  for (int r = 1; r <= Grid::rows; ++r) ASSERT_EQ(screen.grid().at(r, 1).attribute, 0x0A);
}

TEST_P(ScreenWriterTest, PrintItemFitRule) {
  struct Case {
    int start_column;
    int length;     // relative to the width when negative or zero
    int first_row;  // row the item begins on (starting from row 3)
  };
  const int w = width();
  const Case cases[] = {
      {1, w, 3},        // exactly a row: stays
      {1, w + 1, 4},    // longer than a row: fresh row even from column 1
      {1, 3 * w, 4},    // help-text shape
      {11, w - 10, 3},  // exactly fills the rest
      {11, w - 9, 4},   // one too many
      {w, 1, 3},        // last column, one character
      {w, 2, 4},
  };
  for (const Case& c : cases) {
    screen.clear_screen();
    move_to_row(3);
    screen.write_text(std::string(c.start_column - 1, '-'));
    screen.print_item(std::string(c.length, 'x'));
    const int row = c.first_row;
    const int column = c.first_row == 3 ? c.start_column : 1;
    EXPECT_EQ(screen.grid().at(row, column).character, 'x') << c.start_column << "/" << c.length;
    const int end = (column - 1) + c.length;  // cells used from the start of `row`
    EXPECT_EQ(screen.cursor(), at(row + end / w, end % w + 1)) << c.start_column << "/" << c.length;
  }
}

TEST_P(ScreenWriterTest, ItemFillingRowThenNewLineLeavesNextRowEmpty) {
  screen.print_item(std::string(width(), 'a'));
  EXPECT_EQ(screen.cursor(), at(2, 1));
  screen.new_line();
  EXPECT_EQ(row_text(screen.grid(), 2), blank_row());
  EXPECT_EQ(screen.cursor(), at(3, 1));
}

TEST_P(ScreenWriterTest, LongItemFromRowSevenLeavesRowSevenEmpty) {
  move_to_row(7);
  screen.print_item(std::string(3 * width(), 'h'));
  EXPECT_EQ(row_text(screen.grid(), 7), blank_row());
  for (int r = 8; r <= 10; ++r) EXPECT_EQ(row_text(screen.grid(), r), std::string(width(), 'h'));
  EXPECT_EQ(screen.cursor(), at(11, 1));
}

TEST_P(ScreenWriterTest, EmptyItemChangesNothing) {
  screen.write_text("abc");
  const Grid before = screen.grid();
  screen.print_item("");
  EXPECT_EQ(screen.grid(), before);
  EXPECT_EQ(screen.cursor(), at(1, 4));
}

TEST_P(ScreenWriterTest, PrintItemTakesPendingBreakBeforePrinting) {
  set_pending_break();
  EXPECT_THROW(screen.print_item("never"), BreakTaken);
  EXPECT_FALSE(break_pending());
  EXPECT_EQ(screen.grid().at(1, 1).character, ' ');
}

TEST_P(ScreenWriterTest, PrintItemTakesPendingTerminationBeforeTheBreak) {
  testing::expect_in_child_process([this] {
    set_pending_break();
    set_pending_termination();
    EXPECT_THROW(screen.print_item("never"), TerminationTaken);
    EXPECT_EQ(screen.grid().at(1, 1).character, ' ');
    EXPECT_TRUE(break_pending()) << "left for nobody: the run ends";
  });
}

TEST_P(ScreenWriterTest, WriteTextOfOneRowWrapsWithoutEmptyRow) {
  screen.write_text(std::string(width(), 'w'));
  EXPECT_EQ(screen.cursor(), at(2, 1));
  screen.write_text("n");
  EXPECT_EQ(screen.grid().at(2, 1).character, 'n');
}

TEST_P(ScreenWriterTest, LastColumnOfRow24ScrollsAtOnceAndSparesRow25) {
  screen.set_colour(12, 0, std::nullopt);
  screen.write_text("top");
  move_to_row(24);
  screen.write_text(std::string(width(), 'z'));
  EXPECT_EQ(screen.cursor(), at(24, 1));
  EXPECT_EQ(row_text(screen.grid(), 23), std::string(width(), 'z'));
  EXPECT_EQ(row_text(screen.grid(), 24), blank_row());
  EXPECT_EQ(screen.grid().at(24, 1).attribute, 0x0C);
  EXPECT_EQ(row_text(screen.grid(), 1), blank_row()) << "row 1 scrolled away";
  EXPECT_EQ(screen.grid().at(25, 1), (Cell{' ', 0x0A})) << "row 25 untouched";
}

TEST_P(ScreenWriterTest, NewLineOnRow24ScrollsInCurrentAttribute) {
  for (int r = 1; r <= 24; ++r) {
    screen.write_text(std::to_string(r));
    if (r < 24) screen.new_line();
  }
  screen.new_line();
  EXPECT_EQ(screen.cursor(), at(24, 1));
  EXPECT_EQ(row_text(screen.grid(), 1).substr(0, 2), "2 ");
  EXPECT_EQ(row_text(screen.grid(), 23).substr(0, 2), "24");
  EXPECT_EQ(row_text(screen.grid(), 24), blank_row());
  EXPECT_EQ(screen.grid().at(24, width()).attribute, 0x0A);
}

TEST_P(ScreenWriterTest, ControlCodesMoveTheCursor) {
  const int w = width();
  struct Case {
    const char* name;
    CursorState from;
    char code;
    CursorState to;
  };
  const Case cases[] = {
      {"left at home", at(1, 1), 29, at(1, 1)},
      {"left from column 1", at(5, 1), 29, at(4, w)},
      {"left", at(5, 7), 29, at(5, 6)},
      {"right", at(5, 7), 28, at(5, 8)},
      {"right from last column", at(5, w), 28, at(6, 1)},
      {"right at row 24 last column", at(24, w), 28, at(24, w)},
      {"up", at(5, 7), 30, at(4, 7)},
      {"up on row 1", at(1, 7), 30, at(1, 7)},
      {"down", at(5, 7), 31, at(6, 7)},
      {"down on row 24", at(24, 7), 31, at(24, 7)},
      {"home", at(9, 9), 11, at(1, 1)},
      {"line feed", at(9, 9), 10, at(10, 1)},
      {"carriage return", at(9, 9), 13, at(10, 1)},
      {"tab", at(3, 1), 9, at(3, 9)},
      {"tab from a stop", at(3, 9), 9, at(3, 17)},
      {"tab from column 8", at(3, 8), 9, at(3, 9)},
      {"tab at the end wraps", at(3, w - 2), 9, at(4, 1)},
      {"bell", at(3, 4), 7, at(3, 4)},
  };
  for (const Case& c : cases) {
    screen.clear_screen();
    move_to_row(c.from.row);
    screen.write_text(std::string(c.from.column - 1, '.'));
    ASSERT_EQ(screen.cursor(), c.from) << c.name;
    screen.write_text(std::string(1, c.code));
    EXPECT_EQ(screen.cursor(), c.to) << c.name;
  }
}

TEST_P(ScreenWriterTest, HomeErasesNothingAndFormFeedClears) {
  screen.write_text("keep\x0B");
  EXPECT_EQ(row_text(screen.grid(), 1).substr(0, 4), "keep");
  screen.write_text("\x0C");
  EXPECT_EQ(row_text(screen.grid(), 1), blank_row());
  EXPECT_EQ(screen.cursor(), at(1, 1));
}

TEST_P(ScreenWriterTest, TabWritesBlanksInCurrentAttribute) {
  screen.write_text("ab");
  screen.set_colour(15, 4, std::nullopt);
  screen.write_text("\t");
  for (int c = 3; c <= 8; ++c) EXPECT_EQ(screen.grid().at(1, c), (Cell{' ', 0x4F})) << c;
}

TEST_P(ScreenWriterTest, BellRingsWithoutStoringAnything) {
  screen.write_text("\a");
  EXPECT_EQ(display.bells, 1);
  EXPECT_EQ(screen.grid().at(1, 1).character, ' ');
}

TEST_P(ScreenWriterTest, EveryOtherByteIsStoredAsAGlyph) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    const bool control = b == 7 || (b >= 9 && b <= 13) || (b >= 28 && b <= 31);
    if (!control) bytes.push_back(static_cast<char>(b));
  }
  screen.write_text(bytes);
  int index = 0;
  for (const char b : bytes) {
    const int row = 1 + index / width();
    const int column = 1 + index % width();
    ASSERT_EQ(screen.grid().at(row, column).character, cp437_glyph(static_cast<std::uint8_t>(b))) << index;
    ++index;
  }
}

TEST_P(ScreenWriterTest, BackspaceCodeIsAGlyphNotAMove) {
  screen.write_text("ab\x08");
  EXPECT_EQ(screen.grid().at(1, 3).character, U'\u25D8');
  EXPECT_EQ(screen.cursor(), at(1, 4));
}

// A typed character is stored, never obeyed: nothing in it is a control
// code, and one no terminal draws alike takes one cell.
TEST_P(ScreenWriterTest, TypedCharactersAreStoredNotObeyed) {
  move_to_row(24);
  screen.write_text(std::string(width() - 2, 'x'));
  for (const char32_t typed : {U'\u20AC', U'\u001D', U'\uE000'}) EXPECT_EQ(screen.write_character(typed), 1);
  EXPECT_EQ(screen.grid().at(23, width() - 1).character, U'\u20AC');
  EXPECT_EQ(screen.grid().at(23, width()).character, U'\u001D') << "the window scrolled once";
  EXPECT_EQ(screen.grid().at(24, 1).character, U'\uE000');
  EXPECT_EQ(screen.grid().at(24, 1).attribute, 0x0A);
  EXPECT_EQ(screen.cursor(), at(24, 2));
}

// A wide character in every column: its cell and the next, the cursor two
// on; in the last column that cell is left blank and it takes the next
// row's first two, as terminals do.
TEST_P(ScreenWriterTest, AWideCharacterTakesTwoCellsInEveryColumn) {
  for (int column = 1; column <= width(); ++column) {
    screen.clear_screen();
    move_to_row(5);
    screen.write_text(std::string(static_cast<std::size_t>(column - 1), '-'));
    const int cells = screen.write_character(U'\u4E2D');
    const bool last = column == width();
    const int row = last ? 6 : 5;
    const int first = last ? 1 : column;
    EXPECT_EQ(cells, last ? 3 : 2) << column;
    EXPECT_EQ(screen.grid().at(row, first), Cell(U'\u4E2D', screen.attribute())) << column;
    EXPECT_EQ(screen.grid().at(row, first + 1), Cell(wide_continuation, screen.attribute())) << column;
    if (last) {
      EXPECT_EQ(screen.grid().at(5, width()).character, U' ');
    }
    const CursorState after = first + 2 > width() ? at(row + 1, 1) : at(row, first + 2);
    EXPECT_EQ(screen.cursor(), after) << column;
  }
}

TEST_P(ScreenWriterTest, AWideCharacterAtTheWindowsLastColumnScrollsIt) {
  move_to_row(24);
  screen.write_text(std::string(width() - 1, 'x'));
  EXPECT_EQ(screen.write_character(U'\U0001F600'), 3);
  EXPECT_EQ(screen.grid().at(23, width() - 1).character, U'x') << "the window scrolled once";
  EXPECT_EQ(screen.grid().at(23, width()).character, U' ');
  EXPECT_EQ(screen.grid().at(24, 1).character, U'\U0001F600');
  EXPECT_EQ(screen.grid().at(24, 2).character, wide_continuation);
  EXPECT_EQ(screen.cursor(), at(24, 3));
}

// A mark joins the character before the cursor, whichever cell that is;
// the cursor stays. Taking one off leaves the others.
TEST_P(ScreenWriterTest, MarksJoinTheCellBeforeTheCursor) {
  struct Case {
    const char* what;
    int column;  // where the letter goes on row 3
    char32_t letter;
    int mark_row;
    int mark_column;
  };
  const Case cases[] = {
      {"a letter", 5, U'e', 3, 5},
      {"a wide character", 5, U'\u4E2D', 3, 5},
      {"the last column, the cursor on the next row", width(), U'e', 3, width()},
      {"a wide one in the last two", width() - 1, U'\u65E5', 3, width() - 1},
  };
  for (const Case& c : cases) {
    screen.clear_screen();
    move_to_row(3);
    screen.write_text(std::string(static_cast<std::size_t>(c.column - 1), ' '));
    screen.write_character(c.letter);
    const CursorState cursor = screen.cursor();
    EXPECT_EQ(screen.write_character(U'\u0302'), 0) << c.what;
    EXPECT_EQ(screen.write_character(U'\u0301'), 0) << c.what;
    EXPECT_EQ(screen.cursor(), cursor) << c.what;
    EXPECT_EQ(screen.grid().at(c.mark_row, c.mark_column), Cell(c.letter, screen.attribute(), U"\u0302\u0301"))
        << c.what;
    screen.erase_mark();
    EXPECT_EQ(screen.grid().at(c.mark_row, c.mark_column).marks, U"\u0302") << c.what;
  }
}

// A mark with no character before it (the top-left corner) takes a cell,
// where a display shows the stand-in.
TEST_P(ScreenWriterTest, AMarkWithNothingBeforeItTakesACell) {
  EXPECT_EQ(screen.write_character(U'\u0301'), 1);
  EXPECT_EQ(screen.grid().at(1, 1).character, U'\u0301');
  EXPECT_EQ(screen.cursor(), at(1, 2));
}

// Writing over either half of a wide character blanks the other half.
TEST_P(ScreenWriterTest, WritingOverHalfAWideCharacterBlanksTheOtherHalf) {
  struct Case {
    const char* what;
    std::string moves;  // from just after the wide character in columns 3-4
    char32_t written;
    std::u32string row;
  };
  const Case cases[] = {
      {"the first half", "\x1D\x1D", U'y', U"  y x"},
      {"the second half", "\x1D", U'y', U"   yx"},
      {"a wide one over the second half", "\x1D", U'\u6587', U"   \u6587"},
  };
  for (const Case& c : cases) {
    screen.clear_screen();
    screen.write_text("  ");
    screen.write_character(U'\u4E2D');
    screen.write_text("x");
    screen.write_text("\x1D" + c.moves);
    screen.write_character(c.written);
    std::u32string row;
    for (int column = 1; column <= 5; ++column) {
      const char32_t shown = screen.grid().at(1, column).character;
      if (shown != wide_continuation) row += shown;
    }
    EXPECT_EQ(row.substr(0, c.row.size()), c.row) << c.what;
  }
}

TEST_P(ScreenWriterTest, EraseAfterFillingLastColumn) {
  for (const int row : {5, 24}) {
    screen.clear_screen();
    move_to_row(row);
    screen.write_text(std::string(width(), 'e'));
    const int filled = row == 24 ? 23 : row;  // row 24 has scrolled up already
    screen.write_text("\x1D \x1D");
    EXPECT_EQ(screen.cursor(), at(filled, width())) << row;
    EXPECT_EQ(screen.grid().at(filled, width()), (Cell{' ', 0x0A})) << row;
    EXPECT_EQ(screen.grid().at(filled, width() - 1).character, 'e') << row;
    EXPECT_EQ(row_text(screen.grid(), filled + 1), blank_row()) << "no extra scroll, row " << row;
  }
}

TEST_P(ScreenWriterTest, ShowAndRestoreCursor) {
  EXPECT_FALSE(screen.cursor().visible);
  const auto shape = screen.show_cursor();
  EXPECT_TRUE(screen.cursor().visible);
  EXPECT_NE(shape & ScreenWriter::hidden_bit, 0);
  screen.write_text("abc");
  screen.flush();
  EXPECT_EQ(display.cursor, (CursorState{1, 4, true}));
  screen.restore_cursor(shape);
  EXPECT_FALSE(screen.cursor().visible);
}

TEST_P(ScreenWriterTest, RestoreShowsCursorAtWritersPosition) {
  screen.write_text("end");
  screen.restore();
  EXPECT_EQ(display.cursor, (CursorState{1, 4, true}));
  EXPECT_EQ(row_text(display.shown, 1).substr(0, 3), "end");
}

TEST(ScreenWriterColour, SetColourComputesAttribute) {
  struct Case {
    std::uint8_t before;
    std::optional<int> foreground, background;
    std::uint8_t after;
  };
  const Case cases[] = {
      {0x07, 10, 0, 0x0A},
      {0x07, 10, std::nullopt, 0x0A},
      {0x1F, 16, std::nullopt, 0x90},
      {0x8F, 31, std::nullopt, 0x8F},
      {0x8F, 3, std::nullopt, 0x03},
      {0x07, std::nullopt, 9, 0x17},
      {0x87, std::nullopt, 15, 0xF7},
      {0x07, 0, 7, 0x70},
  };
  for (const Case& c : cases) {
    RecordingDisplay display;
    ScreenWriter screen(display);
    screen.set_attribute(c.before);
    screen.set_colour(c.foreground, c.background, std::nullopt);
    EXPECT_EQ(screen.attribute(), c.after) << int(c.before);
  }
}

TEST(ScreenWriterColour, OutOfRangeRaisesErrorFiveKeepingWhatWasApplied) {
  struct Case {
    std::optional<int> foreground, background, border;
    std::uint8_t attribute_after;
  };
  const Case cases[] = {
      {32, std::nullopt, std::nullopt, 0x07},
      {-1, std::nullopt, std::nullopt, 0x07},
      {10, 16, std::nullopt, 0x0A},
      {std::nullopt, std::nullopt, 16, 0x07},
  };
  for (const Case& c : cases) {
    RecordingDisplay display;
    ScreenWriter screen(display);
    screen.initialise();
    try {
      screen.set_colour(c.foreground, c.background, c.border);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& failure) {
      EXPECT_EQ(failure.error_number, 5);
    }
    EXPECT_EQ(screen.attribute(), c.attribute_after);
  }
}

TEST(ScreenWriterColour, BorderIsRememberedAndChangesNoCell) {
  RecordingDisplay display;
  ScreenWriter screen(display);
  screen.initialise();
  const Grid before = screen.grid();
  screen.set_colour(std::nullopt, std::nullopt, 4);
  EXPECT_EQ(screen.border(), 4);
  EXPECT_EQ(screen.grid(), before);
  EXPECT_EQ(screen.attribute(), 0x07);
}

}  // namespace
}  // namespace linkweft
