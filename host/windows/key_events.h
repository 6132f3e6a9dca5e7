#pragma once
// What the console's key events become for the line reader:
//   a character that is no control (any letter, sign or symbol, in any
//   script)                                        that character, with the
//                                                  key's scan code
//   the two halves of a UTF-16 surrogate pair, one event each
//                                                  the one character they
//                                                  make, with the scan code
//                                                  of the second
//   a half without its other half                  nothing
//   character 08h (Backspace, Ctrl+H)              backspace_key
//   character 09h (Tab, Ctrl+I), or Tab without a  tab_key; with Shift
//   character and without Ctrl                     back_tab_key
//   character 0Dh (Enter, keypad Enter, Ctrl+M)    enter_key
//   character 1Bh (Esc, Ctrl+[)                    escape_key
//   Left arrow, also with Shift                    left_arrow_key
//   anything else (the controls among them)        nothing
// An event counts as often as it repeats. Key releases count for nothing,
// except the release of Alt that ends typing a character on the keypad. A
// key held with Alt and without Ctrl is an Alt combination and counts for
// nothing; Ctrl with Alt is AltGr, which types characters.

#include <windows.h>

#include <span>
#include <vector>

#include "console/key_source.h"

namespace linkweft {

// What a batch of console input events comes to: the keystrokes of its key
// events, in order, and whether one of them was a change of the buffer's
// size. Every other event (focus, menu, mouse) counts for nothing.
struct ConsoleInput {
  std::vector<Keystroke> keys;
  bool resized = false;
};

class KeyEventDecoder {
 public:
  // Appends the keystrokes `event` makes to `keys`. The first half of a
  // surrogate pair is kept for the event after it, in this batch or a later
  // one.
  void append_keystrokes(const KEY_EVENT_RECORD& event, std::vector<Keystroke>& keys);

  ConsoleInput decode(std::span<const INPUT_RECORD> events);

  // Forgets a first half kept.
  void clear() { first_half_ = 0; }

 private:
  // The character typed, a pair joined; 0 for the first half of one, or
  // for a second half with none before it.
  char32_t typed_character(wchar_t unit);

  wchar_t first_half_ = 0;
};

}  // namespace linkweft
