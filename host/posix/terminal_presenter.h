#pragma once
// Turns the cell grid into the bytes that make a terminal show it: each
// cell's character in UTF-8 with its marks, a wide one over its two cells,
// the stand-in for one no terminal draws alike (character_width.h), PC
// colours as SGR, drawn by difference against what was sent before. It only composes bytes; writing them, each
// returned string with a single write, is the caller's job.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.h"
#include "console/grid.h"
#include "host/posix/written_line.h"
#include "join/copy_progress.h"

namespace linkweft {

// How the PC colours reach the terminal.
enum class ColorMode {
  none,       // the terminal's default colours throughout; blink still blinks
  ansi16,     // the 16 ANSI colours
  truecolor,  // the exact PC palette in 24-bit colour
};

// The mode asked for by the environment values of NO_COLOR and COLORTERM
// (null when unset): none when NO_COLOR is non-empty, else truecolor when
// COLORTERM is "truecolor" or "24bit", else ansi16.
ColorMode color_mode_from_environment(const char* no_color, const char* colorterm);

class TerminalPresenter {
 public:
  // The smallest terminal the grid is drawn on: narrower than the 40-column
  // screen, or too short to show a prompt with the reply under it and a row
  // or two before them, it shows one line saying so instead.
  static constexpr int minimum_columns = 40;
  static constexpr int minimum_rows = 5;

  // For a terminal of `terminal_rows` x `terminal_columns` cells (each at
  // least 1; smaller values count as 1).
  TerminalPresenter(ColorMode mode, int terminal_rows, int terminal_columns);

  // Opens the presentation: pushes every visible line of the terminal into
  // its scrollback, hides the cursor and homes it. The next render paints in
  // full.
  std::string start();

  // Makes the terminal show `grid` from its top-left corner: sends only the
  // cells that differ from what it shows (all of them after start, resize or
  // repaint_all, or when the grid has just become blank, with the whole
  // display erased to default colours first). Then shows the cursor at the
  // writer's position when `cursor.visible`, else hides it, and rings a bell
  // rung since the last render.
  //
  // A terminal of 25 rows or more shows grid rows 1-25, one of 24 rows 1-24;
  // a shorter one the rows nearest the top that include the cursor row.
  // Grid columns past the terminal's width are not shown. While a progress
  // line stands, the terminal's bottom line is left to it. A terminal smaller
  // than minimum_columns x minimum_rows shows only the line "terminal too
  // small: 40x5 needed" (cut to its width) with the cursor hidden, until a
  // resize gives it room.
  std::string render(const Grid& grid, const CursorState& cursor);

  // The terminal now has this size; the next render paints in full.
  void resize(int terminal_rows, int terminal_columns);

  // The terminal's contents are no longer known (after a stop, say); the
  // next render paints in full.
  void repaint_all();

  // Makes the next render, or finish, ring the terminal's bell.
  void ring_bell();

  // Shows how far the copy of the source `name` has got: `copied` of `total`
  // bytes after `seconds_elapsed` seconds, as a percentage and a rate (see
  // progress_text.h), where it covers
  // nothing of the grid: on a terminal of 26 rows or more its bottom line,
  // below the grid; on one of 25 rows that line, the grid's row 25, which
  // the dialogue leaves blank; both in the colours of the grid's bottom row
  // and shortened to end short of the last column. On a terminal of 24 rows
  // or fewer, or one too small, it becomes the terminal's title instead, the
  // title found pushed onto the terminal's title stack first. Replaces an
  // earlier progress; returns the cursor to where it was if it is shown.
  std::string progress(const Grid& grid, const Progress& progress);

  // Drops the progress: the next render restores its line from the grid (or
  // blanks it when it lies outside the grid), or empties the title and pops
  // the one found back from the title stack.
  void end_progress();

  // What a stop during a copy writes before the shell takes the terminal:
  // the progress line erased and the cursor at the writer's position, as
  // at a prompt. Nothing is remembered of it: after the stop the terminal
  // is repainted in full.
  std::string stop_preamble(const Grid& grid, const CursorState& cursor) const;

