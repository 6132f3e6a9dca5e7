/*
 * Checks the presenter by what a terminal shows after receiving its bytes: cells, colours, cursor,
 * title, bell and scrollback. Bench joins a TerminalPresenter to a VirtualTerminal and feeds it
 * whatever start, render, progress and finish return, so the two stay in step. The tests build a
 * grid, render it and compare the terminal with it, mostly through differences(), and some feed
 * bytes of their own to play the shell or another program. A bench is started before its first
 * render. Calls that return no bytes, such as resize, ring_bell, repaint_all and end_progress,
 * take effect on the terminal with the next render or finish.
 */
#include "host/posix/terminal_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/character_width.h"
#include "console/cp437.h"
#include "host/posix/terminal_reset.h"
#include "support/virtual_terminal.h"

namespace linkweft {
namespace {

using testing::characters_of;
using testing::VirtualTerminal;

// A presenter and the terminal its bytes go to.
struct Bench {
  Bench(int rows, int columns, ColorMode mode = ColorMode::ansi16, bool title_stack = true)
      : presenter(mode, rows, columns), terminal(rows, columns, title_stack) {}

  std::string start() { return fed(presenter.start()); }
  std::string render(const Grid& grid, const CursorState& cursor = {}) { return fed(presenter.render(grid, cursor)); }
  std::string finish(const Grid& grid, const CursorState& cursor = {}) { return fed(presenter.finish(grid, cursor)); }
  std::string progress(const Grid& grid, std::uint64_t copied, std::uint64_t total, double seconds,
                       std::string_view name = "part.bin") {
    return fed(presenter.progress(grid, Progress{name, copied, total, seconds}));
  }
  // Both sides must learn the new size. The presenter hands back no bytes here, so the terminal is
  // not redrawn until the next render.
  void resize(int rows, int columns) {
    terminal.resize(rows, columns);
    presenter.resize(rows, columns);
  }
  // The bytes are also handed back, so a test can measure them, search them or play them on
  // another terminal.
  std::string fed(std::string bytes) {
    terminal.feed(bytes);
    return bytes;
  }

