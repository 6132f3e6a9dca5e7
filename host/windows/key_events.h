#pragma once
// What the console's key events become for the line reader:
//   a printable ASCII character (20h to 7Eh)       that character, with the
//                                                  key's scan code
//   a character the PC draws above 7Fh (an accented letter, a box piece)
//                                                  that PC character, 80h to
//                                                  FFh, with the scan code
//   any other printable character, or a character outside UTF-16's first
//   plane (once, for its second half)              untypeable_key
//   character 08h (Backspace, Ctrl+H)              backspace_key
//   character 0Dh (Enter, keypad Enter, Ctrl+M)    enter_key
//   character 1Bh (Esc, Ctrl+[)                    escape_key
//   Left arrow, also with Shift                    left_arrow_key
//   anything else                                  nothing
// An event counts as often as it repeats. Key releases count for nothing,
// except the release of Alt that ends typing a character on the keypad. A
// key held with Alt and without Ctrl is an Alt combination and counts for
// nothing; Ctrl with Alt is AltGr, which types characters.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/key_source.h"

namespace linkweft {

// Appends the keystrokes `event` makes to `keys`.
void append_keystrokes(const KEY_EVENT_RECORD& event, std::vector<Keystroke>& keys);

// What a batch of console input events comes to: the keystrokes of its key
// events, in order, and whether one of them was a change of the buffer's
// size. Every other event (focus, menu, mouse) counts for nothing.
struct ConsoleInput {
  std::vector<Keystroke> keys;
  bool resized = false;
};
ConsoleInput console_input_from(std::span<const INPUT_RECORD> events);

}  // namespace linkweft
