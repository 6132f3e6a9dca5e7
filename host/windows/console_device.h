#pragma once
// The process's console: the keyboard it reads and the screen buffer it
// writes, opened by name (CONIN$, CONOUT$), whatever the standard handles
// are; whether it draws is the caller's choice.
//
// The 25-row grid is drawn into the screen buffer itself, from the row below
// the one the cursor stood on at open, so what was shown before moves up out
// of the window as on a terminal; the buffer's contents move up when too few
// rows are left below. While the device is open the input gives key and
// buffer-size events one by one, unechoed, and Ctrl+C, Ctrl+Break and
// closing the console set the pending break (a control handler, kept to the
// process's end so that a late Ctrl+C cannot end a finished run otherwise).
// restore() gives back what open() found: both modes, the attributes for
// new text, the cursor's size and visibility, the title and the buffer's
// size; the window keeps showing the last screen, and the cursor goes to the
// writer's position.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/windows/cell_painter.h"

namespace linkweft {

enum class InputWait {
  input_ready,  // read_input will find events
  woken,        // the control handler came: the pending break may be set
  ended,        // the input cannot be read any more
};

// Puts the control handler in place for the rest of the process, if it is
// not yet: Ctrl+C, Ctrl+Break and closing the console set the pending break.
// Meant to run first, so that no moment of the run leaves these events their
// default action. False when the events it needs cannot be made.
bool install_control_handler();

class ConsoleDevice {
 public:
  // The console, set up as above; nothing when the process has none. At
  // most one device exists at a time. Unless it `draws`, the screen buffer
  // is left alone from open to restore: only the input's modes and the
  // control handler are taken.
  static std::unique_ptr<ConsoleDevice> open(bool draws);

  // Restores as restore() does, with the cursor where it stands.
  ~ConsoleDevice();
  ConsoleDevice(const ConsoleDevice&) = delete;
  ConsoleDevice& operator=(const ConsoleDevice&) = delete;

  // Columns of the window when the device was opened.
  int start_columns() const { return start_window_columns_; }

  // Makes room for a grid `columns` wide and 25 rows high: a smaller buffer
  // is enlarged.
  void make_room(int columns);

  // Writes the patch's cells in one call.
  void write_cells(const CellPatch& patch);

  // The cursor to grid row `row`, column `column` (from 1), shown; or hidden,
  // where it stands.
  void show_cursor_at(int row, int column);
  void hide_cursor();

  void ring_bell();

  // The console's title while a copy runs; restore_title gives back the one
  // found at open.
  void set_title(const std::wstring& title);
  void restore_title();

  // Blocks, using no CPU, until input events wait, the control handler
  // wakes the wait, or the input ends.
  InputWait wait_input();

  // The event the control handler sets, for a wait of another kind.
  HANDLE wake_handle() const;

  // The next event waiting, without blocking; none when the input has
  // ended. One at a time, so that keys typed after the program's last reply
  // stay in the console for the shell. A buffer-size event also requests a
  // repaint.
  std::vector<INPUT_RECORD> read_input();

  // Drops every input event not yet read.
  void discard_input();

  // True once after each resize since the previous call; the grid's place
  // is then fitted to the buffer's new size and shown in the window.
  bool take_repaint_request();

  // Gives back what open() found, as above, with the cursor at grid row
  // `row`, column `column`, or at the start of the next row when that is
  // not column 1, so that the shell's prompt starts a line of its own. Only
  // the first call acts; later calls and the destructor do nothing.
  void restore(int row, int column);

 private:
  struct Found {
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    CONSOLE_CURSOR_INFO cursor{};
    std::wstring title;
  };

  ConsoleDevice(HANDLE input, HANDLE output, const Found& found, bool draws);

  // Places the grid below the cursor and turns the window to it.
  void place_grid();
  void restore_at(COORD cursor);
  CONSOLE_SCREEN_BUFFER_INFO buffer_info() const;
  // Scrolls the buffer's contents up by `rows`, blanking the rows freed.
  void scroll_up(int rows, const CONSOLE_SCREEN_BUFFER_INFO& info);
  void show_grid_in_window(const CONSOLE_SCREEN_BUFFER_INFO& info);
  COORD buffer_position(int row, int column) const;

  HANDLE input_;
  HANDLE output_;
  Found found_;
  bool draws_;
  int start_window_columns_;
  SHORT origin_ = 0;  // the buffer row of grid row 1
  bool buffer_resized_ = false;
  bool title_changed_ = false;
  bool repaint_requested_ = false;
  bool input_ended_ = false;
  bool restored_ = false;
};

}  // namespace linkweft