  TerminalPresenter presenter;
  VirtualTerminal terminal;
};

// A different character and attribute in every cell, so a cell drawn in the
// wrong place shows. Attributes 01h-7Fh, none blinking, never 00h.
std::uint8_t mark_character(int row, int column) {
  // The result lies between 33 and 126, so it is a visible ASCII character and no blank. Row 1,
  // column 1 gives 33 + 20 = 53, the digit 5. As 13 and 94 share no factor, a row of 80 cells
  // holds no character twice, and a shift sideways shows.
  return static_cast<std::uint8_t>(33 + (row * 7 + column * 13) % 94);
}
// Row 1, column 1 gives 1 + 6 = 07h. The value steps by one per column and repeats after 127, so
// it too is unique within a row of 80.
std::uint8_t mark_attribute(int row, int column) { return static_cast<std::uint8_t>(1 + (row * 5 + column) % 127); }

// Rows and columns count from 1, as on the terminal, so no offset is needed when the two are
// compared.
Grid marked_grid(int width) {
  Grid grid(width);
  for (int row = 1; row <= Grid::rows; ++row) {
    for (int column = 1; column <= width; ++column) {
      grid.at(row, column) = Cell{mark_character(row, column), mark_attribute(row, column)};
    }
  }
  return grid;
}

Grid blank_grid(int width, std::uint8_t attribute) {
  Grid grid(width);
  for (int row = 1; row <= Grid::rows; ++row) {
    for (int column = 1; column <= width; ++column) grid.at(row, column) = Cell{' ', attribute};
  }
  return grid;
}

std::string code_point(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

std::string position(int row, int column) {
  std::string text(1, '(');
  text += std::to_string(row);
  text += ',';
  text += std::to_string(column);
  text += ')';
  return text;
}

// How the terminal differs from showing `grid` with grid row `first_row` on
// its top row, and nothing but default blanks around it; empty when it
// matches. Lists the first few cells that differ. Terminal row
// `skipped_row` is left out.
std::string differences(const VirtualTerminal& terminal, const Grid& grid, int first_row, ColorMode mode,
                        int skipped_row = 0) {
  std::string found;
  int count = 0;
  for (int row = 1; row <= terminal.rows(); ++row) {
    if (row == skipped_row) continue;
    for (int column = 1; column <= terminal.columns(); ++column) {
      // With first_row 5, terminal row 20 must show grid row 24. Beyond the grid's last row or its
      // width the terminal must hold a blank in default colours. A terminal narrower than the grid
      // needs no special case, since the loop runs over the terminal's own columns.
      const int grid_row = first_row + row - 1;
      const bool inside = grid_row <= Grid::rows && column <= grid.width();
      const Cell cell = inside ? grid.at(grid_row, column) : Cell{' ', 0};
      const bool coloured = inside && mode != ColorMode::none;
      const char32_t glyph = cell.character;
      // The low four bits are the foreground, the next three the background and the top bit the
      // blink. 9Ch, for example, is foreground 12 on background 1, blinking.
      const int foreground = coloured ? cell.attribute & 0x0F : VirtualTerminal::default_colour;
      const int background = coloured ? (cell.attribute >> 4) & 0x07 : VirtualTerminal::default_colour;
      // Blinking is not a colour, so it is expected even when the mode is ColorMode::none.
      const bool blink = inside && (cell.attribute & 0x80) != 0;
      if (terminal.glyph(row, column) == glyph && terminal.foreground(row, column) == foreground &&
          terminal.background(row, column) == background && terminal.blink(row, column) == blink &&
          !terminal.other_attributes(row, column)) {
        continue;
      }
      // Five cells are enough to recognise a shift or a wrong colour. Counting goes on past them
      // so that the total can be given at the end.
      if (++count <= 5) {
        found += position(row, column) + " shows " + code_point(terminal.glyph(row, column)) + " fg " +
                 std::to_string(terminal.foreground(row, column)) + " bg " +
                 std::to_string(terminal.background(row, column)) + "; wanted " + code_point(glyph) + " fg " +
                 std::to_string(foreground) + " bg " + std::to_string(background) + "\n";
      }
    }
  }
  if (count > 5) found += std::to_string(count) + " cells differ in all\n";
  return found;
}

// Cells of a terminal that anything was drawn on since it was made.
std::set<std::pair<int, int>> touched_cells(const VirtualTerminal& terminal) {
  std::set<std::pair<int, int>> touched;
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      // A blank drawn in default colours cannot be told from an untouched cell, so a test that
      // relies on this must draw something visible or coloured.
      if (terminal.glyph(row, column) != U' ' || !terminal.default_colours(row, column)) touched.insert({row, column});
    }
  }
  return touched;
}

// --- The terminal stand-in reads colours as a terminal defines them --------

constexpr int foreign = VirtualTerminal::foreign_colour;
constexpr int default_colour = VirtualTerminal::default_colour;

struct SgrColourCase {
  const char* sgr;
  bool foreground;
  int pc_colour;
};

// ANSI orders its colours black, red, green, yellow, blue, magenta, cyan,
// white; the PC's brown is the ANSI yellow.
// clang-format off
constexpr SgrColourCase sgr_colours[] = {
    {"30", true, 0},  {"31", true, 4},  {"32", true, 2},  {"33", true, 6},  {"34", true, 1},  {"35", true, 5},
    {"36", true, 3},  {"37", true, 7},  {"90", true, 8},  {"91", true, 12}, {"92", true, 10}, {"93", true, 14},
    {"94", true, 9},  {"95", true, 13}, {"96", true, 11}, {"97", true, 15}, {"40", false, 0}, {"41", false, 4},
    {"42", false, 2}, {"43", false, 6}, {"44", false, 1}, {"45", false, 5}, {"46", false, 3}, {"47", false, 7},
    {"38;2;170;85;0", true, 6},       {"48;2;0;0;170", false, 1},     {"38;2;85;255;85", true, 10},
    {"38;2;255;255;85", true, 14},    {"48;2;170;170;170", false, 7}, {"38;2;85;85;85", true, 8},
    {"38;2;171;85;0", true, foreign}, {"38;5;200", true, foreign},    {"39", true, default_colour},
    {"49", false, default_colour},
};
// clang-format on

TEST(VirtualTerminalColours, ReadsSgrColoursAsPcColours) {
  // Each row of the table gets a new terminal, and the X printed after the sequence carries the
  // colour to be read. Code 33, the ANSI yellow, must read as PC colour 6. The true-colour value
  // 171;85;0 is one step away from brown's 170;85;0 and must count as foreign: only exact palette
  // values match.
  for (const SgrColourCase& row : sgr_colours) {
    SCOPED_TRACE(row.sgr);
    VirtualTerminal terminal(2, 10);
    terminal.feed(std::string("\x1b[") + row.sgr + "mX");
    const int shown = row.foreground ? terminal.foreground(1, 1) : terminal.background(1, 1);
    EXPECT_EQ(shown, row.pc_colour);
  }
}

// --- Characters on the terminal --------------------------------------------

// The 256 PC glyphs laid out 64 to a row on rows 1-4.
Grid every_glyph_grid() {
  Grid grid(80);
  for (int code = 0; code <= 0xFF; ++code) {
    // Code 41h is 65, which lands in row 2, column 2. The 256 codes fill rows 1 to 4 up to column
    // 64.
    grid.at(1 + code / 64, 1 + code % 64).character = cp437_glyph(static_cast<std::uint8_t>(code));
  }
  return grid;
}

TEST(PresentedCharacters, EveryPcGlyphShowsAsItselfInOneCell) {
  Bench bench(25, 80);
  bench.start();
  bench.render(every_glyph_grid());
  for (int code = 0; code <= 0xFF; ++code) {
    EXPECT_EQ(bench.terminal.glyph(1 + code / 64, 1 + code % 64), cp437_glyph(static_cast<std::uint8_t>(code))) << code;
  }
  EXPECT_EQ(bench.terminal.glyph(1, 9), U'\u25D8') << "the glyph of byte 8 must not move the cursor back";
}

TEST(PresentedCharacters, NoCharacterReachesTheTerminalAsAControl) {
  Bench bench(25, 80);
  bench.start();
  Grid grid = every_glyph_grid();
  const char32_t controls[] = {U'\0', U'\a', U'\b', U'\n', U'\r', U'\x1b', U'\x7f', U'\x85', U'\x9b'};
  // Row 6 lies below the four rows of glyphs, so the raw controls are added without replacing one
  // of them.
  for (std::size_t i = 0; i < std::size(controls); ++i) grid.at(6, 1 + static_cast<int>(i)).character = controls[i];
  const std::string bytes = bench.render(grid);
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    // ESC has to be let through because the presenter's own sequences begin with it. Bytes from
    // 80h up belong to UTF-8 characters.
    EXPECT_TRUE(code >= 0x20 || code == 0x1B) << "control byte " << int{code} << " sent";
  }
  // The controls 85h and 9Bh would travel as two-byte UTF-8 sequences, which the byte check above
  // lets pass, so they are looked for separately.
  EXPECT_EQ(bytes.find("\xc2\x85"), std::string::npos);
  EXPECT_EQ(bytes.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(bench.terminal.bells(), 0);
  EXPECT_EQ(bench.terminal.scrollback_lines(), 25) << "only the start pushes lines";
}

// `text` laid into row `row` from `column` as the writer lays typed
// characters: a wide one and its continuation, a mark on the cell before.
int lay(Grid& grid, int row, int column, std::u32string_view text) {
  // A wide character fills its own cell and puts wide_continuation in the next. The result is the
  // first free column, where the caller can lay more text. The caller must keep the text within
  // the grid's width.
  for (const char32_t character : text) {
    const CharacterWidth width = width_of(character);
    // A mark in column 1 has no cell before it and falls through to take a cell of its own. After
    // a wide character the cell before is its continuation, so the mark goes one further back: for
    // U+65E5 laid at column 1, column is then 3 and the mark lands in column 1.
    if (width == CharacterWidth::joins && column > 1) {
      Cell& before = grid.at(row, column - 1);
      (before.character == wide_continuation ? grid.at(row, column - 2) : before).marks.push_back(character);
      continue;
    }
    grid.at(row, column++).character = character;
    if (width == CharacterWidth::two) grid.at(row, column++).character = wide_continuation;
  }
  return column;
}

// Typed characters in the cells terminals give them: wide ones over two,
// marks on their letter, and the stand-in only for what no terminal draws
// alike; every cell after them stays in its column.
TEST(PresentedCharacters, EachCharacterTakesTheCellsTerminalsGiveIt) {
  struct Case {
    std::u32string typed;
    int cells;
    std::u32string shown;  // as the terminal's cells read back
  };
  const Case cases[] = {
      {U"\u20AC", 1, U"\u20AC"},
      {U"\u0416", 1, U"\u0416"},
      {U"\u0627", 1, U"\u0627"},
      {U"\u65E5", 2, U"\u65E5"},
      {U"\uAC00", 2, U"\uAC00"},
      {U"\uFF21", 2, U"\uFF21"},
      {U"\U0001F600", 2, U"\U0001F600"},
      {U"e\u0301", 1, U"e\u0301"},
      {U"\u65E5\u0301", 2, U"\u65E5\u0301"},
      {U"\U0001D400", 1, U"\U0001D400"},
      {U"\u0378", 1, std::u32string(1, stand_in_glyph)},
      {U"\uE000", 1, std::u32string(1, stand_in_glyph)},
  };
  Grid grid(80);
  int column = 1;
  // The bar after each case marks where the next column must be. One character drawn too wide or
  // too narrow would push its own bar and those behind it out of place.
  for (const Case& c : cases) column = lay(grid, 3, column, c.typed + U"|");
  Bench bench(25, 80);
  bench.start();
  bench.render(grid);
  std::u32string expected;
  for (const Case& c : cases) expected += c.shown + U"|";
  EXPECT_EQ(bench.terminal.text(3), testing::utf8(expected));
  column = 1;
  for (const Case& c : cases) {
    // The first three cases take two columns each, bar included, so the fourth starts at column 7.
    // Its wide character covers 7 and 8, and the bar must stand at 9.
    column += c.cells;
    EXPECT_EQ(bench.terminal.glyph(3, column), U'|') << testing::utf8(c.typed) << " moved what follows";
    ++column;
  }
}

// A terminal blanks the whole of a wide character half of which is written
// over: what the grid holds beside it is drawn again.
TEST(PresentedCharacters, WideCharactersChangedInPartShowTheGridAsItIs) {
  struct Case {
    const char* what;
    std::u32string before;
    std::u32string after;
  };
  // Where half of a wide character is replaced, the other half becomes a blank in the grid, hence
  // the spaces in "y x" and " yx". The terminal has to end up with the same blank, and with the x
  // beside it still in place.
  const Case cases[] = {
      {"wide after narrow", U"ab", U"a\u4E2D"},
      {"narrow over the first half", U"\u4E2Dx", U"y x"},
      {"narrow over the second half", U"\u4E2Dx", U" yx"},
      {"wide shifted by one", U"\u4E2D\u6587", U"a\u4E2D\u6587"},
      {"mark added", U"e", U"e\u0301"},
      {"mark taken off", U"e\u0301", U"e"},
  };
  for (const Case& c : cases) {
    Grid grid(80);
    lay(grid, 2, 5, c.before);
    Bench bench(25, 80);
    bench.start();
    bench.render(grid);
    Grid changed(80);
    lay(changed, 2, 5, c.after);
    bench.render(changed);
    // The reference is a second terminal that is given the changed grid alone and draws it from
    // nothing. The first one, which got there by an update, must not differ from it.
    Bench fresh(25, 80);
    fresh.start();
    fresh.render(changed);
    EXPECT_EQ(bench.terminal.text(2), fresh.terminal.text(2)) << c.what;
    // The text starts at column 5 and reaches column 9 at most, so twelve columns also take in the
    // neighbours on both sides.
    for (int column = 1; column <= 12; ++column) {
      EXPECT_EQ(bench.terminal.glyph(2, column), fresh.terminal.glyph(2, column)) << c.what << " column " << column;
    }
  }
}

// --- Colours ---------------------------------------------------------------

// All 256 attributes, in the first cells of rows 1-4.
Grid every_attribute_grid() {
  Grid grid(80);
  for (int attribute = 0; attribute <= 0xFF; ++attribute) {
    // Attribute CEh is 206 and goes to row 4, column 15. The character is a visible one, so a
    // wrong foreground would show to a user as well.
    grid.at(1 + attribute / 64, 1 + attribute % 64) = Cell{'#', static_cast<std::uint8_t>(attribute)};
  }
  return grid;
}

TEST(PresentedColours, EveryAttributeShowsItsColoursAndBlink) {
  // The same grid serves all three modes because differences() adapts what it expects: palette
  // colours in the first two, default colours in the last, and the blink in each.
  for (const ColorMode mode : {ColorMode::ansi16, ColorMode::truecolor, ColorMode::none}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Bench bench(25, 80, mode);
    bench.start();
    const Grid grid = every_attribute_grid();
    bench.render(grid);
    EXPECT_EQ(differences(bench.terminal, grid, 1, mode), "");
  }
}

TEST(PresentedColours, TrueColourSendsThePaletteItselfAndSixteenColoursNone) {
  Grid grid(80);
  grid.at(1, 1) = Cell{'b', 0x06};  // brown on black
  Bench exact(25, 80, ColorMode::truecolor);
  Bench ansi(25, 80, ColorMode::ansi16);
  exact.start();
  ansi.start();
  // Attribute 06h is PC brown, whose palette value is 170, 85, 0. True colour must send these
  // numbers. In sixteen colours the marker of a true-colour sequence, ";2;", must be absent, which
  // leaves the shade to the terminal.
  EXPECT_NE(exact.render(grid).find("38;2;170;85;0"), std::string::npos);
  EXPECT_EQ(ansi.render(grid).find(";2;"), std::string::npos);
}

// The two settings as the environment would give them, with a null pointer for a variable that is
// not set, and the mode they must lead to.
struct EnvironmentCase {
  const char* no_color;
  const char* colorterm;
  ColorMode mode;
};

constexpr EnvironmentCase environments[] = {
    {nullptr, nullptr, ColorMode::ansi16},    {nullptr, "truecolor", ColorMode::truecolor},
    {nullptr, "24bit", ColorMode::truecolor}, {nullptr, "256color", ColorMode::ansi16},
    {nullptr, "", ColorMode::ansi16},         {"1", nullptr, ColorMode::none},
    {"1", "truecolor", ColorMode::none},      {"", "truecolor", ColorMode::truecolor},
    {"", nullptr, ColorMode::ansi16},
};

TEST(ColorModeFromEnvironment, NoColorWinsThenColortermDecides) {
  // A no_color of "1" turns colour off even beside a colorterm of "truecolor". With no_color
  // unset, "truecolor" and "24bit" select true colour, while "256color" stays at the sixteen ANSI
  // colours.
  for (const EnvironmentCase& row : environments) {
    SCOPED_TRACE(std::string(row.no_color ? row.no_color : "(unset)") + " / " +
                 (row.colorterm ? row.colorterm : "(unset)"));
    EXPECT_EQ(color_mode_from_environment(row.no_color, row.colorterm), row.mode);
  }
}

// --- Drawing by difference -------------------------------------------------

TEST(DrawingByDifference, AnUnchangedGridSendsNothing) {
  Bench bench(25, 80);
  bench.start();
  const Grid grid = marked_grid(80);
  bench.render(grid);
  EXPECT_EQ(bench.render(grid), "");
}

struct ChangeCase {
  const char* name;
  std::vector<std::pair<int, int>> cells;
};

// The cases cover both corners of the grid, neighbours that can share one cursor movement, and a
// step from near the end of row 2 to the start of row 3.
const ChangeCase changes[] = {
    {"one cell", {{12, 40}}},
    {"first and last cells", {{1, 1}, {25, 80}}},
    {"a run in a row", {{7, 10}, {7, 11}, {7, 12}, {7, 13}}},
    {"scattered", {{2, 79}, {3, 1}, {20, 33}, {24, 80}}},
};

TEST(DrawingByDifference, SendsOnlyTheChangedCells) {
  for (const ChangeCase& change : changes) {
    SCOPED_TRACE(change.name);
    Bench bench(25, 80);
    bench.start();
    Grid grid = blank_grid(80, 0x07);
    // The first render paints the whole screen, and its size is the yardstick: each update below
    // must be smaller than a twentieth of it.
    const std::size_t full_size = bench.render(grid).size();
    std::set<std::pair<int, int>> changed;
    for (const auto& [row, column] : change.cells) {
      grid.at(row, column) = Cell{'*', 0x1E};
      changed.insert({row, column});
    }
    const std::string update = bench.render(grid);
    EXPECT_EQ(differences(bench.terminal, grid, 1, ColorMode::ansi16), "");
    EXPECT_LT(update.size() * 20, full_size);
    // Played on an empty terminal, the update draws nothing but those cells.
    VirtualTerminal fresh(25, 80);
    // The new terminal knows nothing of the earlier paint, so the update has to bring its own
    // cursor positions and colours. A cell sent without need would appear among the touched ones.
    fresh.feed(update);
    EXPECT_EQ(touched_cells(fresh), changed);
  }
}

TEST(DrawingByDifference, AnAttributeChangeAloneIsDrawn) {
  Bench bench(25, 80);
  bench.start();
  Grid grid = marked_grid(80);
  bench.render(grid);
  // Marked cells do not blink, so CEh, foreground 14 on background 4 with blink, differs from what
  // was there. The character stays the same, so comparing characters alone would miss the change.
  grid.at(5, 5).attribute = 0xCE;
  EXPECT_FALSE(bench.render(grid).empty());
  EXPECT_EQ(differences(bench.terminal, grid, 1, ColorMode::ansi16), "");
}

TEST(DrawingByDifference, AGridThatBecomesBlankBlanksTheWholeTerminal) {
  Bench bench(30, 100);
  bench.start();
  bench.render(marked_grid(80));
  // Both texts lie outside the 80 by 25 cells of the grid, in row 28 and from column 85. Comparing
  // grid cells would not find them, so they go away only if the whole terminal is cleared.
  bench.terminal.feed("\x1b[28;90Hleft over\x1b[3;85Hmore");  // another writer's text around the grid
  const Grid cleared = blank_grid(80, 0x0A);
  bench.render(cleared);
  EXPECT_EQ(differences(bench.terminal, cleared, 1, ColorMode::ansi16), "");
  EXPECT_EQ(bench.render(cleared), "") << "a blank grid already shown is not painted again";
}

TEST(DrawingByDifference, ANarrowerGridLeavesNothingBesideIt) {
  Bench bench(25, 80);
  bench.start();
  bench.render(marked_grid(80));
  // The first grid drew columns 41 to 80, which this one does not have. No cell of the new grid
  // would overwrite them, so the change of width itself must lead to their being blanked.
  const Grid narrow = marked_grid(40);
  bench.render(narrow);
  EXPECT_EQ(differences(bench.terminal, narrow, 1, ColorMode::ansi16), "");
}

TEST(DrawingByDifference, RepaintAllRedrawsWhatTheTerminalLost) {
  Bench bench(25, 80);
  bench.start();
  const Grid grid = marked_grid(80);
  bench.render(grid);
  bench.terminal.feed("\x1b[0m\x1b[2J");  // as if another program had used the terminal meanwhile
  // The grid has not changed, and by difference alone nothing would be sent. This call tells the
  // presenter that what it drew before can no longer be relied on.
  bench.presenter.repaint_all();
  bench.render(grid);
  EXPECT_EQ(differences(bench.terminal, grid, 1, ColorMode::ansi16), "");
}

// --- Cursor ----------------------------------------------------------------

struct CursorCase {
  int terminal_rows;
  int terminal_columns;
  CursorState cursor;
  int shown_row;
  int shown_column;
};

// On 20 rows a cursor in grid row 24 makes the window start at row 5, so it shows in row 24 - 5 +
// 1 = 20. Column 70 does not exist on 60 columns, and the cursor is held at the last one.
constexpr CursorCase cursors[] = {
    {25, 80, {5, 10, true}, 5, 10}, {25, 80, {24, 80, true}, 24, 80}, {24, 80, {14, 1, true}, 14, 1},
    {20, 80, {24, 3, true}, 20, 3}, {25, 60, {3, 70, true}, 3, 60},   {30, 100, {1, 1, true}, 1, 1},
};

TEST(PresentedCursor, ShowsAtTheWritersPositionWhenVisible) {
  for (const CursorCase& row : cursors) {
    SCOPED_TRACE(position(row.cursor.row, row.cursor.column) + " on " + std::to_string(row.terminal_rows) + "x" +
                 std::to_string(row.terminal_columns));
    Bench bench(row.terminal_rows, row.terminal_columns);
    bench.start();
    bench.render(marked_grid(80), row.cursor);
    EXPECT_TRUE(bench.terminal.cursor_visible());
    EXPECT_EQ(bench.terminal.cursor_row(), row.shown_row);
    EXPECT_EQ(bench.terminal.cursor_column(), row.shown_column);
  }
}

TEST(PresentedCursor, HiddenUnlessVisibleAndFollowsEachChange) {
  Bench bench(25, 80);
  bench.start();
  const Grid grid = marked_grid(80);
  // The grid stays the same in all four renders, so each step depends on the cursor state alone:
  // hidden, shown, moved, hidden again.
  bench.render(grid, {3, 4, false});
  EXPECT_FALSE(bench.terminal.cursor_visible());
  bench.render(grid, {3, 4, true});
  EXPECT_TRUE(bench.terminal.cursor_visible());
  bench.render(grid, {9, 2, true});
  EXPECT_EQ(bench.terminal.cursor_row(), 9);
  EXPECT_EQ(bench.terminal.cursor_column(), 2);
  bench.render(grid, {9, 2, false});
  EXPECT_FALSE(bench.terminal.cursor_visible());
}

// --- Viewport --------------------------------------------------------------

struct ViewportCase {
  int terminal_rows;
  int terminal_columns;
  int grid_width;
  int cursor_row;
  int first_row_shown;
};

// The window starts at row 1 unless the cursor would fall below it, and then moves down just far
// enough. With 20 rows, cursor row 20 still gives 1, while row 24 gives 24 - 20 + 1 = 5. With 5
// rows, row 24 gives 20.
constexpr ViewportCase viewports[] = {
    {25, 80, 80, 24, 1}, {24, 80, 80, 24, 1}, {20, 80, 80, 5, 1},  {20, 80, 80, 20, 1},
    {20, 80, 80, 24, 5}, {20, 40, 40, 23, 4}, {25, 60, 80, 1, 1},  {25, 40, 40, 12, 1},
    {30, 100, 80, 1, 1}, {27, 80, 40, 24, 1}, {5, 80, 80, 24, 20}, {5, 40, 40, 3, 1},
};

TEST(Viewport, ShowsTheRowsAroundTheCursorAndClipsColumns) {
  for (const ViewportCase& row : viewports) {
    SCOPED_TRACE(std::to_string(row.terminal_rows) + "x" + std::to_string(row.terminal_columns) + ", width " +
                 std::to_string(row.grid_width) + ", cursor row " + std::to_string(row.cursor_row));
    Bench bench(row.terminal_rows, row.terminal_columns);
    bench.start();
    const Grid grid = marked_grid(row.grid_width);
    // The cursor is hidden, yet its row still decides which part of the grid is shown.
    bench.render(grid, {row.cursor_row, 1, false});
    EXPECT_EQ(differences(bench.terminal, grid, row.first_row_shown, ColorMode::ansi16), "");
  }
}

TEST(Viewport, FollowsTheCursorAsItMoves) {
  Bench bench(20, 80);
  bench.start();
  Grid grid = marked_grid(80);
  bench.render(grid, {10, 1, false});
  // This cell changes in the same render that moves the window from row 1 to row 5, so the update
  // must find it at its new place, terminal row 20.
  grid.at(24, 7) = Cell{'!', 0x4F};
  bench.render(grid, {24, 1, false});
  EXPECT_EQ(differences(bench.terminal, grid, 5, ColorMode::ansi16), "");
  // Row 2 lies above the window, which now starts at row 5. It must go back to row 1 and not stop
  // at row 2.
  bench.render(grid, {2, 1, false});
  EXPECT_EQ(differences(bench.terminal, grid, 1, ColorMode::ansi16), "");
}

TEST(Viewport, AResizeRepaintsForTheNewSize) {
  Bench bench(25, 80);
  bench.start();
  const Grid grid = marked_grid(80);
  bench.render(grid);
  for (const auto& [rows, columns] : {std::pair{20, 60}, {30, 100}, {24, 80}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    bench.resize(rows, columns);
    // Written after the resize and before the render, to stand for whatever a terminal leaves in
    // its cells when its size changes. The grid is the same as before, so only a full repaint
    // removes it.
    bench.terminal.feed("\x1b[1;1Hstale\x1b[" + std::to_string(rows) + ";1Hstale");
    bench.render(grid, {24, 1, false});
    // With the cursor in row 24, a terminal of 20 rows starts at grid row 5, and those of 30 and
    // 24 rows start at row 1.
    EXPECT_EQ(differences(bench.terminal, grid, std::max(1, 24 - rows + 1), ColorMode::ansi16), "");
  }
}

// The very last cell of the terminal, when the grid reaches it.
struct LastCellCase {
  int terminal_rows;
  int terminal_columns;
  int grid_width;
};

constexpr LastCellCase last_cells[] = {{25, 80, 80}, {24, 80, 80}, {25, 40, 40}, {20, 60, 80}};

TEST(Viewport, DrawingTheLastCellNeverScrolls) {
  for (const LastCellCase& row : last_cells) {
    SCOPED_TRACE(std::to_string(row.terminal_rows) + "x" + std::to_string(row.terminal_columns));
    Bench bench(row.terminal_rows, row.terminal_columns);
    bench.start();
    // Starting pushes lines into the scrollback itself, so the count is taken afterwards and must
    // not have grown at the end.
    const int pushed_at_start = bench.terminal.scrollback_lines();
    Grid grid = marked_grid(row.grid_width);
    bench.render(grid, {24, 1, false});
    const int first_row = std::max(1, 24 - row.terminal_rows + 1);
    // Changes the corner cell alone, so that it is drawn by an update and not just by the full
    // paint. On 20 by 60 the window starts at row 5 and the corner is grid row 24, column 60.
    grid.at(first_row + row.terminal_rows - 1, row.terminal_columns) = Cell{'Z', 0x2F};
    bench.render(grid, {24, 1, false});
    EXPECT_EQ(differences(bench.terminal, grid, first_row, ColorMode::ansi16), "");
    // Nor is the terminal left waiting to wrap there: the next byte anyone
    // writes must not scroll either.
    bench.terminal.feed("?");
    EXPECT_EQ(bench.terminal.scrollback_lines(), pushed_at_start);
  }
}

// --- Start and finish ------------------------------------------------------

struct StartCase {
  int rows;
  int columns;
};

constexpr StartCase start_sizes[] = {{24, 80}, {25, 80}, {30, 100}, {20, 40}};

TEST(Start, PushesTheShellsLinesIntoTheScrollback) {
  for (const StartCase& size : start_sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    Bench bench(size.rows, size.columns);
    for (int line = 1; line <= size.rows; ++line) {
      // The last line gets no line break, because one there would scroll the first line away
      // before the start. The green is left switched on, as a shell might leave it, and must not
      // colour the grid.
      bench.terminal.feed("\x1b[32mshell line " + std::to_string(line) + (line < size.rows ? "\r\n" : ""));
    }
    bench.start();
    // A grid is 40 or 80 columns wide here, and the narrower one is used where 80 would not fit.
    const Grid grid = marked_grid(size.columns < 80 ? 40 : 80);
    bench.render(grid, {24, 1, false});
    // One line is pushed for each row of the terminal, so that nothing the shell showed is lost,
    // and in its old order. The alternate screen must stay unused, as the lines are meant to
    // remain in the normal scrollback.
    ASSERT_EQ(bench.terminal.scrollback_lines(), size.rows);
    for (int line = 1; line <= size.rows; ++line) {
      EXPECT_EQ(bench.terminal.scrollback_text(line - 1), "shell line " + std::to_string(line));
    }
    EXPECT_EQ(differences(bench.terminal, grid, std::max(1, 24 - size.rows + 1), ColorMode::ansi16), "");
    EXPECT_FALSE(bench.terminal.alternate_screen_used());
    EXPECT_FALSE(bench.terminal.cursor_visible());
  }
}

TEST(Finish, LeavesTheScreenAndPutsTheShellAtTheWritersCursor) {
  Bench bench(25, 80);
  bench.start();
  Grid grid = marked_grid(80);
  bench.render(grid);
  // This cell is passed to finish without a render in between, so finish has to draw pending
  // changes itself. Its blinking attribute is also the last one sent and must not carry over to
  // the prompt.
  grid.at(2, 2) = Cell{'F', 0x9C};  // a last change, blinking
  bench.finish(grid, {14, 1, false});
  EXPECT_EQ(differences(bench.terminal, grid, 1, ColorMode::ansi16), "");
  EXPECT_TRUE(bench.terminal.cursor_visible());
  EXPECT_EQ(bench.terminal.cursor_row(), 14);
  EXPECT_EQ(bench.terminal.cursor_column(), 1);
  bench.terminal.feed("$");  // the shell's prompt
  EXPECT_EQ(bench.terminal.glyph(14, 1), U'$');
  EXPECT_TRUE(bench.terminal.default_colours(14, 1));
  EXPECT_FALSE(bench.terminal.blink(14, 1));
  EXPECT_EQ(bench.terminal.scrollback_lines(), 25) << "nothing cleared or scrolled at the end";
}

struct FinishCase {
  int rows;
  CursorState writer;
  int shell_row;  // where the shell's cursor is left, in column 1
  int scrolled;   // lines the terminal scrolled to get there
};

// A writer in column 1 leaves the shell on that same row, as with 14, 1. Past column 1 the shell
// gets the row below: 16 becomes 17, and 24 becomes 25 on 25 rows. On 24 rows there is no row
// below, so the terminal scrolls by one and the shell stands in row 24.
constexpr FinishCase finishes[] = {
    {25, {16, 27, false}, 17, 0}, {25, {14, 1, true}, 14, 0}, {25, {24, 80, false}, 25, 0},
    {24, {24, 26, false}, 24, 1}, {30, {21, 2, true}, 22, 0},
};

TEST(Finish, TheShellStartsALineOfItsOwn) {
  for (const FinishCase& row : finishes) {
    SCOPED_TRACE(position(row.writer.row, row.writer.column) + " on " + std::to_string(row.rows) + " rows");
    Bench bench(row.rows, 80);
    bench.start();
    const Grid grid = marked_grid(80);
    bench.render(grid, row.writer);
    const int pushed_before = bench.terminal.scrollback_lines();
    bench.finish(grid, row.writer);
    EXPECT_TRUE(bench.terminal.cursor_visible());
    EXPECT_EQ(bench.terminal.cursor_row(), row.shell_row);
    EXPECT_EQ(bench.terminal.cursor_column(), 1);
    EXPECT_EQ(bench.terminal.scrollback_lines(), pushed_before + row.scrolled);
    // After a scroll by one on 24 rows, terminal row 1 shows grid row 2 and the comparison ends at
    // row 23, since row 24 is now the shell's. Without a scroll it runs to the last row that the
    // terminal and the grid share.
    const int first_row = std::max(1, 24 - row.rows + 1) + row.scrolled;
    const int last_row = std::min(row.rows, Grid::rows) - row.scrolled;
    for (int shown = 1; shown <= last_row; ++shown) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(bench.terminal.glyph(shown, column), grid.at(first_row + shown - 1, column).character)
            << position(shown, column) << " the screen is left as it is";
      }
    }
  }
}

