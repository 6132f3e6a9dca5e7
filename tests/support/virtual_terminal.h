#pragma once
// A terminal in memory (libvterm's screen layer): tests feed it the bytes a
// program sent and read back what a user would see, cell by cell, with the
// colours turned back into PC colour numbers.

#include <vterm.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/unicode_text.h"

namespace linkweft::testing {

// The PC colour numbers the tests look for.
namespace pc_colours {
constexpr int black = 0;
constexpr int light_grey = 7;
constexpr int light_green = 10;
}  // namespace pc_colours

class VirtualTerminal {
 public:
  // Colour numbers besides the PC colours 0-15.
  static constexpr int default_colour = -1;  // the terminal's own default
  static constexpr int foreign_colour = -2;  // none of the PC palette

  // An empty UTF-8 terminal of `rows` x `columns`, cursor shown at the top
  // left, its title empty. With `title_stack`, CSI 22 t pushes the title and
  // CSI 23 t pops it back, as xterm does; without, both are ignored.
  VirtualTerminal(int rows, int columns, bool title_stack = true);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  // Interprets `bytes` as the terminal would on receiving them.
  void feed(std::string_view bytes);
  // Every byte fed so far.
  const std::string& received() const { return received_; }

  // Changes the size as a terminal window does (rows lost at the top go to
  // the scrollback).
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Rows and columns count from 1. An empty cell reads as a blank.
  char32_t glyph(int row, int column) const;
  // The row as UTF-8, without its trailing blanks.
  std::string text(int row) const;

  // The cell's colours as PC colour numbers 0-15: ANSI colours 0-15 and the
  // PC palette's exact 24-bit values map back; otherwise default_colour or
  // foreign_colour.
  int foreground(int row, int column) const;
  int background(int row, int column) const;
  bool blink(int row, int column) const;
  // Whether both of the cell's colours are the terminal's defaults.
  bool default_colours(int row, int column) const;
  // Whether the cell carries any other attribute than blink (bold, reverse,
  // underline, italic, strike-through, another font).
  bool other_attributes(int row, int column) const;

  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }

  // Lines scrolled off the top, oldest first, each as text() gives it.
  int scrollback_lines() const { return static_cast<int>(scrollback_.size()); }
  const std::string& scrollback_text(int index) const { return scrollback_.at(static_cast<std::size_t>(index)); }

  int bells() const { return bells_; }
  // The window title as the last OSC 0 or 2 (or a pop) set it.
  const std::string& title() const { return title_; }
  // Every title set since the start, in order.
  const std::vector<std::string>& titles_set() const { return titles_set_; }
  // Whether the alternate screen was ever switched to.
  bool alternate_screen_used() const { return alternate_screen_used_; }

  // The bytes the terminal answered with (to queries such as the cursor
  // position report) since the last call.
  std::string take_replies();

  // Every row with its number, and the cursor, for failure messages.
  std::string dump() const;

 private:
  static int on_settermprop(VTermProp prop, VTermValue* value, void* user);
  static int on_bell(void* user);
  static int on_pushline(int columns, const VTermScreenCell* cells, void* user);
  static void on_output(const char* bytes, std::size_t length, void* user);
  static int on_unrecognised_csi(const char* leader, const long arguments[], int count, const char* intermediates,
                                 char command, void* user);
  VTermScreenCell cell_at(int row, int column) const;

  VTerm* vterm_;
  VTermScreen* screen_;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  bool alternate_screen_used_ = false;
  int bells_ = 0;
  std::vector<std::string> scrollback_;
  std::string replies_;
  std::string received_;
  bool title_stack_enabled_;
  std::string title_;
  std::vector<std::string> titles_set_;
  std::vector<std::string> title_stack_;
};

}  // namespace linkweft::testing
