#pragma once
// The seam between the screen writer and whatever shows its grid. The grid is
// the truth; a display only presents it.

#include <cstdint>

#include "console/grid.h"

namespace linkweft {

// One act of the writer on its cursor, for a display that follows the
// writing as a teletype prints it rather than showing the grid.
enum class Stroke {
  character,  // a character stored at the cursor, which went on one column
              // or two (a wide one), or past the last one to the next row
  mark,       // a combining mark joined to the cell before the cursor, which
              // stayed
  unmark,     // the last mark of the cell before the cursor taken off
  new_line,   // the cursor went to column 1 of the next row
  back,       // cursor left: one column back, from column 1 to the last
              // column of the row above, or nowhere in the top-left corner
  jump,       // anywhere else: the screen cleared, the cursor homed, moved
              // up, down or right
};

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

  // Told of every stroke as it happens: `character` is the one stored (0 for
  // other strokes), `grid` and `cursor` are as the stroke left them. A
  // display that shows the grid has no use for it.
  virtual void follow(Stroke /*stroke*/, char32_t /*character*/, const Grid& /*grid*/, const CursorState& /*cursor*/) {}
};

}  // namespace linkweft
