#include "host/shared/transcript.h"

#include "frame/utf8.h"
#include "host/shared/cell_glyph.h"

namespace linkweft {

namespace {

bool same_place(const CursorState& a, const CursorState& b) { return a.row == b.row && a.column == b.column; }

}  // namespace

Transcript::Transcript(Paper paper, std::string_view file_line_end)
    : paper_(paper), line_end_(paper == Paper::dumb_terminal ? "\r\n" : file_line_end) {}

std::string Transcript::follow(Stroke stroke, char32_t character, const Grid& grid, const CursorState& cursor) {
  std::string out;
  width_ = grid.width();
  if (holds_typing(stroke, cursor)) {
    hold(stroke, character, cursor);
  } else {
    print_held(out);
    switch (stroke) {
      case Stroke::character: print(out, character); break;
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
  return paper_ == Paper::file && cursor.visible && (stroke == Stroke::character || stroke == Stroke::back);
}

void Transcript::hold(Stroke stroke, char32_t character, const CursorState& cursor) {
  if (stroke == Stroke::character) {
    if (typed_length_ < typed_.size()) {
      typed_[typed_length_] = character;
    } else {
      typed_.push_back(character);
    }
    ++typed_length_;
  } else if (!same_place(cursor, writer_) && typed_length_ > 0) {
    --typed_length_;
  }
}

void Transcript::print_held(std::string& out) {
  for (std::size_t i = 0; i < typed_length_; ++i) print(out, typed_[i]);
  typed_.clear();
  typed_length_ = 0;
}

void Transcript::print(std::string& out, char32_t character) {
  if (carriage_ > width_) line_break(out);
  append_shown(out, character);
  ++carriage_;
}

void Transcript::append_shown(std::string& out, char32_t character) const {
  append_utf8(out, paper_ == Paper::dumb_terminal ? glyph_in_one_cell(character) : character);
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
  for (int column = 1; column < cursor.column; ++column) {
    append_shown(out, grid.at(cursor.row, column).character);
  }
  carriage_ = cursor.column;
}

}  // namespace linkweft
