#include "host/windows/console_device.h"

#include <algorithm>
#include <stdexcept>

#include "console/grid.h"
#include "frame/pending_break.h"

namespace linkweft {

namespace {

// The control handler runs on a thread of its own, at any time, for as
// long as the process lives; what it touches is made once and never freed.
HANDLE wake_event = nullptr;      // auto-reset: ends one wait for input
HANDLE run_over_event = nullptr;  // manual-reset: the console is restored
bool device_exists = false;

// The system ends the process this long after a close at the latest.
constexpr DWORD close_grace_ms = 4'000;

bool closes_the_console(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI on_console_control(DWORD event) {
  set_pending_break(closes_the_console(event) ? BreakCause::hang_up : BreakCause::interrupt);
  SetEvent(wake_event);
  // Returning from a close ends the process: give the main flow the time to
  // take the break and close its files first.
  if (closes_the_console(event)) WaitForSingleObject(run_over_event, close_grace_ms);
  return TRUE;
}

}  // namespace

bool install_control_handler() {
  static bool installed = false;
  if (installed) return true;
  if (wake_event == nullptr) wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (run_over_event == nullptr) run_over_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (wake_event == nullptr || run_over_event == nullptr) return false;
  // A process started in a group of its own begins with Ctrl+C ignored.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(on_console_control, TRUE);
  installed = true;
  return true;
}

namespace {

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

std::wstring console_title() {
  std::wstring title(1024, L'\0');
  title.resize(GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size())));
  return title;
}

SHORT short_of(int value) { return static_cast<SHORT>(value); }

int window_rows(const CONSOLE_SCREEN_BUFFER_INFO& info) { return info.srWindow.Bottom - info.srWindow.Top + 1; }

int window_columns(const CONSOLE_SCREEN_BUFFER_INFO& info) { return info.srWindow.Right - info.srWindow.Left + 1; }

// Keys and resizes only: no line editing, no echo, no mouse; Ctrl+C comes
// to the control handler rather than as a key.
constexpr DWORD program_input_mode = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;

}  // namespace

std::unique_ptr<ConsoleDevice> ConsoleDevice::open(bool draws) {
  if (device_exists) throw std::logic_error("the console device is open already");
  const HANDLE input = open_console(L"CONIN$");
  const HANDLE output = open_console(L"CONOUT$");
  Found found;
  const bool usable =
      input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
      GetConsoleMode(input, &found.input_mode) != 0 && GetConsoleMode(output, &found.output_mode) != 0 &&
      GetConsoleScreenBufferInfo(output, &found.buffer) != 0 && GetConsoleCursorInfo(output, &found.cursor) != 0;
  if (!usable) {
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    return nullptr;
  }
  found.title = console_title();
  if (!install_control_handler()) throw std::runtime_error("no console events");
  device_exists = true;
  return std::unique_ptr<ConsoleDevice>(new ConsoleDevice(input, output, found, draws));
}

ConsoleDevice::ConsoleDevice(HANDLE input, HANDLE output, const Found& found, bool draws)
    : input_(input),
      output_(output),
      found_(found),
      draws_(draws),
      start_window_columns_(window_columns(found.buffer)) {
  SetConsoleMode(input_, program_input_mode);
  if (!draws_) return;
  // The bell is a BEL character, which only processed output obeys.
  SetConsoleMode(output_, found_.output_mode | ENABLE_PROCESSED_OUTPUT);
  hide_cursor();
  place_grid();
}

ConsoleDevice::~ConsoleDevice() {
  if (!restored_) restore_at(buffer_info().dwCursorPosition);
  CloseHandle(input_);
  CloseHandle(output_);
  device_exists = false;
}

void ConsoleDevice::make_room(int columns) {
  const CONSOLE_SCREEN_BUFFER_INFO info = buffer_info();
  if (info.dwSize.X >= columns && info.dwSize.Y >= Grid::rows) return;
  const COORD size{short_of(std::max<int>(info.dwSize.X, columns)), short_of(std::max<int>(info.dwSize.Y, Grid::rows))};
  SetConsoleScreenBufferSize(output_, size);
  buffer_resized_ = true;
}

void ConsoleDevice::write_cells(const CellPatch& patch) {
  SMALL_RECT region{short_of(patch.left), short_of(origin_ + patch.top), short_of(patch.left + patch.columns - 1),
                    short_of(origin_ + patch.top + patch.rows - 1)};
  WriteConsoleOutputW(output_, patch.cells.data(), COORD{short_of(patch.columns), short_of(patch.rows)}, COORD{0, 0},
                      &region);
}

void ConsoleDevice::show_cursor_at(int row, int column) {
  SetConsoleCursorPosition(output_, buffer_position(row, column));
  const CONSOLE_CURSOR_INFO shown{found_.cursor.dwSize, TRUE};
  SetConsoleCursorInfo(output_, &shown);
}

void ConsoleDevice::hide_cursor() {
  const CONSOLE_CURSOR_INFO hidden{found_.cursor.dwSize, FALSE};
  SetConsoleCursorInfo(output_, &hidden);
}

void ConsoleDevice::ring_bell() {
  DWORD written = 0;
  WriteConsoleW(output_, L"\a", 1, &written, nullptr);
}

