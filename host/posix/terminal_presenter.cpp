#include "host/posix/terminal_presenter.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "console/character_width.h"
#include "frame/utf8.h"
#include "host/shared/progress_text.h"

namespace linkweft {
namespace {

// In ColorMode::none a steady cell's pen is this very text, so set_pen sends nothing between the
// two.
constexpr std::string_view default_pen = "\x1b[0m";
constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";
constexpr std::string_view autowrap_off = "\x1b[?7l";
constexpr std::string_view autowrap_on = "\x1b[?7h";
constexpr std::string_view home_and_erase_below = "\x1b[H\x1b[J";
constexpr std::string_view erase_line = "\x1b[2K";
// The title is pushed onto the terminal's title stack and popped back after.
// Emptied before the pop, so a terminal without a stack keeps no stale text.
constexpr std::string_view push_title = "\x1b[22;0t";
constexpr std::string_view pop_title = "\x1b[23;0t";
constexpr std::string_view empty_title = "\x1b]2;\a";
// Moves the cursor to the start of the next line, with output processing off.
constexpr std::string_view next_line = "\r\n";

std::string title(std::string_view text) {
  std::string sequence = "\x1b]2;";
  sequence += text;
  sequence += '\a';
  return sequence;
}

// ANSI numbers its colours red-green-blue from bit 0; the PC blue-green-red.
constexpr std::array<int, 8> ansi_for_pc = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int red;
  int green;
  int blue;
};

// The PC text palette; colour 6 is brown, not dark yellow.
constexpr std::array<Rgb, 16> pc_palette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// An attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blinking in
// bit 7: 0x9E is foreground 14 on background 1, blinking.
int foreground_of(std::uint8_t attribute) { return attribute & 0x0F; }
int background_of(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

// Colours 8 to 15 use the bright range from 90. Colour 12 gives 12 & 7 = 4, which maps to 1, so
// 91; colour 4 gives 31.
std::string ansi_foreground(int pc_colour) {
  const int ansi = ansi_for_pc[pc_colour & 7];
  return std::to_string(pc_colour >= 8 ? 90 + ansi : 30 + ansi);
}

// Takes 0 to 7 only, the range background_of yields; a larger value would index past the table.
// Colour 1 maps to 4 and gives 44.
std::string ansi_background(int pc_colour) { return std::to_string(40 + ansi_for_pc[pc_colour]); }

// `selector` 38 for the foreground, 48 for the background.
std::string rgb_colour(int selector, int pc_colour) {
  // Selector 38 with colour 6 gives "38;2;170;85;0".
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
      const Cell& cell = grid.at(row, column);
      if (cell.character != U' ' || !cell.marks.empty()) return false;
    }
  }
  return true;
}

// The cell as terminals draw it, its marks after it; a continuation is
// drawn with the character before it.
void append_cell(std::string& out, const Cell& cell) {
  if (cell.character == wide_continuation) return;
  append_utf8(out, drawn_glyph(cell.character));
  for (const char32_t mark : cell.marks) append_utf8(out, mark);
}

// `text` laid out in cells as the writer lays out what is typed, up to
// `columns` cells, each in `attribute`.
std::vector<Cell> cells_of(const std::u32string& text, std::uint8_t attribute, int columns) {
  std::vector<Cell> cells;
  for (const char32_t character : text) {
    const CharacterWidth width = width_of(character);
    if (width == CharacterWidth::joins && !cells.empty()) {
      cells.back().marks.push_back(character);
      continue;
    }
    const int taken = width == CharacterWidth::two ? 2 : 1;
    if (static_cast<int>(cells.size()) + taken > columns) break;
    cells.push_back(Cell{character, attribute, {}});
    if (taken == 2) cells.push_back(Cell{wide_continuation, attribute, {}});
  }
  return cells;
}

}  // namespace

ColorMode color_mode_from_environment(const char* no_color, const char* colorterm) {
  // An empty value counts as unset; any other wins over what colorterm says.
  if (no_color != nullptr && *no_color != '\0') return ColorMode::none;
  const std::string_view depth = colorterm != nullptr ? colorterm : "";
  if (depth == "truecolor" || depth == "24bit") return ColorMode::truecolor;
  return ColorMode::ansi16;
}

