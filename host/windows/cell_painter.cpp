#include "host/windows/cell_painter.h"

#include <algorithm>
#include <limits>

#include "host/shared/cell_glyph.h"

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

Bounds changed_cells(const Grid& grid, const Grid& painted) {
  Bounds bounds;
  for (int row = 1; row <= Grid::rows; ++row) {
    for (int column = 1; column <= grid.width(); ++column) {
      if (grid.at(row, column) != painted.at(row, column)) bounds.add(row - 1, column - 1);
    }
  }
  return bounds;
}

Bounds all_cells(const Grid& grid) {
  Bounds bounds;
  bounds.add(0, 0);
  bounds.add(Grid::rows - 1, grid.width() - 1);
  return bounds;
}

}  // namespace

CHAR_INFO console_cell(const Cell& cell) {
  CHAR_INFO shown{};
  // One console cell holds one UTF-16 unit: nothing beyond U+FFFF fits.
  shown.Char.UnicodeChar = static_cast<WCHAR>(glyph_in_one_cell(cell.character));
  shown.Attributes = cell.attribute;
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
      patch.cells.push_back(console_cell(grid.at(row + 1, column + 1)));
  }
  painted_ = grid;
  return patch;
}

}  // namespace linkweft
