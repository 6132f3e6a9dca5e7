#pragma once
// Row 25 as it stood, for checking that nothing but clearing touches it.

#include <vector>

#include "console/grid.h"

namespace linkweft::fuzz {

class BottomRow {
 public:
  explicit BottomRow(const Grid& grid) { take(grid); }

  void take(const Grid& grid) {
    cells_.clear();
    for (int c = 1; c <= grid.width(); ++c) cells_.push_back(grid.at(Grid::rows, c));
  }

  bool unchanged_in(const Grid& grid) const {
    if (grid.width() != static_cast<int>(cells_.size())) return false;
    for (int c = 1; c <= grid.width(); ++c)
      if (!(grid.at(Grid::rows, c) == cells_[c - 1])) return false;
    return true;
  }

 private:
  std::vector<Cell> cells_;
};

}  // namespace linkweft::fuzz
