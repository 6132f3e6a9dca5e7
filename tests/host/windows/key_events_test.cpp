/*
 * Checks how console key events become keystrokes. Small builders make Windows key records by
 * hand, so no console is needed. One table runs single events through append_keystrokes on a fresh
 * decoder, while further tests send batches of input records through decode, which also reports a
 * resize. The decoder carries state from one call to the next, namely the first half of a
 * surrogate pair, so each test chooses whether to share one decoder or start a new one.
 */
#include "host/windows/key_events.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace linkweft {

// So that a failing comparison shows the keys.
static void PrintTo(const Keystroke& key, std::ostream* out) {
  *out << "{" << static_cast<int>(key.character) << ", " << static_cast<int>(key.scan_code) << "}";
}

namespace {

using Keys = std::vector<Keystroke>;

// Builds a key-down event with no modifiers and a repeat count of one unless told otherwise. The
// character is given apart from the virtual key because Windows reports both, and the tests need
// them to disagree, as with Ctrl+H, which carries 0x08.
KEY_EVENT_RECORD pressed(WORD virtual_key, WORD scan_code, wchar_t character, DWORD state = 0, WORD repeat = 1) {
  KEY_EVENT_RECORD event{};
  event.bKeyDown = TRUE;
  event.wRepeatCount = repeat;
  event.wVirtualKeyCode = virtual_key;
  event.wVirtualScanCode = scan_code;
  event.uChar.UnicodeChar = character;
  event.dwControlKeyState = state;
  return event;
}

// Takes its event by value and changes only the key-down flag, so the character, scan code and
// repeat count of the press stay in the release. The Alt release cases rely on that to carry a
// character.
KEY_EVENT_RECORD released(KEY_EVENT_RECORD event) {
  event.bKeyDown = FALSE;
  return event;
}

// A new decoder for every call keeps a lone first half in one case from joining a second half in a
// later one. The pair tests can't use this helper, since they need the decoder to remember.
Keys keys_for(const KEY_EVENT_RECORD& event) {
  Keys keys;
  KeyEventDecoder decoder;
  decoder.append_keystrokes(event, keys);
  return keys;
}

struct EventCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores; GoogleTest rejects other names.
  const char* name;
  KEY_EVENT_RECORD event;
  Keys keys;
};