TEST(Finish, ResetSequenceShowsTheCursorInDefaultAttributes) {
  Bench bench(25, 80);
  bench.start();
  Grid grid(80);
  grid.at(25, 80) = Cell{'x', 0xCE};
  bench.render(grid);
  // Turns line wrapping off and sets blinking red, the kind of state a program leaves when it dies
  // while drawing. The reset must undo both without knowing what was set.
  bench.terminal.feed("\x1b[?7l\x1b[5;31m");  // caught halfway through a paint
  bench.terminal.feed(terminal_reset);
  EXPECT_TRUE(bench.terminal.cursor_visible());
  bench.terminal.feed("\x1b[10;1Hab");
  EXPECT_TRUE(bench.terminal.default_colours(10, 1));
  EXPECT_FALSE(bench.terminal.blink(10, 1));
  // The c fills column 80. The d moves on to row 11 only if wrapping is on; otherwise it would
  // stay in row 10 and overwrite the c.
  bench.terminal.feed("\x1b[10;80Hcd");
  EXPECT_EQ(bench.terminal.glyph(11, 1), U'd') << "line wrapping is back on";
}

// --- Bell ------------------------------------------------------------------

TEST(Bell, RingsOnceWithTheNextFlush) {
  Bench bench(25, 80);
  bench.start();
  const Grid grid = marked_grid(80);
  bench.render(grid);
  // Ringing sends nothing by itself. The bell goes out with the next render, even when the grid is
  // unchanged and there is nothing else to send, and is then used up. A finish carries it as well.
  bench.presenter.ring_bell();
  bench.render(grid);
  EXPECT_EQ(bench.terminal.bells(), 1);
  bench.render(grid);
  EXPECT_EQ(bench.terminal.bells(), 1);
  bench.presenter.ring_bell();
  bench.finish(grid, {1, 1, false});
  EXPECT_EQ(bench.terminal.bells(), 2);
}

