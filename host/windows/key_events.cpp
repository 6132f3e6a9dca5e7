#include "host/windows/key_events.h"

#include <algorithm>

#include "files/cp437.h"

namespace linkweft {

namespace {

constexpr DWORD alt_keys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrl_keys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

bool is_alt_combination(DWORD state) { return (state & alt_keys) != 0 && (state & ctrl_keys) == 0; }

// The end of Alt with keypad digits: the character comes with the release.
bool ends_keypad_character(const KEY_EVENT_RECORD& event) {
  return !event.bKeyDown && event.wVirtualKeyCode == VK_MENU && event.uChar.UnicodeChar != 0;
}

bool is_control(wchar_t character) { return character < 0x20 || (character >= 0x7F && character < 0xA0); }
bool is_first_half_of_pair(wchar_t character) { return character >= 0xD800 && character < 0xDC00; }
bool is_second_half_of_pair(wchar_t character) { return character >= 0xDC00 && character < 0xE000; }

// What typing `character` gives: itself when ASCII, its PC character above,
// untypeable_key when the PC set lacks it; nothing for a control character
// and the first half of a pair, whose second half stands for the character.
std::optional<Keystroke> typed_keystroke(wchar_t character, std::uint8_t scan_code) {
  if (is_control(character) || is_first_half_of_pair(character)) return std::nullopt;
  if (character < 0x7F) return Keystroke{static_cast<std::uint8_t>(character), scan_code};
  if (is_second_half_of_pair(character)) return untypeable_key;
  if (const auto pc = pc_character_for(static_cast<char32_t>(character))) return Keystroke{*pc, scan_code};
  return untypeable_key;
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
  return typed_keystroke(character, static_cast<std::uint8_t>(event.wVirtualScanCode));
}

}  // namespace

void append_keystrokes(const KEY_EVENT_RECORD& event, std::vector<Keystroke>& keys) {
  if (ends_keypad_character(event)) {
    if (const auto typed = typed_keystroke(event.uChar.UnicodeChar, 0)) keys.push_back(*typed);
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
