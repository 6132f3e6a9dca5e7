// A stand-in for a Windows command shell, for the terminal tests: sets the
// console into a state of its own, runs a program in the same console, and
// writes down what the console's state was before the program and after it.
//
//   console_probe.exe STATE_FILE PROGRAM [KEYS_FILE]
//
// STATE_FILE gets four lines: "before: ...", "after: ..." (modes, text
// attribute, cursor size and visibility, title, buffer size), "end: ..."
// (the cursor's position after the program, and its exit code) and
// "left: ..." (the characters of the key presses the program left in the
// console's input, for the shell to read, a CR as \r); then "row N: ..."
// for each of the buffer's first 25 rows that holds anything, in UTF-8, as
// the console keeps its cells: a wide character's two cells, marked as its
// halves, once; a half that is not where its other is as "?". With
// KEYS_FILE, the program's standard input is that file.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct ConsoleState {
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO buffer{};
  CONSOLE_CURSOR_INFO cursor{};
  std::wstring title;
};

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

ConsoleState state_of(HANDLE input, HANDLE output) {
  ConsoleState state;
  GetConsoleMode(input, &state.input_mode);
  GetConsoleMode(output, &state.output_mode);
  GetConsoleScreenBufferInfo(output, &state.buffer);
  GetConsoleCursorInfo(output, &state.cursor);
  wchar_t title[256] = {};
  GetConsoleTitleW(title, 256);
  state.title = title;
  return state;
}

void write_state(FILE* out, const char* when, const ConsoleState& state) {
  std::fprintf(out, "%s: input=%lx output=%lx attribute=%x cursor=%lu,%d title=%ls buffer=%dx%d\n", when,
               state.input_mode, state.output_mode, state.buffer.wAttributes, state.cursor.dwSize,
               state.cursor.bVisible, state.title.c_str(), state.buffer.dwSize.X, state.buffer.dwSize.Y);
}

void set_probe_state(HANDLE input, HANDLE output) {
  SetConsoleTitleW(L"probe");
  SetConsoleMode(input, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  SetConsoleMode(output, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
  SetConsoleTextAttribute(output, 0x1E);
  const CONSOLE_CURSOR_INFO cursor{50, TRUE};
  SetConsoleCursorInfo(output, &cursor);
}

// The characters of the key presses waiting in `input`, left where they are.
std::string keys_left(HANDLE input) {
  INPUT_RECORD events[256];
  DWORD got = 0;
  if (PeekConsoleInputW(input, events, 256, &got) == 0) return "?";
  std::string keys;
  for (DWORD i = 0; i < got; ++i) {
    if (events[i].EventType != KEY_EVENT || !events[i].Event.KeyEvent.bKeyDown) continue;
    const wchar_t character = events[i].Event.KeyEvent.uChar.UnicodeChar;
    if (character == L'\r') {
      keys += "\\r";
    } else if (character >= L' ' && character < 0x7F) {
      keys += static_cast<char>(character);
    }
  }
  return keys;
}

std::string utf8_of(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// The text of the buffer's first 25 rows as the console keeps its cells.
void write_rows(FILE* out, HANDLE output) {
  constexpr SHORT rows = 25;
  constexpr SHORT columns = 80;
  CHAR_INFO cells[rows * columns];
  SMALL_RECT region{0, 0, columns - 1, rows - 1};
  if (ReadConsoleOutputW(output, cells, COORD{columns, rows}, COORD{0, 0}, &region) == 0) return;
  for (int row = 0; row < rows; ++row) {
    std::wstring text;
    for (int column = 0; column < columns; ++column) {
      const CHAR_INFO& cell = cells[row * columns + column];
      const bool trailing = (cell.Attributes & COMMON_LVB_TRAILING_BYTE) != 0;
      const bool after_its_first = column > 0 &&
                                   (cells[row * columns + column - 1].Attributes & COMMON_LVB_LEADING_BYTE) &&
                                   cells[row * columns + column - 1].Char.UnicodeChar == cell.Char.UnicodeChar;
      const bool leading = (cell.Attributes & COMMON_LVB_LEADING_BYTE) != 0;
      const bool before_its_second = column + 1 < columns &&
                                     (cells[row * columns + column + 1].Attributes & COMMON_LVB_TRAILING_BYTE) &&
                                     cells[row * columns + column + 1].Char.UnicodeChar == cell.Char.UnicodeChar;
      if (trailing && after_its_first) continue;
      text += (trailing || (leading && !before_its_second)) ? L'?' : cell.Char.UnicodeChar;
    }
    const std::size_t end = text.find_last_not_of(L' ');
    if (end == std::wstring::npos) continue;
    std::fprintf(out, "row %d: %s\n", row + 1, utf8_of(text.substr(0, end + 1)).c_str());
  }
}

// Runs `program` to its end, with `keys` (when given) as its standard
// input; its exit code.
DWORD run(const char* program, const char* keys) {
  std::string command = std::string("\"") + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  HANDLE keys_file = INVALID_HANDLE_VALUE;
  if (keys != nullptr) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    keys_file = CreateFileA(keys, GENERIC_READ, FILE_SHARE_READ, &inherited, OPEN_EXISTING, 0, nullptr);
    if (keys_file == INVALID_HANDLE_VALUE) return 998;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = keys_file;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, keys != nullptr, 0, nullptr, nullptr, &startup,
                      &process))
    return 999;
  if (keys_file != INVALID_HANDLE_VALUE) CloseHandle(keys_file);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace

BOOL WINAPI ignore_control(DWORD) { return TRUE; }

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  SetConsoleCtrlHandler(ignore_control, TRUE);
  const HANDLE input = open_console(L"CONIN$");
  const HANDLE output = open_console(L"CONOUT$");
  set_probe_state(input, output);
  const ConsoleState before = state_of(input, output);
  const DWORD code = run(argv[2], argc == 4 ? argv[3] : nullptr);
  const ConsoleState after = state_of(input, output);
  const std::string left = keys_left(input);
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 3;
  write_state(out, "before", before);
  write_state(out, "after", after);
  std::fprintf(out, "end: cursor=%d,%d exit=%lu\n", after.buffer.dwCursorPosition.X, after.buffer.dwCursorPosition.Y,
               code);
  std::fprintf(out, "left: %s\n", left.c_str());
  write_rows(out, output);
  std::fclose(out);
  return 0;
}
