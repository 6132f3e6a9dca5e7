#include "host/windows/console_display.h"

#include "host/shared/progress_text.h"
#include "host/windows/wide_text.h"

namespace linkweft {

ConsoleDisplay::ConsoleDisplay(ConsoleDevice& device) : device_(device) {}

void ConsoleDisplay::present(const Grid& grid, const CursorState& cursor) {
  if (device_.take_repaint_request()) {
    painter_.forget();
    cursor_shown_.reset();
  }
  device_.make_room(grid.width());
  if (const auto patch = painter_.changes(grid)) device_.write_cells(*patch);
  if (cursor_shown_ != cursor) {
    if (cursor.visible)
      device_.show_cursor_at(cursor.row, cursor.column);
    else
      device_.hide_cursor();
    cursor_shown_ = cursor;
  }
  if (bell_pending_) device_.ring_bell();
  bell_pending_ = false;
  cursor_ = cursor;
}

bool ConsoleDisplay::show_progress(const Progress& progress) {
  device_.set_title(utf16_from_utf8("linkweft: " + progress_text(progress)).value());
  return true;
}

void ConsoleDisplay::end_progress() { device_.restore_title(); }

void ConsoleDisplay::finish() { device_.restore(cursor_.row, cursor_.column); }

}  // namespace linkweft