// --- Progress line ---------------------------------------------------------

// A grid as the dialogue leaves it: every row of the text window written,
// row 25 blank in colours of its own (yellow on blue here, to tell them from
// anything else).
constexpr std::uint8_t bottom_row_attribute = 0x1E;

Grid screen_grid(int width) {
  Grid grid = marked_grid(width);
  // Overwrites the marks in the last row, the one that the progress line may cover on a terminal
  // of 25 rows.
  for (int column = 1; column <= width; ++column) grid.at(Grid::rows, column) = Cell{' ', bottom_row_attribute};
  return grid;
}

const std::string shell_title = "user@host: ~";

// A terminal whose title the shell has set.
struct TitledBench : Bench {
  TitledBench(int rows, int columns, bool title_stack = true) : Bench(rows, columns, ColorMode::ansi16, title_stack) {
    // The title goes to the terminal directly and before start, as a shell would set it. The
    // presenter is never told of it and can bring it back only with the terminal's help.
    terminal.feed("\x1b]2;" + shell_title + "\a");
  }
};

struct ProgressCase {
  int rows;
  int columns;
  std::uint64_t copied;
  std::uint64_t total;
  double seconds;
  std::vector<std::string> parts;  // what the progress must say
  int line_row;                    // where it stands; 0: in the title
};

