#pragma once
// The seam between the screen writer and whatever shows its grid. The grid is
// the truth; a display only presents it.

#include <cstdint>

#include "console/grid.h"

namespace linkweft {

class Display {
 public:
  virtual ~Display() = default;

  // Columns available when the program starts; fewer than 80 selects the
  // 40-column screen.
  virtual int columns() const = 0;

  // Makes what is presented match `grid` and `cursor`. Called before every
  // wait for a key and at the end; only then need the display change.
  virtual void present(const Grid& grid, const CursorState& cursor) = 0;

  // Rings the bell with the next present.
  virtual void ring_bell() = 0;

  // A long copy in progress: `copied` of `total` bytes of the current source.
  // Outside the grid; `end_progress` removes it again.
  virtual void show_progress(std::uint64_t copied, std::uint64_t total) = 0;
  virtual void end_progress() = 0;
};

}  // namespace linkweft