// At least one row and column, so that cursor positions stay valid and room_on_a_line does not go
// below 0.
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
  // Forget everything first, then record the pen, position and hidden cursor just sent; in the
  // other order repaint_all would wipe them.
  repaint_all();
  pen_ = default_pen;
  terminal_cursor_ = Position{1, 1};
  cursor_shown_ = false;
  return out;
}

std::string TerminalPresenter::render(const Grid& grid, const CursorState& cursor) {
  std::string out;
  // Before drawing, since draw_changed_cells skips the bottom line while the progress holds it;
  // once withdrawn, the grid's own row is drawn there in the same frame.
  if (progress_ended_) withdraw_progress(out);
  if (too_small()) {
    show_too_small(out);
    hide_the_cursor(out);
  } else {
    const Viewport viewport = viewport_for(grid, cursor);
    draw(out, grid, viewport);
    if (cursor.visible) {
      show_cursor_at(out, terminal_position(cursor, viewport));
    } else {
      hide_the_cursor(out);
    }
  }
  add_bell(out);
  return out;
}

void TerminalPresenter::resize(int terminal_rows, int terminal_columns) {
  terminal_rows_ = std::max(terminal_rows, 1);
  terminal_columns_ = std::max(terminal_columns, 1);
  repaint_all();
}

// Leaves progress_place_ alone: a pushed title still has to be popped later, and a bottom line is
// dropped when the display is erased.
void TerminalPresenter::repaint_all() {
  full_paint_pending_ = true;
  too_small_shown_ = false;
  terminal_cursor_.reset();
  pen_.clear();
  cursor_shown_.reset();
}

void TerminalPresenter::ring_bell() { bell_pending_ = true; }

std::string TerminalPresenter::progress(const Grid& grid, const Progress& progress) {
  std::string out;
  const ProgressPlace place = progress_place();
  if (progress_place_ != place) withdraw_progress(out);
  progress_ended_ = false;
  if (place == ProgressPlace::title) {
    if (progress_place_ != ProgressPlace::title) out += push_title;
    out += title(progress_text(progress, std::string::npos));
  } else {
    draw_progress_line(out, grid.at(Grid::rows, 1).attribute, decoded_utf8(progress_text(progress, room_on_a_line())));
  }
  progress_place_ = place;
  return out;
}

// Returns no bytes, so it only leaves a mark. A further call to progress clears the mark and the
// progress stays.
void TerminalPresenter::end_progress() {
  if (progress_place_ != ProgressPlace::none) progress_ended_ = true;
}

// Built ahead of a stop that may not come, so it leaves the model unchanged and states position
// and pen outright instead of relying on tracking. The repaint after a stop brings terminal and
// model together again.
std::string TerminalPresenter::stop_preamble(const Grid& grid, const CursorState& cursor) const {
  std::string out;
  if (progress_place_ == ProgressPlace::bottom_line) {
    out += cursor_position(terminal_rows_, 1);
    out += default_pen;
    out += erase_line;
  }
  const Position writer = too_small() ? Position{1, 1} : terminal_position(cursor, viewport_for(grid, cursor));
  out += cursor_position(writer.row, writer.column);
  return out;
}

std::string TerminalPresenter::finish(const Grid& grid, const CursorState& cursor) {
  std::string out;
  withdraw_progress(out);
  Position end{1, 1};
  if (too_small()) {
    show_too_small(out);
    end = Position{1, static_cast<int>(too_small_text().size()) + 1};
  } else {
    const Viewport viewport = viewport_for(grid, cursor);
    draw(out, grid, viewport);
    end = terminal_position(cursor, viewport);
  }
  // Stated outright rather than trusted to tracking: the shell relies on it.
  out += default_pen;
  pen_ = default_pen;
  terminal_cursor_.reset();
  cursor_shown_.reset();
  show_cursor_at(out, end);
  // The shell's prompt starts a line of its own.
  if (end.column != 1) {
    out += next_line;
    terminal_cursor_.reset();
  }
  if (too_small()) {
    const std::optional<RowSpan> line = written_.last_line();
    const std::string last = line ? rows_text(grid, *line) : last_row_written(grid, cursor);
    if (!last.empty()) out += last + std::string(next_line);
  }
  add_bell(out);
  return out;
}

