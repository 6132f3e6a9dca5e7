#include "host/windows/cell_painter.h"

#include <gtest/gtest.h>

#include <string>

namespace linkweft {
namespace {

Grid blank_grid(int width = 80) { return Grid(width); }

// A cell's character in one console cell: itself where terminals draw it
// and it fits one UTF-16 unit, else the stand-in; the attribute as it is.
TEST(ConsoleCell, ShowsItsCharacterInOneCellInTheSameAttribute) {
  struct GlyphCase {
    char32_t character;
    std::uint8_t attribute;
    wchar_t shown;
  };
  constexpr GlyphCase glyph_table[] = {
      {U'A', 0x0A, L'A'},           {U' ', 0x07, L' '},           {U'\u263A', 0x1F, L'\u263A'},
      {U'\u25D8', 0x07, L'\u25D8'}, {U'\u2302', 0x07, L'\u2302'}, {U'\u00C7', 0x0A, L'\u00C7'},
      {U'\u2591', 0x4E, L'\u2591'}, {U'\u2588', 0x8A, L'\u2588'}, {U'\u25A0', 0xFF, L'\u25A0'},
      {U'\u20AC', 0x0A, L'\u20AC'}, {U'\u03BB', 0x0A, L'\u03BB'}, {U'\u0416', 0x0A, L'\u0416'},
      {U'\u0301', 0x0A, L'\u25A0'}, {U'\uE000', 0x0A, L'\u25A0'}, {U'\U0001D400', 0x07, L'\u25A0'},
  };
  for (const GlyphCase& row : glyph_table) {
    const CHAR_INFO cell = console_cell(Cell{row.character, row.attribute});
    EXPECT_EQ(cell.Char.UnicodeChar, row.shown) << static_cast<int>(row.character);
    EXPECT_EQ(cell.Attributes, row.attribute) << "attribute for " << static_cast<int>(row.character);
  }
}

// A wide character over two console cells, its halves marked as the console
// marks its own; one beyond U+FFFF, which no console cell holds, as the
// stand-in and a blank.
TEST(ConsoleCell, AWideCharacterTakesTwoCellsMarkedAsItsHalves) {
  struct WideCase {
    char32_t character;
    wchar_t first;
    WORD first_half;
    wchar_t second;
    WORD second_half;
  };
  constexpr WideCase wide_table[] = {
      {U'\u4E2D', L'\u4E2D', COMMON_LVB_LEADING_BYTE, L'\u4E2D', COMMON_LVB_TRAILING_BYTE},
      {U'\uAC00', L'\uAC00', COMMON_LVB_LEADING_BYTE, L'\uAC00', COMMON_LVB_TRAILING_BYTE},
      {U'\U0001F600', L'\u25A0', 0, L' ', 0},
  };
  for (const WideCase& row : wide_table) {
    const Cell first{row.character, 0x0A};
    const CHAR_INFO shown_first = console_cell(first);
    const CHAR_INFO shown_second = console_cell(Cell{wide_continuation, 0x0A}, first);
    EXPECT_EQ(shown_first.Char.UnicodeChar, row.first) << static_cast<int>(row.character);
    EXPECT_EQ(shown_first.Attributes, 0x0A | row.first_half) << static_cast<int>(row.character);
    EXPECT_EQ(shown_second.Char.UnicodeChar, row.second) << static_cast<int>(row.character);
    EXPECT_EQ(shown_second.Attributes, 0x0A | row.second_half) << static_cast<int>(row.character);
  }
}

// A letter and its marks as the one character they compose to; where there
// is none, the letter alone.
TEST(ConsoleCell, ALetterWithMarksShowsAsTheCharacterTheyCompose) {
  struct MarkCase {
    char32_t letter;
    std::u32string marks;
    wchar_t shown;
  };
  const MarkCase mark_table[] = {
      {U'e', U"\u0301", L'\u00E9'},
      {U'A', U"\u030A", L'\u00C5'},
      {U'o', U"\u0302\u0301", L'\u1ED1'},
      {U'q', U"\u0301", L'q'},
  };
  for (const MarkCase& row : mark_table) {
    EXPECT_EQ(console_cell(Cell{row.letter, 0x07, row.marks}).Char.UnicodeChar, row.shown)
        << static_cast<int>(row.letter);
  }
}

// A change to either half of a wide character paints both.
TEST(CellPainter, AChangedHalfOfAWideCharacterPaintsBoth) {
  CellPainter painter;
  Grid grid = blank_grid();
  grid.at(4, 10) = Cell{U'\u4E2D', 0x07};
  grid.at(4, 11) = Cell{wide_continuation, 0x07};
  ASSERT_TRUE(painter.changes(grid));
  grid.at(4, 10) = Cell{U' ', 0x07};
  grid.at(4, 11) = Cell{U'x', 0x07};
  const auto patch = painter.changes(grid);
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->left, 9);
  EXPECT_EQ(patch->columns, 2);
  grid.at(4, 11) = Cell{U'\u6587', 0x07};
  grid.at(4, 12) = Cell{wide_continuation, 0x07};
  ASSERT_TRUE(painter.changes(grid));
  grid.at(4, 12) = Cell{U'y', 0x07};
  const auto second_half = painter.changes(grid);
  ASSERT_TRUE(second_half);
  EXPECT_EQ(second_half->left, 10) << "the first half too";
  EXPECT_EQ(second_half->columns, 2);
}

TEST(CellPainter, FirstPatchIsTheWholeGrid) {
  CellPainter painter;
  Grid grid = blank_grid(40);
  grid.at(25, 40) = Cell{'z', 0x0A};
  const auto patch = painter.changes(grid);
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->top, 0);
  EXPECT_EQ(patch->left, 0);
  EXPECT_EQ(patch->rows, 25);
  EXPECT_EQ(patch->columns, 40);
  ASSERT_EQ(patch->cells.size(), 25u * 40u);
  EXPECT_EQ(patch->cells.back().Char.UnicodeChar, L'z');
  EXPECT_EQ(patch->cells.back().Attributes, 0x0A);
  EXPECT_EQ(patch->cells.front().Char.UnicodeChar, L' ');
}

