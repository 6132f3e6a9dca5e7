#include "host/windows/cell_painter.h"

#include <gtest/gtest.h>

namespace linkweft {
namespace {

Grid blank_grid(int width = 80) { return Grid(width); }

TEST(ConsoleCell, ShowsThePcGlyphInTheSameAttribute) {
  struct GlyphCase {
    std::uint8_t character;
    std::uint8_t attribute;
    wchar_t glyph;
  };
  constexpr GlyphCase glyph_table[] = {
      {'A', 0x0A, L'A'},       {' ', 0x07, L' '},       {0x00, 0x07, L' '},      {0x01, 0x1F, L'\u263A'},
      {0x08, 0x07, L'\u25D8'}, {0x0D, 0x07, L'\u266A'}, {0x1B, 0x70, L'\u2190'}, {0x7F, 0x07, L'\u2302'},
      {0x80, 0x0A, L'\u00C7'}, {0xB0, 0x4E, L'\u2591'}, {0xC9, 0x07, L'\u2554'}, {0xDB, 0x8A, L'\u2588'},
      {0xE1, 0x07, L'\u00DF'}, {0xFE, 0xFF, L'\u25A0'}, {0xFF, 0x07, L'\u00A0'},
  };
  for (const GlyphCase& row : glyph_table) {
    const CHAR_INFO cell = console_cell(Cell{row.character, row.attribute});
    EXPECT_EQ(cell.Char.UnicodeChar, row.glyph) << static_cast<int>(row.character);
    EXPECT_EQ(cell.Attributes, row.attribute) << "attribute for " << static_cast<int>(row.character);
  }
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