// An event with a character of its own yields that character and its scan code, once per repeat: a
// count of 3 gives three keystrokes, and a count of 0 still gives one. Control characters map to
// named keys, so Ctrl+H and Backspace, both 0x08, give the same key. Left arrow is told by its
// virtual key, as it has no character. Left Alt suppresses a letter, but right Alt with left Ctrl
// is AltGr and types. A release counts only for Alt carrying a printable character, and then the
// scan code is 0, not 0x38.
const EventCase event_table[] = {
    {"Letter", pressed('A', 0x1E, L'a'), {{'a', 0x1E}}},
    {"ShiftedLetter", pressed('A', 0x1E, L'A', SHIFT_PRESSED), {{'A', 0x1E}}},
    {"Blank", pressed(VK_SPACE, 0x39, L' '), {{' ', 0x39}}},
    {"Tilde", pressed(VK_OEM_3, 0x29, L'~', SHIFT_PRESSED), {{'~', 0x29}}},
    {"KeypadDigitWithNumLock", pressed(VK_NUMPAD4, 0x4B, L'4', NUMLOCK_ON), {{'4', 0x4B}}},
    {"AltGrTypesItsCharacter", pressed('Q', 0x10, L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), {{'@', 0x10}}},
    {"Backspace", pressed(VK_BACK, 0x0E, 0x08), {backspace_key}},
    {"CtrlH", pressed('H', 0x23, 0x08, LEFT_CTRL_PRESSED), {backspace_key}},
    {"Enter", pressed(VK_RETURN, 0x1C, 0x0D), {enter_key}},
    {"KeypadEnter", pressed(VK_RETURN, 0x1C, 0x0D, ENHANCED_KEY), {enter_key}},
    {"CtrlM", pressed('M', 0x32, 0x0D, RIGHT_CTRL_PRESSED), {enter_key}},
    {"Escape", pressed(VK_ESCAPE, 0x01, 0x1B), {escape_key}},
    {"LeftArrow", pressed(VK_LEFT, 0x4B, 0, ENHANCED_KEY), {left_arrow_key}},
    {"KeypadLeftWithoutNumLock", pressed(VK_LEFT, 0x4B, 0), {left_arrow_key}},
    {"ShiftLeft", pressed(VK_LEFT, 0x4B, 0, ENHANCED_KEY | SHIFT_PRESSED), {left_arrow_key}},
    {"LeftWithoutScanCode", pressed(VK_LEFT, 0, 0), {left_arrow_key}},
    {"Tab", pressed(VK_TAB, 0x0F, 0x09), {tab_key}},
    {"CtrlI", pressed('I', 0x17, 0x09, LEFT_CTRL_PRESSED), {tab_key}},
    {"ShiftTab", pressed(VK_TAB, 0x0F, 0x09, SHIFT_PRESSED), {back_tab_key}},
    {"ShiftTabWithoutItsCharacter", pressed(VK_TAB, 0x0F, 0, SHIFT_PRESSED), {back_tab_key}},
    {"RepeatedTab", pressed(VK_TAB, 0x0F, 0x09, 0, 2), {tab_key, tab_key}},
    {"Repeated", pressed('B', 0x30, L'b', 0, 3), {{'b', 0x30}, {'b', 0x30}, {'b', 0x30}}},
    {"RepeatedBackspace", pressed(VK_BACK, 0x0E, 0x08, 0, 2), {backspace_key, backspace_key}},
    {"RepeatCountZeroIsOnce", pressed('C', 0x2E, L'c', 0, 0), {{'c', 0x2E}}},
    {"KeypadCharacterOnAltRelease", released(pressed(VK_MENU, 0x38, L'A', 0)), {{'A', 0}}},
    {"KeypadAccentedLetterOnAltRelease", released(pressed(VK_MENU, 0x38, L'\u00E9', 0)), {{U'\u00E9', 0}}},
    {"KeypadControlOnAltRelease", released(pressed(VK_MENU, 0x38, 0x07, 0)), {}},
    // Beyond ASCII: every character as itself, in any script.
    {"NationalLetter", pressed(VK_OEM_7, 0x28, L'\u00E4'), {{U'\u00E4', 0x28}}},
    {"CapitalWithCircumflex", pressed(VK_OEM_6, 0x1A, L'\u00CA', SHIFT_PRESSED), {{U'\u00CA', 0x1A}}},
    {"Sharp", pressed(VK_OEM_4, 0x0C, L'\u00DF'), {{U'\u00DF', 0x0C}}},
    {"NoBreakSpace", pressed(VK_SPACE, 0x39, L'\u00A0', LEFT_CTRL_PRESSED | SHIFT_PRESSED), {{U'\u00A0', 0x39}}},
    {"BoxPiece", pressed(0, 0, L'\u2554'), {{U'\u2554', 0}}},
    {"Euro", pressed('E', 0x12, L'\u20AC', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), {{U'\u20AC', 0x12}}},
    {"SmilingFace", pressed(0, 0, L'\u263A'), {{U'\u263A', 0}}},
    {"GreekLetter", pressed('L', 0x26, L'\u03BB'), {{U'\u03BB', 0x26}}},
    {"CyrillicLetter", pressed('F', 0x21, L'\u0430'), {{U'\u0430', 0x21}}},
    {"JapaneseFromAnInputMethod", pressed(VK_PROCESSKEY, 0, L'\u65E5'), {{U'\u65E5', 0}}},
    {"FirstHalfOfAPairAlone", pressed(0, 0, L'\xD83D'), {}},
    {"SecondHalfOfAPairAlone", pressed(0, 0, L'\xDE00'), {}},
    {"RepeatedAccent", pressed(VK_OEM_7, 0x28, L'\u00E4', 0, 2), {{U'\u00E4', 0x28}, {U'\u00E4', 0x28}}},
    // Ignored: nothing comes of them.
    {"CtrlLeft", pressed(VK_LEFT, 0x4B, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED), {}},
    {"AltLeft", pressed(VK_LEFT, 0x4B, 0, ENHANCED_KEY | LEFT_ALT_PRESSED), {}},
    {"AltLetter", pressed('X', 0x2D, L'x', LEFT_ALT_PRESSED), {}},
    {"AltEscape", pressed(VK_ESCAPE, 0x01, 0x1B, LEFT_ALT_PRESSED), {}},
    {"AltDigitOnKeypad", pressed(VK_NUMPAD6, 0x4D, 0, LEFT_ALT_PRESSED), {}},
    {"Release", released(pressed('A', 0x1E, L'a')), {}},
    {"ReleaseOfEnter", released(pressed(VK_RETURN, 0x1C, 0x0D)), {}},
    {"ReleaseOfAltAlone", released(pressed(VK_MENU, 0x38, 0)), {}},
    {"CtrlTab", pressed(VK_TAB, 0x0F, 0, LEFT_CTRL_PRESSED), {}},
    {"CtrlC", pressed('C', 0x2E, 0x03, LEFT_CTRL_PRESSED), {}},
    {"CtrlBackspace", pressed(VK_BACK, 0x0E, 0x7F, LEFT_CTRL_PRESSED), {}},
    {"CtrlEnter", pressed(VK_RETURN, 0x1C, 0x0A, LEFT_CTRL_PRESSED), {}},
    {"RightArrow", pressed(VK_RIGHT, 0x4D, 0, ENHANCED_KEY), {}},
    {"Up", pressed(VK_UP, 0x48, 0, ENHANCED_KEY), {}},
    {"Home", pressed(VK_HOME, 0x47, 0, ENHANCED_KEY), {}},
    {"Delete", pressed(VK_DELETE, 0x53, 0, ENHANCED_KEY), {}},
    {"F1", pressed(VK_F1, 0x3B, 0), {}},
    {"ShiftAlone", pressed(VK_SHIFT, 0x2A, 0, SHIFT_PRESSED), {}},
    {"Delete7F", pressed(0, 0, 0x7F), {}},
    {"C1Control", pressed(0, 0, L'\x85'), {}},
    {"AltAccentedLetter", pressed(VK_OEM_7, 0x28, L'\u00E4', LEFT_ALT_PRESSED), {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EventCase. Without it, a failing case would be printed as raw bytes.
void PrintTo(const EventCase& event, std::ostream* out) { *out << event.name; }

class KeyEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(KeyEvents, BecomeTheirKeystrokes) { EXPECT_EQ(keys_for(GetParam().event), GetParam().keys); }

// The generator replaces the default numeric suffixes with the case names, so a single case can be
// picked by a filter.
INSTANTIATE_TEST_SUITE_P(Cases, KeyEvents, ::testing::ValuesIn(event_table),
                         [](const auto& p) { return std::string(p.param.name); });

// The list already holds a key, so clearing or overwriting it would fail here. The event pairs
// virtual key 'A' with the character 'z', and 'z' is expected: the character decides, not the
// virtual key.
TEST(KeyEventsAppend, KeepsTheKeysBefore) {
  Keys keys{enter_key};
  KeyEventDecoder decoder;
  decoder.append_keystrokes(pressed('A', 0x1E, L'z'), keys);
  EXPECT_EQ(keys, (Keys{enter_key, {'z', 0x1E}}));
}

// A character beyond U+FFFF comes as two events, one for each half of its
// surrogate pair: joined, whatever comes between them but keys, and also
// across batches; a half without its other half is never taken.
TEST(KeyEventsPairs, TwoHalvesMakeOneCharacter) {
  const KEY_EVENT_RECORD high = pressed(0, 0, L'\xD83D');
  // Only the second half has a scan code, which shows that the joined keystroke takes its code
  // from there. The halves join as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
  const KEY_EVENT_RECORD low = pressed(0, 0x11, L'\xDE00');
  const KEY_EVENT_RECORD letter = pressed('A', 0x1E, L'a');
  struct PairCase {
    const char* name;
    // Each inner list goes to the decoder in one decode call.
    std::vector<std::vector<KEY_EVENT_RECORD>> batches;
    Keys keys;
  };
  // A key between the halves drops the waiting first half, so after Enter the second half alone
  // gives nothing. A newer first half replaces the older: D83D, D83C, DF89 gives U+1F389. The
  // repeat count of the second half sets how often the character appears.
  const PairCase cases[] = {
      {"a pair", {{high, low}}, {{U'\U0001F600', 0x11}}},
      {"a pair with its releases", {{high, released(high), low, released(low)}}, {{U'\U0001F600', 0x11}}},
      {"a pair across two batches", {{high}, {low}}, {{U'\U0001F600', 0x11}}},
      {"a pair repeated", {{high, pressed(0, 0x11, L'\xDE00', 0, 2)}}, {{U'\U0001F600', 0x11}, {U'\U0001F600', 0x11}}},
      {"a first half then a letter", {{high, letter}}, {{'a', 0x1E}}},
      {"a first half then Enter", {{high, pressed(VK_RETURN, 0x1C, 0x0D), low}}, {enter_key}},
      {"two first halves then a second",
       {{high, pressed(0, 0, L'\xD83C'), pressed(0, 0, L'\xDF89')}},
       {{U'\U0001F389', 0}}},
      {"a second half then a first", {{low, high}}, {}},
      {"two pairs", {{high, low, high, low}}, {{U'\U0001F600', 0x11}, {U'\U0001F600', 0x11}}},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the batch loop so that a first half from one batch is still waiting when
    // the next arrives.
    KeyEventDecoder decoder;
    Keys keys;
    for (const auto& batch : c.batches) {
      std::vector<INPUT_RECORD> records;
      for (const KEY_EVENT_RECORD& event : batch) {
        INPUT_RECORD record{};
        // The event type says which member of the record's union is valid, so it has to match the
        // KeyEvent filled in below.
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent = event;
        records.push_back(record);
      }
      // The result holds only this batch's keys, so they are gathered across batches before
      // comparing.
      const ConsoleInput input = decoder.decode(records);
      keys.insert(keys.end(), input.keys.begin(), input.keys.end());
    }
    EXPECT_EQ(keys, c.keys);
  }
}

INPUT_RECORD key_record(const KEY_EVENT_RECORD& event) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent = event;
  return record;
}

// Leaves the event data zeroed, so these cases depend on the record type alone.
INPUT_RECORD other_record(WORD type) {
  INPUT_RECORD record{};
  record.EventType = type;
  return record;
}

// Keys keep their order across records of other kinds, and only a buffer size event sets the
// resized flag. Focus, menu and mouse records neither add keys nor stop the key after them from
// being read.
TEST(ConsoleInputFrom, KeysInOrderAndWhetherTheBufferChangedSize) {
  struct BatchCase {
    const char* what;
    std::vector<INPUT_RECORD> events;
    Keys keys;
    bool resized;
  };
  const INPUT_RECORD a = key_record(pressed('A', 0x1E, L'a'));
  const INPUT_RECORD enter = key_record(pressed(VK_RETURN, 0x1C, 0x0D));
  const INPUT_RECORD release = key_record(released(pressed('A', 0x1E, L'a')));
  const BatchCase batch_table[] = {
      {"nothing", {}, {}, false},
      {"keys", {a, release, enter}, {{'a', 0x1E}, enter_key}, false},
      {"a resize alone", {other_record(WINDOW_BUFFER_SIZE_EVENT)}, {}, true},
      {"keys around a resize", {a, other_record(WINDOW_BUFFER_SIZE_EVENT), enter}, {{'a', 0x1E}, enter_key}, true},
      {"focus, menu and mouse",
       {other_record(FOCUS_EVENT), other_record(MENU_EVENT), other_record(MOUSE_EVENT), a},
       {{'a', 0x1E}},
       false},
  };
  for (const BatchCase& batch : batch_table) {
    // A temporary decoder per row keeps the rows independent.
    const ConsoleInput input = KeyEventDecoder().decode(batch.events);
    EXPECT_EQ(input.keys, batch.keys) << batch.what;
    EXPECT_EQ(input.resized, batch.resized) << batch.what;
  }
}

TEST(KeyEventsTyped, EveryPrintableAsciiCharacterIsItself) {
  // Runs from space to tilde, 95 characters. 0x7F is left out because the table above expects
  // nothing from it. The virtual key is 0 throughout, so the character alone must be enough.
  for (wchar_t character = 0x20; character < 0x7F; ++character) {
    EXPECT_EQ(keys_for(pressed(0, 0x10, character)), (Keys{{static_cast<char32_t>(character), 0x10}}))
        << static_cast<int>(character);
  }
}

}  // namespace
}  // namespace linkweft