TEST(CellPainter, NothingChangedGivesNoPatch) {
  CellPainter painter;
  const Grid grid = blank_grid();
  ASSERT_TRUE(painter.changes(grid));
  EXPECT_FALSE(painter.changes(grid));
}

TEST(CellPainter, PatchIsTheSmallestRectangleHoldingEveryChange) {
  struct ChangeCase {
    const char* what;
    std::vector<std::pair<int, int>> cells;  // row, column from 1
    int top, left, rows, columns;
  };
  const ChangeCase change_table[] = {
      {"one cell", {{14, 43}}, 13, 42, 1, 1},
      {"top left corner", {{1, 1}}, 0, 0, 1, 1},
      {"bottom right corner", {{25, 80}}, 24, 79, 1, 1},
      {"a row's span", {{8, 3}, {8, 70}}, 7, 2, 1, 68},
      {"two corners", {{2, 79}, {20, 4}}, 1, 3, 19, 76},
      {"a column", {{5, 10}, {9, 10}, {7, 10}}, 4, 9, 5, 1},
  };
  for (const ChangeCase& change : change_table) {
    SCOPED_TRACE(change.what);
    CellPainter painter;
    Grid grid = blank_grid();
    ASSERT_TRUE(painter.changes(grid));
    for (const auto& [row, column] : change.cells) grid.at(row, column) = Cell{'#', 0x0A};
    const auto patch = painter.changes(grid);
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->top, change.top);
    EXPECT_EQ(patch->left, change.left);
    EXPECT_EQ(patch->rows, change.rows);
    EXPECT_EQ(patch->columns, change.columns);
    ASSERT_EQ(patch->cells.size(), static_cast<std::size_t>(change.rows * change.columns));
    // Each cell of the patch is the grid's cell at its place.
    for (int r = 0; r < patch->rows; ++r) {
      for (int c = 0; c < patch->columns; ++c) {
        const Cell& cell = grid.at(patch->top + r + 1, patch->left + c + 1);
        const CHAR_INFO& shown = patch->cells[static_cast<std::size_t>(r * patch->columns + c)];
        EXPECT_EQ(shown.Char.UnicodeChar, static_cast<wchar_t>(cell.character));
        EXPECT_EQ(shown.Attributes, cell.attribute);
      }
    }
  }
}

TEST(CellPainter, AttributeChangeAloneIsPainted) {
  CellPainter painter;
  Grid grid = blank_grid();
  ASSERT_TRUE(painter.changes(grid));
  grid.at(3, 3).attribute = 0x0A;
  const auto patch = painter.changes(grid);
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->cells.size(), 1u);
  EXPECT_EQ(patch->cells[0].Attributes, 0x0A);
}

TEST(CellPainter, ComparesWithWhatWasLastPainted) {
  CellPainter painter;
  Grid grid = blank_grid();
  ASSERT_TRUE(painter.changes(grid));
  grid.at(1, 1) = Cell{'a', 0x0A};
  ASSERT_TRUE(painter.changes(grid));
  grid.at(2, 2) = Cell{'b', 0x0A};
  const auto patch = painter.changes(grid);
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->top, 1);
  EXPECT_EQ(patch->left, 1);
  EXPECT_EQ(patch->cells.size(), 1u);
}

TEST(CellPainter, ForgetOrANewWidthPaintsEverything) {
  CellPainter painter;
  ASSERT_TRUE(painter.changes(blank_grid()));
  painter.forget();
  const auto after_forget = painter.changes(blank_grid());
  ASSERT_TRUE(after_forget);
  EXPECT_EQ(after_forget->cells.size(), 25u * 80u);
  const auto narrower = painter.changes(blank_grid(40));
  ASSERT_TRUE(narrower);
  EXPECT_EQ(narrower->cells.size(), 25u * 40u);
}

}  // namespace
}  // namespace linkweft
