#pragma once
// The dialogue as a teletype prints it, for output with no screen to draw on:
// the characters the writer stores, in order and in UTF-8, a line break where
// a row ends or a new line is written, and nothing else: no escape sequence,
// no cursor movement. Built from the writer's strokes as they happen. It only
// composes bytes; writing them is the caller's job.
//
// A row that fills its last column ends at once on the screen, but its line
// break is printed only when something follows on the next row, so that an
// erasure of that last character needs no way back up.

#include <string>
#include <string_view>
#include <vector>

#include "console/display.h"
#include "console/grid.h"

namespace linkweft {

class Transcript {
 public:
  enum class Paper {
    // A terminal that can only print (TERM=dumb): what is typed is echoed at
    // once, an erasure is backspace, blank, backspace, and lines end in CR LF
    // (the terminal is in program mode, which sends bytes as they are). A
    // character prints as a display draws it (character_width.h), a mark
    // after its letter and a wide character over two columns, so the
    // carriage keeps step with the cursor; a mark taken off reprints its
    // letter.
    dumb_terminal,
    // A file or a pipe: what is typed goes out as the reply stands when its
    // line ends, so erasures leave nothing, every character as it was typed;
    // lines end in the host's own line end.
    file,
  };

  // `file_line_end` ends the lines of a file: LF, or CR LF where the host's
  // text files take it.
  explicit Transcript(Paper paper, std::string_view file_line_end = "\n");

  // The bytes that print the writer's latest stroke (see Display::follow).
  // Where the carriage cannot follow the cursor, back over a line break
  // already printed, or after a jump, a fresh line (or the current one, when
  // the carriage stands at its start) gets the cursor's row as it now
  // stands, up to the cursor.
  std::string follow(Stroke stroke, char32_t character, const Grid& grid, const CursorState& cursor);

  // The end of the run: a reply still being typed as it stands, then a line
  // break unless the carriage is at the start of a line.
  std::string finish();

 private:
  bool holds_typing(Stroke stroke, const CursorState& cursor) const;
  void hold(Stroke stroke, const Grid& grid, const CursorState& cursor);
  void print_held(std::string& out);
  void print_stored(std::string& out, const Grid& grid, const CursorState& cursor);
  void print_unmarked(std::string& out, const Grid& grid, const CursorState& cursor);
  // How many cells the writer's last store filled, ending before the cursor.
  int cells_stored(const CursorState& cursor) const;
  void print(std::string& out, const Cell& cell);
  void append_shown(std::string& out, const Cell& cell) const;
  void end_line(std::string& out);
  void line_break(std::string& out);
  void go_back(std::string& out, const Grid& grid, const CursorState& cursor);
  void reprint(std::string& out, const Grid& grid, const CursorState& cursor);

  Paper paper_;
  std::string_view line_end_;
  int width_ = 80;
  // The teletype's column, from 1; one past the row's width when the row is
  // full and its line break not printed yet.
  int carriage_ = 1;
  // The writer's cursor before the stroke being followed.
  CursorState writer_;
  // On paper, the reply being typed: its cells and how many of them stand
  // before the cursor.
  std::vector<Cell> typed_;
  std::size_t typed_length_ = 0;
};

}  // namespace linkweft
