#include "console/screen_writer.h"

#include "console/character_width.h"
#include "console/cp437.h"
#include "frame/fatal_error.h"
#include "frame/pending_break.h"
#include "frame/pending_termination.h"

namespace linkweft {

namespace {
constexpr int wide_screen = 80;
constexpr int narrow_screen = 40;
constexpr char32_t blank = U' ';
}  // namespace

ScreenWriter::ScreenWriter(Display& display) : display_(display), grid_(wide_screen) {}

void ScreenWriter::initialise() {
  attribute_ = 0x07;
  border_ = 0;
  const int width = display_.columns() < wide_screen ? narrow_screen : wide_screen;
  if (width != grid_.width()) grid_ = Grid(width);
  row_ = 1;
  column_ = 1;
  shape_ = start_shape_ | hidden_bit;
  follow(Stroke::jump);
}

void ScreenWriter::restore() {
  shape_ = start_shape_;
  flush();
}

void ScreenWriter::set_colour(std::optional<int> foreground, std::optional<int> background, std::optional<int> border) {
  if (foreground) {
    const auto f = static_cast<std::uint16_t>(*foreground);
    if (f > 31) raise_fatal_error(error::invalid_argument);
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (f & 0x0F) | (f >= 16 ? 0x80 : 0));
  }
  if (background) {
    const auto b = static_cast<std::uint16_t>(*background);
    if (b > 15) raise_fatal_error(error::invalid_argument);
    attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((b & 7) << 4));
  }
  if (border) {
    const auto b = static_cast<std::uint16_t>(*border);
    if (b > 15) raise_fatal_error(error::invalid_argument);
    border_ = b;
  }
}

void ScreenWriter::clear_screen() {
  for (int r = 1; r <= Grid::rows; ++r)
    for (int c = 1; c <= grid_.width(); ++c) grid_.at(r, c) = Cell{blank, attribute_};
  row_ = 1;
  column_ = 1;
  follow(Stroke::jump);
}

void ScreenWriter::print_item(std::string_view item) {
  take_pending_termination();
  if (break_pending()) take_break();
  if (static_cast<std::size_t>(column_ - 1) + item.size() > static_cast<std::size_t>(grid_.width())) new_line();
  write_text(item);
}

void ScreenWriter::write_text(std::string_view text) {
  for (const char byte : text) {
    const auto code = static_cast<std::uint8_t>(byte);
    if (is_control(code))
      control(code);
    else
      store(cp437_glyph(code));
  }
}

int ScreenWriter::write_character(char32_t character) {
  switch (width_of(character)) {
    case CharacterWidth::joins:
      if (grid_.cell_before(row_, column_) == nullptr) break;
      join_mark(character);
      return 0;
    case CharacterWidth::two: return store_wide(character);
    default: break;
  }
  store(character);
  return 1;
}

void ScreenWriter::erase_mark() {
  Cell* const cell = grid_.cell_before(row_, column_);
  if (cell == nullptr || cell->marks.empty()) return;
  cell->marks.pop_back();
  follow(Stroke::unmark);
}

bool ScreenWriter::is_control(std::uint8_t code) {
  switch (code) {
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 28:
    case 29:
    case 30:
    case 31: return true;
    default: return false;
  }
}

void ScreenWriter::store(char32_t character) {
  put(column_, Cell{character, attribute_});
  advance();
  follow(Stroke::character, character);
}

int ScreenWriter::store_wide(char32_t character) {
  int cells = 2;
  if (column_ == grid_.width()) {
    store(blank);
    ++cells;
  }
  put(column_, Cell{character, attribute_});
  put(column_ + 1, Cell{wide_continuation, attribute_});
  advance();
  advance();
  follow(Stroke::character, character);
  return cells;
}

void ScreenWriter::join_mark(char32_t mark) {
  grid_.cell_before(row_, column_)->marks.push_back(mark);
  follow(Stroke::mark, mark);
}

void ScreenWriter::put(int column, Cell cell) {
  Cell& here = grid_.at(row_, column);
  if (here.character == wide_continuation && column > 1) {
    grid_.at(row_, column - 1) = Cell{blank, grid_.at(row_, column - 1).attribute};
  }
  if (column < grid_.width() && grid_.at(row_, column + 1).character == wide_continuation) {
    grid_.at(row_, column + 1) = Cell{blank, grid_.at(row_, column + 1).attribute};
  }
  here = std::move(cell);
}

void ScreenWriter::advance() {
  if (++column_ > grid_.width()) next_row();
}

void ScreenWriter::control(std::uint8_t code) {
  switch (code) {
    case 7: display_.ring_bell(); break;
    case 9: tab(); break;
    case 10:
    case 13: new_line(); break;
    case 11:
      row_ = 1;
      column_ = 1;
      follow(Stroke::jump);
      break;
    case 12: clear_screen(); break;
    case 28:
      cursor_right();
      follow(Stroke::jump);
      break;
    case 29:
      cursor_left();
      follow(Stroke::back);
      break;
    case 30:
      if (row_ > 1) --row_;
      follow(Stroke::jump);
      break;
    case 31:
      if (row_ < window_rows) ++row_;
      follow(Stroke::jump);
      break;
    default: break;
  }
}

void ScreenWriter::tab() {
  do {
    store(blank);
  } while ((column_ - 1) % 8 != 0);
}

void ScreenWriter::cursor_right() {
  if (column_ < grid_.width()) {
    ++column_;
  } else if (row_ < window_rows) {
    ++row_;
    column_ = 1;
  }
}

void ScreenWriter::cursor_left() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = grid_.width();
  }
}

void ScreenWriter::new_line() {
  next_row();
  follow(Stroke::new_line);
}

void ScreenWriter::next_row() {
  column_ = 1;
  if (row_ < window_rows)
    ++row_;
  else
    scroll_window();
}

void ScreenWriter::scroll_window() { grid_.scroll_up(window_rows, Cell{blank, attribute_}); }

std::uint16_t ScreenWriter::show_cursor() {
  const std::uint16_t previous = shape_;
  shape_ = static_cast<std::uint16_t>(shape_ & ~hidden_bit);
  return previous;
}

void ScreenWriter::restore_cursor(std::uint16_t shape) { shape_ = shape; }

CursorState ScreenWriter::cursor() const { return CursorState{row_, column_, (shape_ & hidden_bit) == 0}; }

void ScreenWriter::flush() { display_.present(grid_, cursor()); }

void ScreenWriter::follow(Stroke stroke, char32_t character) { display_.follow(stroke, character, grid_, cursor()); }

}  // namespace linkweft
