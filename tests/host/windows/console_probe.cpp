// A stand-in for a Windows command shell, for the terminal tests: sets the
// console into a state of its own, runs a program in the same console, and
// writes down what the console's state was before the program and after it.
//
//   console_probe.exe STATE_FILE PROGRAM
//
// STATE_FILE gets four lines: "before: ...", "after: ..." (modes, text
// attribute, cursor size and visibility, title, buffer size), "end: ..."
// (the cursor's position after the program, and its exit code) and
// "left: ..." (the characters of the key presses the program left in the
// console's input, for the shell to read, a CR as \r).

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

// Runs `program` to its end; its exit code.
DWORD run(const char* program) {
  std::string command = std::string("\"") + program + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return 999;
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
  if (argc != 3) return 2;
  SetConsoleCtrlHandler(ignore_control, TRUE);
  const HANDLE input = open_console(L"CONIN$");
  const HANDLE output = open_console(L"CONOUT$");
  set_probe_state(input, output);
  const ConsoleState before = state_of(input, output);
  const DWORD code = run(argv[2]);
  const ConsoleState after = state_of(input, output);
  const std::string left = keys_left(input);
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 3;
  write_state(out, "before", before);
  write_state(out, "after", after);
  std::fprintf(out, "end: cursor=%d,%d exit=%lu\n", after.buffer.dwCursorPosition.X, after.buffer.dwCursorPosition.Y,
               code);
  std::fprintf(out, "left: %s\n", left.c_str());
  std::fclose(out);
  return 0;
}
