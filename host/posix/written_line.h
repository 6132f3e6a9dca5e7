#pragma once
// The grid rows of the last line the program wrote: from the row its first
// output character went to, through the rows it wrapped onto and those of
// the reply typed after it, as the writer's strokes tell. A reply typed on
// a line the program wrote nothing on (the last one, after DONE!) is no
// part of it. Program output is written with the cursor hidden, a reply
// typed with it shown.

#include <optional>

#include "console/display.h"
#include "console/grid.h"

namespace linkweft {

struct RowSpan {
  int first;
  int last;
  bool operator==(const RowSpan&) const = default;
};

class WrittenLine {
 public:
  // The writer's `stroke`, which left the cursor at `cursor`.
  void follow(Stroke stroke, const CursorState& cursor);

  // Nothing before the program wrote a character.
  std::optional<RowSpan> last_line() const { return last_; }

 private:
  // Rows scrolled up by one: the writer's window moved under them.
  void scrolled();

  int row_ = 1;  // the cursor's row before the stroke
  int line_start_ = 1;
  bool line_has_output_ = false;
  std::optional<RowSpan> last_;
};

}  // namespace linkweft
