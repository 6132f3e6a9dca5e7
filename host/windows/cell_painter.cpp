#include "host/windows/cell_painter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "console/character_width.h"

namespace linkweft {

namespace {

// Grows to hold each cell added, rows and columns from 0.
struct Bounds {
  int top = std::numeric_limits<int>::max();
  int left = std::numeric_limits<int>::max();
  int bottom = -1;
  int right = -1;

  void add(int row, int column) {
    top = std::min(top, row);
    bottom = std::max(bottom, row);
    left = std::min(left, column);
    right = std::max(right, column);
  }
  bool empty() const { return bottom < 0; }
};

// A changed half of a wide character takes the other half with it.
Bounds changed_cells(const Grid& grid, const Grid& painted) {
  Bounds bounds;
  for (int row = 1; row <= Grid::rows; ++row) {
    for (int column = 1; column <= grid.width(); ++column) {
      if (grid.at(row, column) == painted.at(row, column)) continue;
      bounds.add(row - 1, column - 1);
      for (const Grid* g : {&grid, &painted}) {
        if (g->at(row, column).character == wide_continuation && column > 1) bounds.add(row - 1, column - 2);
        if (is_wide(g->at(row, column).character) && column < grid.width()) bounds.add(row - 1, column);
      }
    }
  }
  return bounds;
}

// The letter and its marks as one UTF-16 unit where Unicode composes them
// so (e and U+0301 as U+00E9): a console cell holds no more. Otherwise the
// letter alone.
WCHAR composed(const Cell& cell) {
  const auto letter = static_cast<WCHAR>(cell.character);
  std::wstring text(1, letter);
  for (const char32_t mark : cell.marks) {
    if (mark > 0xFFFF) return letter;
    text += static_cast<WCHAR>(mark);
  }
  std::array<WCHAR, 8> result{};
  const int length = NormalizeString(NormalizationC, text.data(), static_cast<int>(text.size()), result.data(),
                                     static_cast<int>(result.size()));
  return length == 1 ? result[0] : letter;
}

Bounds all_cells(const Grid& grid) {
  Bounds bounds;
  bounds.add(0, 0);
  bounds.add(Grid::rows - 1, grid.width() - 1);
  return bounds;
}

}  // namespace

CHAR_INFO console_cell(const Cell& cell, const Cell& before) {
  CHAR_INFO shown{};
  shown.Attributes = cell.attribute;
  // One console cell holds one UTF-16 unit: nothing beyond U+FFFF fits. A
  // wide character fills two cells, marked as its first and second halves,
  // as the console keeps its own.
  const Cell& character = cell.character == wide_continuation ? before : cell;
  if (character.character > 0xFFFF) {
    shown.Char.UnicodeChar = cell.character == wide_continuation ? L' ' : static_cast<WCHAR>(stand_in_glyph);
    return shown;
  }
  if (cell.character == wide_continuation) {
    shown.Char.UnicodeChar = static_cast<WCHAR>(before.character);
    shown.Attributes |= COMMON_LVB_TRAILING_BYTE;
    return shown;
  }
  shown.Char.UnicodeChar = static_cast<WCHAR>(drawn_glyph(cell.character));
  if (!cell.marks.empty() && shown.Char.UnicodeChar == cell.character) shown.Char.UnicodeChar = composed(cell);
  if (is_wide(cell.character)) shown.Attributes |= COMMON_LVB_LEADING_BYTE;
  return shown;
}

std::optional<CellPatch> CellPainter::changes(const Grid& grid) {
  const bool whole = !painted_ || painted_->width() != grid.width();
  const Bounds bounds = whole ? all_cells(grid) : changed_cells(grid, *painted_);
  if (bounds.empty()) return std::nullopt;
  CellPatch patch{bounds.top, bounds.left, bounds.bottom - bounds.top + 1, bounds.right - bounds.left + 1, {}};
  patch.cells.reserve(static_cast<std::size_t>(patch.rows * patch.columns));
  for (int row = bounds.top; row <= bounds.bottom; ++row) {
    for (int column = bounds.left; column <= bounds.right; ++column)
      patch.cells.push_back(console_cell(grid.at(row + 1, column + 1), grid.at(row + 1, std::max(column, 1))));
  }
  painted_ = grid;
  return patch;
}

}  // namespace linkweft
