#include "host/posix/written_line.h"

#include <algorithm>

namespace linkweft {

void WrittenLine::follow(Stroke stroke, const CursorState& cursor) {
  switch (stroke) {
    case Stroke::character: {
      // A character that wrapped at the window's last row scrolled it.
      const bool scrolled_away = cursor.column == 1 && cursor.row == row_;
      const int stored_at = scrolled_away ? row_ - 1 : row_;
      if (scrolled_away) scrolled();
      if (!cursor.visible && !line_has_output_) {
        line_has_output_ = true;
        last_ = RowSpan{line_start_, stored_at};
      } else if (line_has_output_ && last_) {
        last_->last = std::max(last_->last, stored_at);
      }
      break;
    }
    case Stroke::new_line:
      if (cursor.row == row_) scrolled();
      line_start_ = cursor.row;
      line_has_output_ = false;
      break;
    case Stroke::jump:
      line_start_ = cursor.row;
      line_has_output_ = false;
      break;
    case Stroke::back:
    case Stroke::mark:
    case Stroke::unmark: break;
  }
  row_ = cursor.row;
}

void WrittenLine::scrolled() {
  line_start_ = std::max(line_start_ - 1, 1);
  if (!last_) return;
  last_->first = std::max(last_->first - 1, 1);
  last_->last = std::max(last_->last - 1, 1);
}

}  // namespace linkweft