// The last row at or above the cursor's that holds anything: the error
// line, DONE! or the prompt, as drawn, without trailing blanks.
std::string TerminalPresenter::last_row_written(const Grid& grid, const CursorState& cursor) {
  for (int row = std::clamp(cursor.row, 1, Grid::rows); row >= 1; --row) {
    std::string text;
    std::size_t kept = 0;
    for (int column = 1; column <= grid.width(); ++column) {
      const Cell& cell = grid.at(row, column);
      append_cell(text, cell);
      if (cell.character != U' ' || !cell.marks.empty()) kept = text.size();
    }
    if (kept > 0) return text.substr(0, kept);
  }
  return "";
}

// Rows `rows` of the grid as one line, as drawn, without the blanks that
// end it.
std::string TerminalPresenter::rows_text(const Grid& grid, RowSpan rows) {
  std::string text;
  std::size_t kept = 0;
  for (int row = std::max(rows.first, 1); row <= std::min(rows.last, Grid::rows); ++row) {
    for (int column = 1; column <= grid.width(); ++column) {
      const Cell& cell = grid.at(row, column);
      append_cell(text, cell);
      if (cell.character != U' ' || !cell.marks.empty()) kept = text.size();
    }
  }
  return text.substr(0, kept);
}

bool TerminalPresenter::too_small() const {
  return terminal_columns_ < minimum_columns || terminal_rows_ < minimum_rows;
}

std::string TerminalPresenter::too_small_text() const {
  const std::string text =
      "terminal too small: " + std::to_string(minimum_columns) + 'x' + std::to_string(minimum_rows) + " needed";
  return text.substr(0, static_cast<std::size_t>(room_on_a_line()));
}

// The line alone on a blank terminal, in its default colours; the grid is drawn
// whole once there is room again.
void TerminalPresenter::show_too_small(std::string& out) {
  // The notice stays until a resize or repaint request clears the flag, so repeated renders add
  // nothing.
  if (too_small_shown_) return;
  erase_display(out);
  const std::string text = too_small_text();
  out += text;
  terminal_cursor_ = Position{1, static_cast<int>(text.size()) + 1};
  // The erase took the progress line with it, so there is nothing left to withdraw. A title is
  // untouched by it and stays recorded.
  if (progress_place_ == ProgressPlace::bottom_line) progress_place_ = ProgressPlace::none;
  too_small_shown_ = true;
  // The cells in shown_ no longer describe the terminal; the next draw must not compare against
  // them.
  full_paint_pending_ = true;
}

// On a terminal shorter than the grid, a scrolled viewport has the cursor's row on the bottom
// line, where progress would cover it; the title is used instead.
TerminalPresenter::ProgressPlace TerminalPresenter::progress_place() const {
  return too_small() || terminal_rows_ < Grid::rows ? ProgressPlace::title : ProgressPlace::bottom_line;
}

// On the bottom line, in the colours of the grid's bottom row, every cell of
// it drawn.
void TerminalPresenter::draw_progress_line(std::string& out, std::uint8_t attribute, const std::u32string& text) {
  const std::vector<Cell> cells = cells_of(text, attribute, terminal_columns_);
  for (int column = 1; column <= terminal_columns_; ++column) {
    const std::size_t index = static_cast<std::size_t>(column - 1);
    const Cell cell = index < cells.size() ? cells[index] : Cell{U' ', attribute, {}};
    if (cell.character != wide_continuation) draw_cell(out, {terminal_rows_, column}, cell);
  }
  if (cursor_shown_ == true) move_to(out, writer_cursor_);
  forget_row(terminal_rows_);
}

void TerminalPresenter::withdraw_progress(std::string& out) {
  switch (progress_place_) {
    case ProgressPlace::none: break;
    case ProgressPlace::bottom_line: erase_progress_line(out); break;
    case ProgressPlace::title:
      out += empty_title;
      out += pop_title;
      break;
  }
  progress_place_ = ProgressPlace::none;
  progress_ended_ = false;
}

// The last column stays free, so text put here does not reach the point of wrapping: 80 columns
// give 79.
int TerminalPresenter::room_on_a_line() const { return terminal_columns_ - 1; }

TerminalPresenter::Viewport TerminalPresenter::viewport_for(const Grid& grid, const CursorState& cursor) const {
  const int rows = std::min(terminal_rows_, Grid::rows);
  const int cursor_row = std::clamp(cursor.row, 1, Grid::rows);
  // Scrolls only as far as the cursor's row needs. With 10 rows and the cursor on grid row 14,
  // first_row is 14 - 10 + 1 = 5 and rows 5 to 14 show; with the cursor on row 7 it is 1.
  return Viewport{std::max(cursor_row - rows, 0) + 1, rows, std::min(terminal_columns_, grid.width())};
}

