#pragma once
// The screen's cell memory: 25 rows of `width` cells, each one character and
// a PC text attribute byte (foreground bits 0-3, background bits 4-6, blink
// bit 7). Rows and columns count from 1. A cell holds the Unicode character
// it shows: the PC glyph of a byte the writer stored, or a typed character
// as it was typed, with the combining marks typed after it; a character two
// cells wide fills its cell and marks the next as its continuation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace linkweft {

// The character of the cell after one two cells wide: no character's code.
inline constexpr char32_t wide_continuation = 0x110000;

struct Cell {
  Cell() = default;
  Cell(char32_t shown, std::uint8_t colours, std::u32string marks_on_it = {})
      : character(shown), attribute(colours), marks(std::move(marks_on_it)) {}

  char32_t character = U' ';
  std::uint8_t attribute = 0x07;
  // The combining marks drawn on `character`, in the order typed.
  std::u32string marks;
  bool operator==(const Cell&) const = default;
};

class Grid {
 public:
  static constexpr int rows = 25;

  explicit Grid(int width) : width_(width), cells_(rows * width) {}

  int width() const { return width_; }
  Cell& at(int row, int column) { return cells_[index(row, column)]; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  // The cell before (row, column) in reading order: the first of a wide
  // pair, the last of the row above from column 1; nothing in the top-left
  // corner.
  const Cell* cell_before(int row, int column) const {
    if (--column < 1) {
      if (--row < 1) return nullptr;
      column = width_;
    }
    if (at(row, column).character == wide_continuation && column > 1) --column;
    return &at(row, column);
  }
  Cell* cell_before(int row, int column) { return const_cast<Cell*>(std::as_const(*this).cell_before(row, column)); }
  bool operator==(const Grid&) const = default;

  // Moves rows 2 to `last_row` up a row, whole rows at a time, and fills
  // `last_row` with `fill`.
  void scroll_up(int last_row, const Cell& fill) {
    const auto width = static_cast<std::ptrdiff_t>(width_);
    const auto end = cells_.begin() + static_cast<std::ptrdiff_t>(last_row) * width;
    std::move(cells_.begin() + width, end, cells_.begin());
    std::fill(end - width, end, fill);
  }

 private:
  std::size_t index(int row, int column) const { return static_cast<std::size_t>((row - 1) * width_ + (column - 1)); }

  int width_;
  std::vector<Cell> cells_;
};

// Where the writer's cursor stands and whether the hardware cursor shows.
struct CursorState {
  int row = 1;
  int column = 1;
  bool visible = false;
  bool operator==(const CursorState&) const = default;
};

}  // namespace linkweft