// The line stands in the terminal's last row when there are at least 25 rows, and in the title
// when there are fewer, because the text then needs every row. 123456789 of 5368709120 bytes is
// 2.3%, shown as 2%, and over 0.25 seconds it makes 493.8 MB/s. On 25 by 40 the rate is not asked
// for.
const ProgressCase progress_cases[] = {
    {25, 80, 123456789, 5368709120, 0.25, {"123456789", "5368709120", "2%", "493.8 MB/s"}, 25},
    {26, 80, 845300000, 1690600000, 1.0, {"845300000", "1690600000", "50%", "845.3 MB/s"}, 26},
    {30, 100, 10, 10, 2.0, {"10", "100%"}, 30},
    {25, 40, 123456789, 5368709120, 0.25, {"123456789", "5368709120", "2%"}, 25},
    {25, 80, 0, 1000, 0.0, {" 0 ", "0%"}, 25},
    {24, 80, 845300000, 1690600000, 1.0, {"copied 845300000 of 1690600000 bytes", "50%", "845.3 MB/s"}, 0},
    {20, 40, 123456789, 5368709120, 0.25, {"copied 123456789 of 5368709120 bytes", "2%", "493.8 MB/s"}, 0},
};

std::string size_name(int rows, int columns) { return std::to_string(rows) + "x" + std::to_string(columns); }

