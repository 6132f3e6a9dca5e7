/*
 * Keeps the latest grid and cursor, and writes to the device what the presenter makes of them.
 * Frames wait for the foreground, while progress is skipped in the background. The first frame
 * sends the start sequence, and progress needs that done.
 */
#include "host/posix/terminal_display.h"

namespace linkweft {

TerminalDisplay::TerminalDisplay(TerminalDevice& device, ColorMode mode, TerminalSize size)
    : device_(device), presenter_(mode, size.rows, size.columns), start_columns_(size.columns), grid_(80) {}

bool TerminalDisplay::may_draw() {
  if (!device_.wait_for_foreground()) return false;
  if (!started_) device_.write_all(presenter_.start());
  started_ = true;
  return true;
}

void TerminalDisplay::repaint_if_needed() {
  if (!device_.take_repaint_request()) return;
  const TerminalSize size = device_.size();
  // Even an unchanged size makes the next render paint everything, as a return from a stop needs.
  presenter_.resize(size.rows, size.columns);
}

void TerminalDisplay::present(const Grid& grid, const CursorState& cursor) {
  grid_ = grid;
  cursor_ = cursor;
  if (!may_draw()) return;
  repaint_if_needed();
  device_.write_all(presenter_.render(grid_, cursor_));
}

bool TerminalDisplay::show_progress(const Progress& progress) {
  // The copy goes on in the background; only its progress waits.
  if (!started_ || !device_.in_foreground()) return false;
  repaint_if_needed();
  // Rendered first, since a full paint erases the progress line.
  std::string bytes = presenter_.render(grid_, cursor_);
  bytes += presenter_.progress(grid_, progress);
  device_.write_all(bytes);
  device_.set_stop_preamble(presenter_.stop_preamble(grid_, cursor_));
  return true;
}

void TerminalDisplay::end_progress() {
  device_.set_stop_preamble("");
  // Only marks the progress as ended; in the background it stays until a later present() or
  // finish() withdraws it.
  presenter_.end_progress();
  if (device_.in_foreground()) device_.write_all(presenter_.render(grid_, cursor_));
}

void TerminalDisplay::finish() {
  if (may_draw()) device_.write_all(presenter_.finish(grid_, cursor_));
}

}  // namespace linkweft
