#pragma once
// The screen writer: the only way anything reaches the screen. It keeps the
// 25-row cell grid, the cursor and the current attribute, hands the grid to
// a Display whenever the program is about to wait or end, and tells the
// Display of every stroke of the cursor as it happens.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/display.h"
#include "console/grid.h"

namespace linkweft {

class ScreenWriter {
 public:
  // Last row of the text window; row 25 lies outside it.
  static constexpr int window_rows = 24;
  // Bit of the cursor shape word that hides the cursor.
  static constexpr std::uint16_t hidden_bit = 0x2000;

  // Before initialise, writes land from row 1, column 1 of an 80-column grid
  // in attribute 0Ah, and the hardware cursor is neither moved nor shown.
  explicit ScreenWriter(Display& display);

  // Start-up: attribute 07h, border 0, width from the display (40 when it is
  // narrower than 80 columns), the cursor hidden; the grid is not cleared.
  void initialise();

  // Normal end: presents the final grid with the cursor shown at the writer's
  // position, as the start-up shape had it.
  void restore();

  // Each given value changes the attribute (or the border); no cell changes.
  // Foreground 0-31 (16-31 blink), background 0-15, border 0-15; out of range
  // raises error 5, with the values before it already applied.
  void set_colour(std::optional<int> foreground, std::optional<int> background, std::optional<int> border);

  // Blanks all 25 rows in the current attribute; cursor to row 1, column 1.
  void clear_screen();

  // Takes a pending termination or break first; starts a fresh row when
  // `item` does not fit in the rest of the current one (tested at column 1
  // too); then writes it.
  void print_item(std::string_view item);

  // Writes at the cursor: ten control codes act, every other byte is stored
  // as its PC glyph in the current attribute and the cursor wraps at once
  // past the last column.
  void write_text(std::string_view text);

  // Stores `character` (a typed one, any Unicode character) at the cursor as
  // terminals do, in the current attribute: a character two cells wide in
  // the cursor's cell and the next, on the next row when only the last
  // column is left (that cell blanked); a joining one (a combining mark) on
  // the cell before the cursor, which stays; any other in one cell. Returns
  // how many cells the cursor went on: 0 to 3.
  int write_character(char32_t character);

  // Takes the last mark off the cell before the cursor, which stays.
  void erase_mark();

  // Cursor to column 1 of the next row, scrolling rows 1 to 24 from row 24.
  void new_line();

  // Shows the hardware cursor at the writer's position; returns the shape word
  // it had, for restore_cursor.
  std::uint16_t show_cursor();
  // Puts `shape` back: hidden again when that word says so.
  void restore_cursor(std::uint16_t shape);

  void set_attribute(std::uint8_t attribute) { attribute_ = attribute; }

  // Makes the display show the grid as it is now.
  void flush();

  const Grid& grid() const { return grid_; }
  CursorState cursor() const;
  std::uint8_t attribute() const { return attribute_; }
  int border() const { return border_; }
  int width() const { return grid_.width(); }

 private:
  void store(char32_t character);
  // Returns the cells the cursor went on: 2, or 3 past a blanked last column.
  int store_wide(char32_t character);
  void join_mark(char32_t mark);
  // Puts `cell` in `column` of the cursor's row, blanking what is left of a character two
  // cells wide that it covers half of.
  void put(int column, Cell cell);
  void advance();
  void control(std::uint8_t code);
  void tab();
  void cursor_right();
  void cursor_left();
  void next_row();
  void scroll_window();
  // Tells the display what the cursor just did.
  void follow(Stroke stroke, char32_t character = 0);
  static bool is_control(std::uint8_t code);

  Display& display_;
  Grid grid_;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attribute_ = 0x0A;
  int border_ = 0;
  std::uint16_t shape_ = 0x0607 | hidden_bit;
  std::uint16_t start_shape_ = 0x0607;
};

}  // namespace linkweft