TEST(ProgressLine, CoversNothingOfTheGrid) {
  for (const ProgressCase& row : progress_cases) {
    SCOPED_TRACE(size_name(row.rows, row.columns) + " " + std::to_string(row.copied));
    TitledBench bench(row.rows, row.columns);
    bench.start();
    const Grid grid = screen_grid(row.columns < 80 ? 40 : 80);
    const CursorState cursor{24, 1, false};
    bench.render(grid, cursor);
    bench.progress(grid, row.copied, row.total, row.seconds);
    const int first_row = std::max(1, 24 - row.rows + 1);
    // The progress line's own row is left out of the comparison. For the title cases line_row is
    // 0, which matches no row, so the whole terminal is compared.
    EXPECT_EQ(differences(bench.terminal, grid, first_row, ColorMode::ansi16, row.line_row), "");
    const std::string shown = row.line_row > 0 ? bench.terminal.text(row.line_row) : bench.terminal.title();
    EXPECT_TRUE(shown.starts_with("part.bin: ")) << shown;
    for (const std::string& part : row.parts) EXPECT_NE(shown.find(part), std::string::npos) << shown;
    if (row.line_row == 0) continue;
    EXPECT_EQ(bench.terminal.title(), shell_title);
    // The text has to end before the last column, so that drawing it cannot leave the terminal
    // about to wrap.
    EXPECT_LT(static_cast<int>(shown.size()), row.columns) << "the last column stays free";
    for (int column = 1; column <= row.columns; ++column) {
      // The line takes the colours of the grid's bottom row, 1Eh, which is 14 on 1, over its full
      // width. This holds in rows 26 and 30 too, which lie below the grid.
      EXPECT_EQ(bench.terminal.foreground(row.line_row, column), 14) << column;
      EXPECT_EQ(bench.terminal.background(row.line_row, column), 1) << column;
    }
  }
}

