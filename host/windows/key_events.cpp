#include "host/windows/key_events.h"

#include <algorithm>
#include <optional>

#include "frame/utf8.h"

namespace linkweft {

namespace {

constexpr DWORD alt_keys = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;
constexpr DWORD ctrl_keys = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;

bool is_alt_combination(DWORD state) { return (state & alt_keys) != 0 && (state & ctrl_keys) == 0; }

// The end of Alt with keypad digits: the character comes with the release.
bool ends_keypad_character(const KEY_EVENT_RECORD& event) {
  return !event.bKeyDown && event.wVirtualKeyCode == VK_MENU && event.uChar.UnicodeChar != 0;
}

bool is_first_half(wchar_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_second_half(wchar_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

char32_t joined(wchar_t first, wchar_t second) {
  return 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (static_cast<char32_t>(second) - 0xDC00);
}

// Some consoles give Shift+Tab without its character.
Keystroke tab_or_back_tab(const KEY_EVENT_RECORD& event) {
  return (event.dwControlKeyState & SHIFT_PRESSED) != 0 ? back_tab_key : tab_key;
}

std::optional<Keystroke> editing_keystroke(const KEY_EVENT_RECORD& event) {
  switch (event.uChar.UnicodeChar) {
    case 0x08: return backspace_key;
    case 0x09: return tab_or_back_tab(event);
    case 0x0D: return enter_key;
    case 0x1B: return escape_key;
    case 0:
      if ((event.dwControlKeyState & ctrl_keys) != 0) return std::nullopt;
      if (event.wVirtualKeyCode == VK_LEFT) return left_arrow_key;
      if (event.wVirtualKeyCode == VK_TAB) return tab_or_back_tab(event);
      return std::nullopt;
    default: return std::nullopt;
  }
}

}  // namespace

char32_t KeyEventDecoder::typed_character(wchar_t unit) {
  const wchar_t first = first_half_;
  first_half_ = 0;
  if (is_first_half(unit)) {
    first_half_ = unit;
    return 0;
  }
  if (is_second_half(unit)) return first != 0 ? joined(first, unit) : 0;
  return unit;
}

void KeyEventDecoder::append_keystrokes(const KEY_EVENT_RECORD& event, std::vector<Keystroke>& keys) {
  if (ends_keypad_character(event)) {
    const char32_t character = typed_character(event.uChar.UnicodeChar);
    if (character != 0 && !is_control_character(character)) keys.push_back(Keystroke{character, 0});
    return;
  }
  if (!event.bKeyDown || is_alt_combination(event.dwControlKeyState)) return;
  std::optional<Keystroke> key = editing_keystroke(event);
  if (key) {
    first_half_ = 0;
  } else if (event.uChar.UnicodeChar != 0) {
    const char32_t character = typed_character(event.uChar.UnicodeChar);
    if (character == 0 || is_control_character(character)) return;
    key = Keystroke{character, static_cast<std::uint8_t>(event.wVirtualScanCode)};
  } else {
    return;
  }
  for (WORD repeat = 0; repeat < std::max<WORD>(event.wRepeatCount, 1); ++repeat) keys.push_back(*key);
}

ConsoleInput KeyEventDecoder::decode(std::span<const INPUT_RECORD> events) {
  ConsoleInput input;
  for (const INPUT_RECORD& event : events) {
    if (event.EventType == KEY_EVENT) append_keystrokes(event.Event.KeyEvent, input.keys);
    if (event.EventType == WINDOW_BUFFER_SIZE_EVENT) input.resized = true;
  }
  return input;
}

}  // namespace linkweft
