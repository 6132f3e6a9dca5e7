#pragma once
// The Display on a real terminal: the grid drawn through the presenter and
// written to the terminal device, one write per flush. Nothing is drawn while
// the process is in the background: it waits for the foreground, as a job
// that wants its terminal does.

#include <cstdint>

#include "console/display.h"
#include "console/grid.h"
#include "host/posix/terminal_device.h"
#include "host/posix/terminal_presenter.h"
#include "join/copy_progress.h"

namespace linkweft {

class TerminalDisplay : public Display, public ProgressDisplay {
 public:
  // The first present pushes what the terminal shows into its scrollback;
  // `device` must outlive the display.
  TerminalDisplay(TerminalDevice& device, ColorMode mode) : TerminalDisplay(device, mode, device.size()) {}

  // The terminal's width when the program started.
  int columns() const override { return start_columns_; }

  // Draws what changed; everything after a resize or a return from a stop.
  // Waits for the foreground first.
  void present(const Grid& grid, const CursorState& cursor) override;
  void ring_bell() override { presenter_.ring_bell(); }
  void follow(Stroke stroke, char32_t /*character*/, const Grid& /*grid*/, const CursorState& cursor) override {
    presenter_.follow(stroke, cursor);
  }

  // The progress line (or title); not shown while in the background, where
  // the copy goes on. Removed again, the grid's bottom line redrawn, at the
  // end. A stop while it shows takes it away first (the device's stop
  // preamble).
  bool show_progress(const Progress& progress) override;
  void end_progress() override;

  // The final frame: default colours, the cursor shown where the writer left
  // it, the screen kept.
  void finish();

 private:
  // The size asked once, at the start.
  TerminalDisplay(TerminalDevice& device, ColorMode mode, TerminalSize size);
  // Waits for the foreground; whether the terminal may be drawn on.
  bool may_draw();
  void repaint_if_needed();

  TerminalDevice& device_;
  TerminalPresenter presenter_;
  int start_columns_;
  bool started_ = false;
  Grid grid_;
  CursorState cursor_;
};

}  // namespace linkweft