void ConsoleDevice::set_title(const std::wstring& title) {
  SetConsoleTitleW(title.c_str());
  title_changed_ = true;
}

void ConsoleDevice::restore_title() {
  if (!title_changed_) return;
  SetConsoleTitleW(found_.title.c_str());
  title_changed_ = false;
}

InputWait ConsoleDevice::wait_input() {
  if (input_ended_) return InputWait::ended;
  const HANDLE watched[] = {input_, wake_event};
  switch (WaitForMultipleObjects(2, watched, FALSE, INFINITE)) {
    case WAIT_OBJECT_0: return InputWait::input_ready;
    case WAIT_OBJECT_0 + 1: return InputWait::woken;
    default: input_ended_ = true; return InputWait::ended;
  }
}

std::vector<INPUT_RECORD> ConsoleDevice::read_input() {
  if (input_ended_) return {};
  std::vector<INPUT_RECORD> events(1);
  DWORD got = 0;
  // Waited for, so something is there and the read does not block.
  if (ReadConsoleInputW(input_, events.data(), static_cast<DWORD>(events.size()), &got) == 0) {
    input_ended_ = true;
    return {};
  }
  events.resize(got);
  for (const INPUT_RECORD& event : events) {
    if (event.EventType == WINDOW_BUFFER_SIZE_EVENT) repaint_requested_ = true;
  }
  return events;
}

HANDLE ConsoleDevice::wake_handle() const { return wake_event; }

void ConsoleDevice::discard_input() { FlushConsoleInputBuffer(input_); }

bool ConsoleDevice::take_repaint_request() {
  if (!repaint_requested_) return false;
  repaint_requested_ = false;
  const CONSOLE_SCREEN_BUFFER_INFO info = buffer_info();
  origin_ = short_of(std::max(0, std::min<int>(origin_, info.dwSize.Y - Grid::rows)));
  show_grid_in_window(info);
  return true;
}

void ConsoleDevice::restore(int row, int column) {
  // The grid's 25 rows lie inside the buffer, so the next row does too.
  restore_at(column == 1 ? buffer_position(row, 1) : buffer_position(row + 1, 1));
}

void ConsoleDevice::restore_at(COORD cursor) {
  if (restored_) return;
  restored_ = true;
  SetConsoleMode(input_, found_.input_mode);
  if (!draws_) {
    SetEvent(run_over_event);
    return;
  }
  SetConsoleMode(output_, found_.output_mode);
  SetConsoleTextAttribute(output_, found_.buffer.wAttributes);
  if (buffer_resized_) {
    // The window must fit in the size given back.
    const CONSOLE_SCREEN_BUFFER_INFO info = buffer_info();
    const int top = std::max(0, std::min<int>(info.srWindow.Top, found_.buffer.dwSize.Y - window_rows(info)));
    const SMALL_RECT window{0, short_of(top), short_of(window_columns(info) - 1),
                            short_of(top + window_rows(info) - 1)};
    SetConsoleWindowInfo(output_, TRUE, &window);
    SetConsoleScreenBufferSize(output_, found_.buffer.dwSize);
  }
  SetConsoleCursorPosition(output_, cursor);
  SetConsoleCursorInfo(output_, &found_.cursor);
  restore_title();
  SetEvent(run_over_event);
}

void ConsoleDevice::place_grid() {
  CONSOLE_SCREEN_BUFFER_INFO info = buffer_info();
  const int rows_needed = std::max(Grid::rows, window_rows(info));
  if (info.dwSize.Y < rows_needed) {
    SetConsoleScreenBufferSize(output_, COORD{info.dwSize.X, short_of(rows_needed)});
    buffer_resized_ = true;
    info = buffer_info();
  }
  const COORD cursor = info.dwCursorPosition;
  int origin = cursor.Y + (cursor.X > 0 ? 1 : 0);
  const int missing = origin + rows_needed - info.dwSize.Y;
  if (missing > 0) {
    scroll_up(missing, info);
    origin -= missing;
  }
  origin_ = short_of(std::max(0, origin));
  show_grid_in_window(info);
}

CONSOLE_SCREEN_BUFFER_INFO ConsoleDevice::buffer_info() const {
  CONSOLE_SCREEN_BUFFER_INFO info = found_.buffer;
  GetConsoleScreenBufferInfo(output_, &info);
  return info;
}

void ConsoleDevice::scroll_up(int rows, const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const SMALL_RECT whole{0, 0, short_of(info.dwSize.X - 1), short_of(info.dwSize.Y - 1)};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = found_.buffer.wAttributes;
  ScrollConsoleScreenBufferW(output_, &whole, nullptr, COORD{0, short_of(-rows)}, &blank);
}

void ConsoleDevice::show_grid_in_window(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const int rows = window_rows(info);
  const int top = std::max(0, std::min<int>(origin_, info.dwSize.Y - rows));
  const SMALL_RECT window{0, short_of(top), short_of(window_columns(info) - 1), short_of(top + rows - 1)};
  SetConsoleWindowInfo(output_, TRUE, &window);
}

COORD ConsoleDevice::buffer_position(int row, int column) const {
  return COORD{short_of(column - 1), short_of(origin_ + row - 1)};
}

}  // namespace linkweft
