#pragma once
// Turns the cell grid into console cells, by difference: each call gives
// the smallest rectangle that holds every cell changed since the last one,
// for a single write. Each cell's character goes in UTF-16, whatever the
// console's code page: a wide character over two cells as the console's own,
// a letter with marks as the one character they compose to, the stand-in
// for one no terminal draws alike or beyond U+FFFF; the PC attribute byte
// is the console's own (the blink bit is the console's bright background).

#include <windows.h>

#include <optional>
#include <vector>

#include "console/grid.h"

namespace linkweft {

// A rectangle of cells in grid coordinates, rows and columns from 0, and
// the cells for it, row by row.
struct CellPatch {
  int top = 0;
  int left = 0;
  int rows = 0;
  int columns = 0;
  std::vector<CHAR_INFO> cells;
};

// The console cell that shows `cell`, which follows `before` on its row.
CHAR_INFO console_cell(const Cell& cell, const Cell& before = Cell{});

class CellPainter {
 public:
  // The cells of `grid` that differ from what the last patch left painted
  // (everything at first, after forget() or when the width changes), as one
  // rectangle; nothing when no cell changed.
  std::optional<CellPatch> changes(const Grid& grid);

  // The console no longer shows what was painted: the next patch is whole.
  void forget() { painted_.reset(); }

 private:
  std::optional<Grid> painted_;
};

}  // namespace linkweft