TEST(ProgressLine, EndsLeavingTheGridAndTheTitleAsTheyWere) {
  for (const bool title_stack : {true, false}) {
    for (const ProgressCase& row : progress_cases) {
      SCOPED_TRACE(size_name(row.rows, row.columns) + (title_stack ? "" : ", no title stack"));
      TitledBench bench(row.rows, row.columns, title_stack);
      bench.start();
      const Grid grid = screen_grid(row.columns < 80 ? 40 : 80);
      const CursorState cursor{24, 1, false};
      bench.render(grid, cursor);
      bench.progress(grid, 1, 4, 1.0);
      // A second call matters for the title: if it saved the title again, a single restore would
      // bring back the first progress text and not the shell's title.
      bench.progress(grid, 2, 4, 1.0);
      // Sends nothing itself. The render after it takes the line or the title away, though the
      // grid has not changed.
      bench.presenter.end_progress();
      bench.render(grid, cursor);
      EXPECT_EQ(differences(bench.terminal, grid, std::max(1, 24 - row.rows + 1), ColorMode::ansi16), "");
      const bool titled = row.line_row == 0;
      // With a title stack the shell's title returns. Without one the terminal cannot give it
      // back, so the title is emptied where progress had replaced it, and left alone where the
      // line was used.
      EXPECT_EQ(bench.terminal.title(), titled && !title_stack ? "" : shell_title)
          << "a terminal without a title stack keeps no stale progress";
    }
  }
}

TEST(ProgressLine, AFlushLeavesItStanding) {
  for (const auto& [rows, columns] : {std::pair{25, 80}, {30, 100}, {24, 80}}) {
    SCOPED_TRACE(size_name(rows, columns));
    TitledBench bench(rows, columns);
    bench.start();
    Grid grid = screen_grid(80);
    const CursorState cursor{24, 1, false};
    bench.render(grid, cursor);
    bench.progress(grid, 1, 2, 1.0);
    const std::string line = bench.terminal.text(rows);
    const std::string title = bench.terminal.title();
    grid.at(24, 3) = Cell{'~', 0x5A};
    // On 25 rows this cell lies under the progress line and must not be drawn through it. On 30
    // rows it is visible, and on 24 it is outside the window.
    grid.at(Grid::rows, 3) = Cell{'~', 0x5A};
    bench.render(grid, cursor);
    EXPECT_EQ(bench.terminal.glyph(std::min(rows, 24), 3), U'~') << "the grid is drawn around it";
    if (rows >= Grid::rows) {
      EXPECT_EQ(bench.terminal.text(rows), line);
    }
    EXPECT_EQ(bench.terminal.title(), title);
  }
}

TEST(ProgressLine, FollowsTheTerminalThroughAResize) {
  TitledBench bench(24, 80);
  bench.start();
  const Grid grid = screen_grid(80);
  const CursorState cursor{24, 1, false};
  bench.render(grid, cursor);
  bench.progress(grid, 1, 4, 1.0);
  ASSERT_NE(bench.terminal.title(), shell_title);
  // With 30 rows there is room for a line, so the progress has to move from the title to row 30
  // and the shell's title must come back. Going down to 24 rows again reverses this, and nothing
  // of the line may remain among the cells.
  bench.resize(30, 80);
  bench.render(grid, cursor);
  bench.progress(grid, 2, 4, 1.0);
  EXPECT_EQ(bench.terminal.title(), shell_title) << "taken out of the title";
  EXPECT_NE(bench.terminal.text(30).find("50%"), std::string::npos) << bench.terminal.dump();
  bench.resize(24, 80);
  bench.render(grid, cursor);
  bench.progress(grid, 3, 4, 1.0);
  EXPECT_NE(bench.terminal.title().find("75%"), std::string::npos);
  EXPECT_EQ(differences(bench.terminal, grid, 1, ColorMode::ansi16), "");
  bench.presenter.end_progress();
  bench.render(grid, cursor);
  EXPECT_EQ(bench.terminal.title(), shell_title);
}

// A name from a directory may hold any character: each takes one cell of
// the line, as in the grid, and the title gets it as it is.
// The part's name as typed: wide characters over two cells, marks on
// their letter; shortened by the columns it takes.
TEST(ProgressLine, NamesThePartAsTerminalsDrawIt) {
  const std::string name = "\u65e5\u672c.mkv.e\u0301";
  // The same name is shown in the line on 25 rows and in the title on 24. No time has passed, so
  // the text carries no rate.
  for (const int rows : {25, 24}) {
    SCOPED_TRACE(rows);
    TitledBench bench(rows, 80);
    bench.start();
    const Grid grid = screen_grid(80);
    bench.render(grid, {24, 1, false});
    bench.progress(grid, 1, 2, 0, name);
    if (rows == 24) {
      EXPECT_EQ(bench.terminal.title(), name + ": copied 1 of 2 bytes  50%");
      continue;
    }
    EXPECT_EQ(bench.terminal.text(25), name + ": copied 1 of 2 bytes  50%");
    EXPECT_EQ(bench.terminal.glyph(25, 3), U'\u672c');
    // The two wide characters take four columns, ".mkv." takes five, and the e with its mark takes
    // one. That makes ten, so the colon stands in column 11.
    EXPECT_EQ(bench.terminal.glyph(25, 11), U':') << "the name takes ten columns";
  }
}