void TerminalPresenter::draw(std::string& out, const Grid& grid, const Viewport& viewport) {
  if (needs_full_paint(grid, viewport)) {
    erase_display(out);
    // An empty entry equals no cell, so every cell is drawn below. The size and shown_columns_
    // must change together, since index_of computes with the latter.
    shown_.assign(static_cast<std::size_t>(viewport.rows * viewport.columns), std::nullopt);
    shown_rows_ = viewport.rows;
    shown_columns_ = viewport.columns;
    full_paint_pending_ = false;
    too_small_shown_ = false;
    // Erased with the rest; the next progress draws it again.
    if (progress_place_ == ProgressPlace::bottom_line) progress_place_ = ProgressPlace::none;
  }
  draw_changed_cells(out, grid, viewport);
}

bool TerminalPresenter::needs_full_paint(const Grid& grid, const Viewport& viewport) const {
  if (full_paint_pending_) return true;
  // A change of first_row alone needs no erasing: the comparison by terminal position redraws the
  // cells that differ.
  if (viewport.rows != shown_rows_ || viewport.columns != shown_columns_) return true;
  // A cleared grid clears the terminal around it too.
  return is_blank(grid) && !shows(grid, viewport);
}

// Needs a viewport of the size shown_ was laid out for; needs_full_paint checks that first.
bool TerminalPresenter::shows(const Grid& grid, const Viewport& viewport) const {
  for (int row = 1; row <= viewport.rows; ++row) {
    for (int column = 1; column <= viewport.columns; ++column) {
      if (shown_[index_of({row, column})] != grid.at(viewport.first_row + row - 1, column)) return false;
    }
  }
  return true;
}

void TerminalPresenter::erase_display(std::string& out) {
  // Many terminals erase with the current background colour, so the default pen has to be in force
  // before the erase.
  set_pen(out, default_pen);
  out += home_and_erase_below;
  terminal_cursor_ = Position{1, 1};
}

void TerminalPresenter::erase_progress_line(std::string& out) {
  move_to(out, bottom_left());
  set_pen(out, default_pen);
  out += erase_line;
}

void TerminalPresenter::draw_changed_cells(std::string& out, const Grid& grid, const Viewport& viewport) {
  for (int row = 1; row <= viewport.rows; ++row) {
    if (progress_place_ == ProgressPlace::bottom_line && row == terminal_rows_) continue;
    const int grid_row = viewport.first_row + row - 1;
    const std::vector<bool> redrawn = cells_to_draw(grid, grid_row, row, viewport.columns);
    for (int column = 1; column <= viewport.columns; ++column) {
      if (!redrawn[static_cast<std::size_t>(column)]) continue;
      const Cell& cell = grid.at(grid_row, column);
      // Drawn with the wide character before it.
      if (cell.character != wide_continuation) {
        const bool cut = is_wide(cell.character) && column == viewport.columns;
        draw_cell(out, {row, column}, cut ? Cell{stand_in_glyph, cell.attribute, {}} : cell);
      }
      shown_[index_of({row, column})] = cell;
    }
  }
}

// The cells of a row that differ from what the terminal shows, and with
// each the other half of a wide character on either side: a terminal blanks
// the whole of a wide character one half of which is written over.
std::vector<bool> TerminalPresenter::cells_to_draw(const Grid& grid, int grid_row, int row, int columns) const {
  std::vector<bool> redrawn(static_cast<std::size_t>(columns) + 2, false);
  const auto continues = [&](int column) {
    if (column < 1 || column > columns) return false;
    const std::optional<Cell>& shown = shown_[index_of({row, column})];
    return grid.at(grid_row, column).character == wide_continuation || (shown && shown->character == wide_continuation);
  };
  for (int column = 1; column <= columns; ++column) {
    redrawn[static_cast<std::size_t>(column)] = shown_[index_of({row, column})] != grid.at(grid_row, column);
  }
  for (bool widened = true; widened;) {
    widened = false;
    for (int column = 1; column <= columns; ++column) {
      if (!redrawn[static_cast<std::size_t>(column)]) continue;
      for (const int other : {continues(column) ? column - 1 : 0, continues(column + 1) ? column + 1 : 0}) {
        if (other < 1 || redrawn[static_cast<std::size_t>(other)]) continue;
        redrawn[static_cast<std::size_t>(other)] = true;
        widened = true;
      }
    }
  }
  return redrawn;
}

