#include "host/posix/terminal_presenter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "files/cp437.h"

namespace linkweft {
namespace {

constexpr std::string_view default_pen = "\x1b[0m";
constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";
constexpr std::string_view autowrap_off = "\x1b[?7l";
constexpr std::string_view autowrap_on = "\x1b[?7h";
constexpr std::string_view home_and_erase_below = "\x1b[H\x1b[J";
constexpr std::string_view erase_line = "\x1b[2K";
constexpr std::string_view erase_to_line_end = "\x1b[K";

// ANSI numbers its colours red-green-blue from bit 0; the PC blue-green-red.
constexpr std::array<int, 8> ansi_for_pc = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int red;
  int green;
  int blue;
};

// The PC text palette; colour 6 is brown, not dark yellow.
constexpr std::array<Rgb, 16> pc_palette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

int foreground_of(std::uint8_t attribute) { return attribute & 0x0F; }
int background_of(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

std::string ansi_foreground(int pc_colour) {
  const int ansi = ansi_for_pc[pc_colour & 7];
  return std::to_string(pc_colour >= 8 ? 90 + ansi : 30 + ansi);
}

std::string ansi_background(int pc_colour) { return std::to_string(40 + ansi_for_pc[pc_colour]); }

// `selector` 38 for the foreground, 48 for the background.
std::string rgb_colour(int selector, int pc_colour) {
  const Rgb& rgb = pc_palette[pc_colour];
  return std::to_string(selector) + ";2;" + std::to_string(rgb.red) + ';' + std::to_string(rgb.green) + ';' +
         std::to_string(rgb.blue);
}

std::string cursor_position(int row, int column) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

bool is_blank(const Grid& grid) {
  for (int row = 1; row <= Grid::rows; ++row) {
    for (int column = 1; column <= grid.width(); ++column) {
      const std::uint8_t character = grid.at(row, column).character;
      if (character != ' ' && character != 0) return false;
    }
  }
  return true;
}

std::string one_decimal(double value) {
  std::array<char, 32> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
  return std::string(digits.data(), result.ptr);
}

}  // namespace

ColorMode color_mode_from_environment(const char* no_color, const char* colorterm) {
  if (no_color != nullptr && *no_color != '\0') return ColorMode::none;
  const std::string_view depth = colorterm != nullptr ? colorterm : "";
  if (depth == "truecolor" || depth == "24bit") return ColorMode::truecolor;
  return ColorMode::ansi16;
}

TerminalPresenter::TerminalPresenter(ColorMode mode, int terminal_rows, int terminal_columns)
    : mode_(mode), terminal_rows_(std::max(terminal_rows, 1)), terminal_columns_(std::max(terminal_columns, 1)) {}

std::string TerminalPresenter::start() {
  // Line feeds on the bottom row scroll every visible line into the
  // scrollback, where erasing would have lost them.
  std::string out(default_pen);
  out += cursor_position(terminal_rows_, 1);
  out.append(static_cast<std::size_t>(terminal_rows_), '\n');
  out += cursor_position(1, 1);
  out += hide_cursor;
  repaint_all();
  pen_ = default_pen;
  terminal_cursor_ = Position{1, 1};
  cursor_shown_ = false;
  return out;
}

std::string TerminalPresenter::render(const Grid& grid, const CursorState& cursor) {
  const Viewport viewport = viewport_for(grid, cursor);
  std::string out = draw(grid, viewport);
  place_cursor(out, cursor, viewport);
  add_bell(out);
  return out;
}

void TerminalPresenter::resize(int terminal_rows, int terminal_columns) {
  terminal_rows_ = std::max(terminal_rows, 1);
  terminal_columns_ = std::max(terminal_columns, 1);
  repaint_all();
}

void TerminalPresenter::repaint_all() {
  full_paint_pending_ = true;
  terminal_cursor_.reset();
  pen_.clear();
  cursor_shown_.reset();
}

void TerminalPresenter::ring_bell() { bell_pending_ = true; }

std::string TerminalPresenter::progress(std::uint64_t copied, std::uint64_t total, double seconds_elapsed) {
  const std::string text = progress_text(copied, total, seconds_elapsed);
  std::string out;
  move_to(out, bottom_left());
  set_pen(out, default_pen);
  out += text;
  out += erase_to_line_end;
  terminal_cursor_ = Position{terminal_rows_, static_cast<int>(text.size()) + 1};
  if (cursor_shown_ == true) move_to(out, writer_cursor_);
  forget_row(terminal_rows_);
  progress_shown_ = true;
  progress_erase_pending_ = false;
  return out;
}

void TerminalPresenter::end_progress() {
  if (!progress_shown_) return;
  progress_shown_ = false;
  progress_erase_pending_ = true;
}

std::string TerminalPresenter::finish(const Grid& grid, const CursorState& cursor) {
  end_progress();
  const Viewport viewport = viewport_for(grid, cursor);
  std::string out = draw(grid, viewport);
  // Stated outright rather than trusted to tracking: the shell relies on it.
  out += default_pen;
  pen_ = default_pen;
  terminal_cursor_.reset();
  cursor_shown_.reset();
  place_cursor(out, CursorState{cursor.row, cursor.column, true}, viewport);
  add_bell(out);
  return out;
}

TerminalPresenter::Viewport TerminalPresenter::viewport_for(const Grid& grid, const CursorState& cursor) const {
  const int rows = std::min(terminal_rows_, Grid::rows);
  const int cursor_row = std::clamp(cursor.row, 1, Grid::rows);
  return Viewport{std::max(cursor_row - rows, 0) + 1, rows, std::min(terminal_columns_, grid.width())};
}

std::string TerminalPresenter::draw(const Grid& grid, const Viewport& viewport) {
  std::string out;
  if (needs_full_paint(grid, viewport)) {
    erase_display(out);
    shown_.assign(static_cast<std::size_t>(viewport.rows * viewport.columns), std::nullopt);
    shown_rows_ = viewport.rows;
    shown_columns_ = viewport.columns;
    full_paint_pending_ = false;
    progress_erase_pending_ = false;
  }
  if (progress_erase_pending_) erase_progress_line(out);
  draw_changed_cells(out, grid, viewport);
  return out;
}

bool TerminalPresenter::needs_full_paint(const Grid& grid, const Viewport& viewport) const {
  if (full_paint_pending_) return true;
  if (viewport.rows != shown_rows_ || viewport.columns != shown_columns_) return true;
  // A cleared grid clears the terminal around it too.
  return is_blank(grid) && !shows(grid, viewport);
}

bool TerminalPresenter::shows(const Grid& grid, const Viewport& viewport) const {
  for (int row = 1; row <= viewport.rows; ++row) {
    for (int column = 1; column <= viewport.columns; ++column) {
      if (shown_[index_of({row, column})] != grid.at(viewport.first_row + row - 1, column)) return false;
    }
  }
  return true;
}

void TerminalPresenter::erase_display(std::string& out) {
  set_pen(out, default_pen);
  out += home_and_erase_below;
  terminal_cursor_ = Position{1, 1};
}

void TerminalPresenter::erase_progress_line(std::string& out) {
  move_to(out, bottom_left());
  set_pen(out, default_pen);
  out += erase_line;
  progress_erase_pending_ = false;
}

void TerminalPresenter::draw_changed_cells(std::string& out, const Grid& grid, const Viewport& viewport) {
  for (int row = 1; row <= viewport.rows; ++row) {
    if (progress_shown_ && row == terminal_rows_) continue;
    for (int column = 1; column <= viewport.columns; ++column) {
      const Cell& cell = grid.at(viewport.first_row + row - 1, column);
      std::optional<Cell>& shown = shown_[index_of({row, column})];
      if (shown == cell) continue;
      draw_cell(out, {row, column}, cell);
      shown = cell;
    }
  }
}

void TerminalPresenter::draw_cell(std::string& out, Position at, const Cell& cell) {
  move_to(out, at);
  set_pen(out, sgr_for(cell.attribute));
  // The very last cell is written with wrapping off: a terminal that wraps at
  // once would otherwise scroll the whole screen up.
  const bool last_cell = at == Position{terminal_rows_, terminal_columns_};
  if (last_cell) out += autowrap_off;
  append_utf8(out, cp437_glyph(cell.character));
  if (last_cell) out += autowrap_on;
  // Past the last column this names no cell, so the next move is always
  // sent: right, since the terminal is then waiting to wrap.
  terminal_cursor_ = Position{at.row, at.column + 1};
}

void TerminalPresenter::place_cursor(std::string& out, const CursorState& cursor, const Viewport& viewport) {
  if (!cursor.visible) {
    if (cursor_shown_ != false) out += hide_cursor;
    cursor_shown_ = false;
    return;
  }
  writer_cursor_ = Position{std::clamp(cursor.row, 1, Grid::rows) - viewport.first_row + 1,
                            std::clamp(cursor.column, 1, terminal_columns_)};
  move_to(out, writer_cursor_);
  if (cursor_shown_ != true) out += show_cursor;
  cursor_shown_ = true;
}

void TerminalPresenter::add_bell(std::string& out) {
  if (bell_pending_) out += '\a';
  bell_pending_ = false;
}

void TerminalPresenter::move_to(std::string& out, Position at) {
  if (terminal_cursor_ == at) return;
  out += cursor_position(at.row, at.column);
  terminal_cursor_ = at;
}

void TerminalPresenter::set_pen(std::string& out, std::string_view sgr) {
  if (pen_ == sgr) return;
  out += sgr;
  pen_ = sgr;
}

std::string TerminalPresenter::sgr_for(std::uint8_t attribute) const {
  std::string sgr = "\x1b[0";
  sgr += colour_parameters(attribute);
  if (blinks(attribute)) sgr += ";5";
  sgr += 'm';
  return sgr;
}

std::string TerminalPresenter::colour_parameters(std::uint8_t attribute) const {
  const int foreground = foreground_of(attribute);
  const int background = background_of(attribute);
  switch (mode_) {
    case ColorMode::none:
      return "";
    case ColorMode::ansi16:
      return ';' + ansi_foreground(foreground) + ';' + ansi_background(background);
    case ColorMode::truecolor:
      return ';' + rgb_colour(38, foreground) + ';' + rgb_colour(48, background);
  }
  return "";
}

std::string TerminalPresenter::progress_text(std::uint64_t copied, std::uint64_t total,
                                             double seconds_elapsed) const {
  const double fraction = total == 0 ? 1.0 : static_cast<double>(copied) / static_cast<double>(total);
  const std::string percent = std::to_string(static_cast<int>(fraction * 100)) + '%';
  const std::string amounts =
      "copied " + std::to_string(copied) + " of " + std::to_string(total) + " bytes  " + percent;
  const std::string brief = std::to_string(copied) + '/' + std::to_string(total) + "  " + percent;
  const std::string rate =
      seconds_elapsed > 0 ? "  " + one_decimal(static_cast<double>(copied) / seconds_elapsed / 1e6) + " MB/s" : "";
  // Short of the last column, so the bottom line never wraps. The longest
  // wording that fits; the rate goes before the amounts are shortened.
  const std::size_t room = static_cast<std::size_t>(terminal_columns_ - 1);
  for (const std::string& wording : {amounts + rate, amounts, brief + rate, brief}) {
    if (wording.size() <= room) return wording;
  }
  return percent.substr(0, room);
}

std::size_t TerminalPresenter::index_of(Position at) const {
  return static_cast<std::size_t>((at.row - 1) * shown_columns_ + at.column - 1);
}

void TerminalPresenter::forget_row(int terminal_row) {
  if (terminal_row > shown_rows_) return;
  for (int column = 1; column <= shown_columns_; ++column) shown_[index_of({terminal_row, column})].reset();
}

}  // namespace linkweft
