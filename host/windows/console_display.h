#pragma once
// The Display on the Windows console: the grid written into the screen
// buffer by difference, one write per flush, and a long copy's progress in
// the console's title, outside the grid.

#include <cstdint>
#include <optional>

#include "console/display.h"
#include "console/grid.h"
#include "host/windows/cell_painter.h"
#include "host/windows/console_device.h"
#include "join/copy_progress.h"

namespace linkweft {

class ConsoleDisplay : public Display, public ProgressDisplay {
 public:
  // `device` must outlive the display.
  explicit ConsoleDisplay(ConsoleDevice& device);

  // The window's width when the program started.
  int columns() const override { return device_.start_columns(); }

  // Writes what changed (everything after a resize) and places or hides the
  // cursor; a bell rung since the last present sounds.
  void present(const Grid& grid, const CursorState& cursor) override;
  void ring_bell() override { bell_pending_ = true; }

  // The title tells the progress; end_progress gives the title back.
  bool show_progress(const Progress& progress) override;
  void end_progress() override;

  // Gives the console back, the last screen kept and the cursor at the
  // writer's position as last presented.
  void finish();

 private:
  ConsoleDevice& device_;
  CellPainter painter_;
  std::optional<CursorState> cursor_shown_;
  CursorState cursor_;
  bool bell_pending_ = false;
};

}  // namespace linkweft
