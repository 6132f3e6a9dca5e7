#include "host/windows/key_events.h"

#include <algorithm>

namespace linkweft {

namespace {

constexpr DWORD alt_keys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrl_keys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

bool is_alt_combination(DWORD state) { return (state & alt_keys) != 0 && (state & ctrl_keys) == 0; }

// The end of Alt with keypad digits: the character comes with the release.
bool ends_keypad_character(const KEY_EVENT_RECORD& event) {
  return !event.bKeyDown && event.wVirtualKeyCode == VK_MENU && event.uChar.UnicodeChar != 0;
}

std::optional<Keystroke> keystroke_for(const KEY_EVENT_RECORD& event) {
  const wchar_t character = event.uChar.UnicodeChar;
  switch (character) {
    case 0x08: return backspace_key;
    case 0x0D: return enter_key;
    case 0x1B: return escape_key;
    case 0:
      return event.wVirtualKeyCode == VK_LEFT && (event.dwControlKeyState & ctrl_keys) == 0
                 ? std::optional(left_arrow_key)
                 : std::nullopt;
    default: break;
  }
  if (const auto typed = pc_character_for(character))
    return Keystroke{*typed, static_cast<std::uint8_t>(event.wVirtualScanCode)};
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> pc_character_for(wchar_t character) {
  if (character >= 0x20 && character <= 0x7E) return static_cast<std::uint8_t>(character);
  return std::nullopt;
}

void append_keystrokes(const KEY_EVENT_RECORD& event, std::vector<Keystroke>& keys) {
  if (ends_keypad_character(event)) {
    if (const auto typed = pc_character_for(event.uChar.UnicodeChar)) keys.push_back(Keystroke{*typed, 0});
    return;
  }
  if (!event.bKeyDown || is_alt_combination(event.dwControlKeyState)) return;
  const std::optional<Keystroke> key = keystroke_for(event);
  if (!key) return;
  for (WORD repeat = 0; repeat < std::max<WORD>(event.wRepeatCount, 1); ++repeat) keys.push_back(*key);
}

ConsoleInput console_input_from(std::span<const INPUT_RECORD> events) {
  ConsoleInput input;
  for (const INPUT_RECORD& event : events) {
    if (event.EventType == KEY_EVENT) append_keystrokes(event.Event.KeyEvent, input.keys);
    if (event.EventType == WINDOW_BUFFER_SIZE_EVENT) input.resized = true;
  }
  return input;
}

}  // namespace linkweft