  // Told of each of the writer's strokes, for the line the program wrote
  // last (see WrittenLine).
  void follow(Stroke stroke, const CursorState& cursor) { written_.follow(stroke, cursor); }

  // Closes the presentation: the progress withdrawn, the last changes of
  // `grid`, then default attributes, the cursor shown at the writer's
  // position, and a bell if one was rung. The screen is left as it is for
  // the shell to carry on below: when the cursor is not in column 1, it goes
  // on to the start of the next line. A terminal too small for the grid
  // keeps its one line, and under it, in plain text, the last line the
  // dialogue wrote, whole over the rows it took (the error line, DONE!,
  // the prompt with what was typed after it); without strokes followed,
  // the last row holding anything.
  std::string finish(const Grid& grid, const CursorState& cursor);

 private:
  struct Position {
    int row;
    int column;
    bool operator==(const Position&) const = default;
  };

  // The part of the grid on the terminal: `rows` grid rows from `first_row`
  // on terminal rows 1 up, and grid columns 1 to `columns`.
  struct Viewport {
    int first_row;
    int rows;
    int columns;
  };

  enum class ProgressPlace { none, bottom_line, title };

  Viewport viewport_for(const Grid& grid, const CursorState& cursor) const;
  // The cells, and the erase before them.
  void draw(std::string& out, const Grid& grid, const Viewport& viewport);
  bool needs_full_paint(const Grid& grid, const Viewport& viewport) const;
  bool shows(const Grid& grid, const Viewport& viewport) const;
  void erase_display(std::string& out);
  void erase_progress_line(std::string& out);
  void draw_changed_cells(std::string& out, const Grid& grid, const Viewport& viewport);
  std::vector<bool> cells_to_draw(const Grid& grid, int grid_row, int row, int columns) const;
  void draw_cell(std::string& out, Position at, const Cell& cell);
  Position terminal_position(const CursorState& cursor, const Viewport& viewport) const;
  void hide_the_cursor(std::string& out);
  void show_cursor_at(std::string& out, Position at);
  static std::string last_row_written(const Grid& grid, const CursorState& cursor);
  static std::string rows_text(const Grid& grid, RowSpan rows);
  bool too_small() const;
  std::string too_small_text() const;
  void show_too_small(std::string& out);
  ProgressPlace progress_place() const;
  // `text` laid out in cells as typed characters are.
  void draw_progress_line(std::string& out, std::uint8_t attribute, const std::u32string& text);
  void withdraw_progress(std::string& out);
  int room_on_a_line() const;
  void add_bell(std::string& out);
  void move_to(std::string& out, Position at);
  void set_pen(std::string& out, std::string_view sgr);
  std::string sgr_for(std::uint8_t attribute) const;
  std::string colour_parameters(std::uint8_t attribute) const;
  std::size_t index_of(Position at) const;
  void forget_row(int terminal_row);
  Position bottom_left() const { return {terminal_rows_, 1}; }

  ColorMode mode_;
  int terminal_rows_;
  int terminal_columns_;
  // What each terminal cell of the viewport shows; nothing where it must be
  // drawn. Sized by `shown_rows_` x `shown_columns_`.
  std::vector<std::optional<Cell>> shown_;
  int shown_rows_ = 0;
  int shown_columns_ = 0;
  bool full_paint_pending_ = true;
  // Where the terminal's cursor is; nothing when not known.
  std::optional<Position> terminal_cursor_;
  // The SGR sequence in force on the terminal; empty when not known.
  std::string pen_;
  std::optional<bool> cursor_shown_;
  Position writer_cursor_{1, 1};
  bool bell_pending_ = false;
  bool too_small_shown_ = false;
  WrittenLine written_;
  // Where a progress stands; ended when the next render is to withdraw it.
  ProgressPlace progress_place_ = ProgressPlace::none;
  bool progress_ended_ = false;
};

}  // namespace linkweft
