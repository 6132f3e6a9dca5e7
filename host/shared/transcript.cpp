#include "host/shared/transcript.h"

#include "console/character_width.h"
#include "frame/utf8.h"

namespace linkweft {

namespace {

bool same_place(const CursorState& a, const CursorState& b) { return a.row == b.row && a.column == b.column; }

int width_in_cells(const Cell& cell) { return is_wide(cell.character) ? 2 : 1; }

// The cells before the cursor, `count` of them back from it in reading
// order, row ends aside; fewer in the top-left corner.
std::vector<Cell> cells_before(const Grid& grid, const CursorState& cursor, int count) {
  std::vector<Cell> cells;
  int row = cursor.row;
  int column = cursor.column;
  for (int i = 0; i < count; ++i) {
    if (--column < 1) {
      if (--row < 1) break;
      column = grid.width();
    }
    cells.insert(cells.begin(), grid.at(row, column));
  }
  return cells;
}

}  // namespace

Transcript::Transcript(Paper paper, std::string_view file_line_end)
    : paper_(paper), line_end_(paper == Paper::dumb_terminal ? "\r\n" : file_line_end) {}

std::string Transcript::follow(Stroke stroke, char32_t character, const Grid& grid, const CursorState& cursor) {
  std::string out;
  width_ = grid.width();
  if (holds_typing(stroke, cursor)) {
    hold(stroke, grid, cursor);
  } else {
    print_held(out);
    switch (stroke) {
      case Stroke::character: print_stored(out, grid, cursor); break;
      case Stroke::mark: append_utf8(out, character); break;
      case Stroke::unmark: print_unmarked(out, grid, cursor); break;
      case Stroke::new_line: end_line(out); break;
      case Stroke::back: go_back(out, grid, cursor); break;
      case Stroke::jump: reprint(out, grid, cursor); break;
    }
  }
  writer_ = cursor;
  return out;
}

std::string Transcript::finish() {
  std::string out;
  print_held(out);
  if (carriage_ > 1) line_break(out);
  return out;
}

// The cursor shows only while a reply is typed, and typing only stores
// characters and erases them.
bool Transcript::holds_typing(Stroke stroke, const CursorState& cursor) const {
  // A mark typed first joins the prompt, which is printed already.
  const bool on_the_prompt = typed_length_ == 0 && (stroke == Stroke::mark || stroke == Stroke::unmark);
  return paper_ == Paper::file && cursor.visible && stroke != Stroke::new_line && stroke != Stroke::jump &&
         !on_the_prompt;
}

void Transcript::hold(Stroke stroke, const Grid& grid, const CursorState& cursor) {
  if (stroke == Stroke::back) {
    if (!same_place(cursor, writer_) && typed_length_ > 0) --typed_length_;
    return;
  }
  if (stroke == Stroke::mark || stroke == Stroke::unmark) {
    if (typed_length_ > 0) {
      if (const Cell* cell = grid.cell_before(cursor.row, cursor.column)) {
        const std::size_t at = typed_length_ - (typed_[typed_length_ - 1].character == wide_continuation ? 2 : 1);
        typed_[at] = *cell;
      }
    }
    return;
  }
  for (const Cell& cell : cells_before(grid, cursor, cells_stored(cursor))) {
    if (typed_length_ < typed_.size()) {
      typed_[typed_length_] = cell;
    } else {
      typed_.push_back(cell);
    }
    ++typed_length_;
  }
}

int Transcript::cells_stored(const CursorState& cursor) const {
  const int ahead = (cursor.row - writer_.row) * width_ + cursor.column - writer_.column;
  // A scroll from the window's last row brings the cursor back to its row.
  return ahead > 0 ? ahead : ahead + width_;
}

void Transcript::print_held(std::string& out) {
  for (std::size_t i = 0; i < typed_length_; ++i) print(out, typed_[i]);
  typed_.clear();
  typed_length_ = 0;
}

void Transcript::print_stored(std::string& out, const Grid& grid, const CursorState& cursor) {
  for (const Cell& cell : cells_before(grid, cursor, cells_stored(cursor))) print(out, cell);
}

void Transcript::print_unmarked(std::string& out, const Grid& grid, const CursorState& cursor) {
  const Cell* const cell = grid.cell_before(cursor.row, cursor.column);
  if (cell == nullptr) return;
  const int width = width_in_cells(*cell);
  if (paper_ == Paper::dumb_terminal && carriage_ > width) {
    out.append(static_cast<std::size_t>(width), '\b');
    append_shown(out, *cell);
    return;
  }
  reprint(out, grid, cursor);
}

void Transcript::print(std::string& out, const Cell& cell) {
  if (cell.character == wide_continuation) return;
  const int width = width_in_cells(cell);
  if (carriage_ + width - 1 > width_) line_break(out);
  append_shown(out, cell);
  carriage_ += width;
}

void Transcript::append_shown(std::string& out, const Cell& cell) const {
  if (cell.character == wide_continuation) return;
  append_utf8(out, paper_ == Paper::dumb_terminal ? drawn_glyph(cell.character) : cell.character);
  for (const char32_t mark : cell.marks) append_utf8(out, mark);
}

void Transcript::end_line(std::string& out) {
  if (carriage_ > width_) line_break(out);
  line_break(out);
}

void Transcript::line_break(std::string& out) {
  out += line_end_;
  carriage_ = 1;
}

void Transcript::go_back(std::string& out, const Grid& grid, const CursorState& cursor) {
  if (same_place(cursor, writer_)) return;  // the top-left corner
  if (paper_ == Paper::dumb_terminal && carriage_ > 1) {
    out += '\b';
    --carriage_;
    return;
  }
  reprint(out, grid, cursor);
}

void Transcript::reprint(std::string& out, const Grid& grid, const CursorState& cursor) {
  if (carriage_ > 1) line_break(out);
  for (int column = 1; column < cursor.column; ++column) append_shown(out, grid.at(cursor.row, column));
  carriage_ = cursor.column;
}

}  // namespace linkweft