TEST(ProgressLine, AWideNameIsCutToTheLinesColumns) {
  std::string name;
  // Sixty wide characters need 120 columns, three times the width of the line.
  for (int i = 0; i < 60; ++i) name += "\u4E2D";
  Bench bench(25, 40);
  bench.start();
  const Grid grid = screen_grid(40);
  bench.render(grid, {24, 1, false});
  bench.progress(grid, 1, 2, 0, name);
  const std::string shown = bench.terminal.text(25);
  // The cut is made at the front, where an ellipsis of one column stands for what is missing, so
  // the end of the name survives. The comparison takes three bytes because that is its length in
  // UTF-8.
  EXPECT_EQ(shown.substr(0, 3), "\u2026") << shown;
  EXPECT_EQ(shown.substr(shown.size() - 10), ": 1/2  50%") << shown;
  EXPECT_EQ(bench.terminal.glyph(25, 40), U' ') << "short of the last column";
  // The line may use 39 of 40 columns and the figures take 10, which leaves 29 for the name: one
  // for the ellipsis and 28 for fourteen wide characters.
  EXPECT_EQ(bench.terminal.glyph(25, 39), U'%') << shown;
}

TEST(ProgressLine, KeepsAShownCursorWhereItWas) {
  Bench bench(25, 80);
  bench.start();
  const Grid grid = marked_grid(80);
  bench.render(grid, {6, 7, true});
  // The line is drawn in row 25, far from the cursor, which must be put back in row 6, column 7
  // afterwards.
  bench.progress(grid, 5, 10, 1.0);
  EXPECT_EQ(bench.terminal.cursor_row(), 6);
  EXPECT_EQ(bench.terminal.cursor_column(), 7);
}

// --- Too small ---------------------------------------------------------------

const std::string too_small_line = "terminal too small: 40x5 needed";

struct SmallCase {
  int rows;
  int columns;
};

// Each size fails the minimum of 40 columns by 5 rows in at least one direction. The first two
// miss it by one column and by one row.
constexpr SmallCase small_terminals[] = {{25, 39}, {4, 80}, {24, 20}, {1, 80}, {3, 12}};

TEST(TooSmall, ShowsOneLineUntilResizedLargeEnough) {
  for (const SmallCase& size : small_terminals) {
    SCOPED_TRACE(size_name(size.rows, size.columns));
    Bench bench(size.rows, size.columns);
    bench.start();
    Grid grid = marked_grid(80);
    bench.render(grid, {14, 43, true});
    // The message too keeps clear of the last column. On 20 columns its first 19 characters
    // remain, "terminal too small:", and on 12 columns "terminal to".
    const std::string expected = too_small_line.substr(0, static_cast<std::size_t>(size.columns - 1));
    EXPECT_EQ(bench.terminal.text(1), expected);
    for (int row = 2; row <= size.rows; ++row) EXPECT_EQ(bench.terminal.text(row), "") << row;
    EXPECT_FALSE(bench.terminal.cursor_visible());
    // The change made while the terminal is too small draws nothing, but it must not be forgotten:
    // the render after the resize has to show it.
    grid.at(14, 44) = Cell{'x', 0x0A};  // the dialogue goes on underneath
    EXPECT_EQ(bench.render(grid, {14, 45, true}), "") << "nothing more to draw";
    bench.resize(25, 80);
    bench.render(grid, {14, 45, true});
    EXPECT_EQ(differences(bench.terminal, grid, 1, ColorMode::ansi16), "");
    EXPECT_TRUE(bench.terminal.cursor_visible());
    EXPECT_EQ(bench.terminal.cursor_column(), 45);
  }
}

TEST(TooSmall, TheSmallestSizeDrawsTheRowsAroundTheCursor) {
  Bench bench(TerminalPresenter::minimum_rows, TerminalPresenter::minimum_columns);
  bench.start();
  const Grid grid = marked_grid(40);
  bench.render(grid, {21, 3, true});
  // With five rows and the cursor in row 21, the window starts at row 21 - 5 + 1 = 17.
  EXPECT_EQ(differences(bench.terminal, grid, 17, ColorMode::ansi16), "");
}

// Every ending shows: under the line, the last row the dialogue wrote at or
// above the cursor, in plain text, and the shell on a line of its own.
TEST(TooSmall, FinishShowsTheLastRowWrittenUnderTheLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::u32string>> rows;  // written from column 1
    CursorState cursor;
    std::string shown;  // under the line; empty: nothing
  };
  // The first case has text in two rows and expects the lower one, in row 16, without its trailing
  // blank. In the second the cursor stands below the text, so the search has to go up past an
  // empty row 20 to row 18.
  const Case cases[] = {
      {"the error line",
       {{14, U"prompt?x"}, {16, U"Error 76  at pgm-ctr: 136 "}},
       {16, 27, false},
       "Error 76  at pgm-ctr: 136"},
      {"DONE! and an empty last reply",
       {{18, U"DONE! ( see 'report.txt' file)"}},
       {20, 1, false},
       "DONE! ( see 'report.txt' file)"},
      {"a prompt and its reply, the cursor after it", {{14, U"name?ab"}}, {14, 8, true}, "name?ab"},
      {"a typed name beyond ascii",
       {{16, U"\u65E5.txt \u20ACe\u0301\uE000"}},
       {17, 1, false},
       "\u65E5.txt \u20ACe\u0301\u25A0"},
      {"nothing written", {}, {1, 1, false}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Grid grid(80);
    for (const auto& [row, text] : c.rows) lay(grid, row, 1, text);
    // Ten rows would be enough, but 30 columns are fewer than 40, so the terminal counts as too
    // small and the message is cut to 29 characters.
    Bench bench(10, 30);
    bench.start();
    bench.render(grid, c.cursor);
    bench.finish(grid, c.cursor);
    EXPECT_EQ(bench.terminal.text(1), too_small_line.substr(0, 29));
    // The text starts in row 2 and the shell gets the row after it. Taking one off before dividing
    // makes 30 characters count as a single full row, so the second case leaves the shell in row
    // 3; a 31st would move it to row 4.
    const int shell_row = c.shown.empty() ? 2 : 3 + static_cast<int>(characters_of(c.shown).size() - 1) / 30;
    if (!c.shown.empty()) {
      // Joins the rows again when the text has wrapped, so it can be compared as one string.
      std::string under = bench.terminal.text(2);
      for (int row = 3; row < shell_row; ++row) under += bench.terminal.text(row);
      EXPECT_EQ(under, c.shown);
      EXPECT_TRUE(bench.terminal.default_colours(2, 1));
    }
    EXPECT_TRUE(bench.terminal.cursor_visible());
    EXPECT_EQ(bench.terminal.cursor_row(), shell_row);
    EXPECT_EQ(bench.terminal.cursor_column(), 1);
  }
}

}  // namespace
}  // namespace linkweft