void TerminalPresenter::draw_cell(std::string& out, Position at, const Cell& cell) {
  move_to(out, at);
  set_pen(out, sgr_for(cell.attribute));
  const int width = is_wide(cell.character) ? 2 : 1;
  // The very last cell is written with wrapping off: a terminal that wraps at
  // once would otherwise scroll the whole screen up.
  const bool last_cell = at.row == terminal_rows_ && at.column + width - 1 == terminal_columns_;
  if (last_cell) out += autowrap_off;
  append_cell(out, cell);
  if (last_cell) out += autowrap_on;
  // Past the last column this names no cell, so the next move is always
  // sent: right, since the terminal is then waiting to wrap.
  terminal_cursor_ = Position{at.row, at.column + width};
}

TerminalPresenter::Position TerminalPresenter::terminal_position(const CursorState& cursor,
                                                                 const Viewport& viewport) const {
  // viewport_for places the cursor's row within the viewport: grid row 14 with first_row 5 is
  // terminal row 10. A column beyond the terminal stays at its right edge: 80 on 60 columns
  // becomes 60.
  return Position{std::clamp(cursor.row, 1, Grid::rows) - viewport.first_row + 1,
                  std::clamp(cursor.column, 1, terminal_columns_)};
}

void TerminalPresenter::hide_the_cursor(std::string& out) {
  // An unknown state differs from false as well, so the sequence is then sent.
  if (cursor_shown_ != false) out += hide_cursor;
  cursor_shown_ = false;
}

void TerminalPresenter::show_cursor_at(std::string& out, Position at) {
  // Kept for draw_progress_line, which has no cursor state of its own to return to.
  writer_cursor_ = at;
  move_to(out, at);
  if (cursor_shown_ != true) out += show_cursor;
  cursor_shown_ = true;
}

void TerminalPresenter::add_bell(std::string& out) {
  // Several rings before one frame make a single bell.
  if (bell_pending_) out += '\a';
  bell_pending_ = false;
}

// Sends nothing when the cursor is already there, as it is between neighbouring cells of a row; an
// unknown position equals none, so the move is then sent.
void TerminalPresenter::move_to(std::string& out, Position at) {
  if (terminal_cursor_ == at) return;
  out += cursor_position(at.row, at.column);
  terminal_cursor_ = at;
}

void TerminalPresenter::set_pen(std::string& out, std::string_view sgr) {
  // Compared as text, which works because each pen starts with a reset and so does not depend on
  // the one before.
  if (pen_ == sgr) return;
  out += sgr;
  pen_ = sgr;
}

// Attribute 0x9E in ansi16 gives "\x1b[0;93;44;5m". The leading 0 clears what the last pen set,
// blinking included.
std::string TerminalPresenter::sgr_for(std::uint8_t attribute) const {
  std::string sgr = "\x1b[0";
  sgr += colour_parameters(attribute);
  if (blinks(attribute)) sgr += ";5";
  sgr += 'm';
  return sgr;
}

// Each non-empty result begins with ';' because it follows the reset's 0. Without colours,
// blinking is still added by sgr_for.
std::string TerminalPresenter::colour_parameters(std::uint8_t attribute) const {
  const int foreground = foreground_of(attribute);
  const int background = background_of(attribute);
  switch (mode_) {
    case ColorMode::none: return "";
    case ColorMode::ansi16: return ';' + ansi_foreground(foreground) + ';' + ansi_background(background);
    case ColorMode::truecolor: return ';' + rgb_colour(38, foreground) + ';' + rgb_colour(48, background);
  }
  return "";
}

// Row by row from 0: with 80 columns shown, row 2 column 3 is 80 + 3 - 1 = 82.
std::size_t TerminalPresenter::index_of(Position at) const {
  return static_cast<std::size_t>((at.row - 1) * shown_columns_ + at.column - 1);
}

void TerminalPresenter::forget_row(int terminal_row) {
  // On a terminal taller than the grid the bottom line lies below the tracked rows, so there is
  // nothing to forget.
  if (terminal_row > shown_rows_) return;
  for (int column = 1; column <= shown_columns_; ++column) shown_[index_of({terminal_row, column})].reset();
}

}  // namespace linkweft
