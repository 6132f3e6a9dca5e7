#pragma once
// Turns the bytes a terminal sends for its keys into keystrokes. Pure: the
// caller reads the bytes, and tells the decoder when a pause has ended a
// sequence that could still have gone on.
//
// What a terminal sends, and what it becomes:
//   20h to 7Eh                 that character (scan code 0)
//   7Fh or 08h                 backspace_key
//   0Dh                        enter_key
//   ESC, then a pause          escape_key
//   ESC [ D  or  ESC O D       left_arrow_key
//   any other escape sequence  one ignored_key for the whole sequence: CSI and
//                              SS3 with parameters and intermediates (so
//                              Ctrl+Left, ESC [ 1 ; 5 D, is not Left arrow),
//                              the console's ESC [ [ A to E, and ESC followed
//                              by one more byte (Alt combinations)
//   ESC ESC                    one ignored_key (Alt+Esc); when [ or O follows,
//                              the sequence after it belongs to the same key
//                              (Alt with a cursor or function key)
//   a UTF-8 character          one ignored_key for all of its bytes; a stray
//                              continuation byte or a byte that never occurs
//                              in UTF-8 is one ignored_key by itself
//   any other control byte     ignored_key (Tab, 0Ah, Ctrl+C as a byte, ...)
// A byte that cannot continue the sequence in progress ends it as one
// ignored_key and is then decoded on its own. No sequence is stored, so a
// sequence of any length takes no memory beyond the decoder itself.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "console/key_source.h"

namespace linkweft {

class KeyDecoder {
 public:
  // Decodes one more byte; each keystroke it completes joins the queue.
  void feed(std::uint8_t byte);

  // Decodes `bytes` in order, exactly as if each were fed alone: how the
  // bytes were split across calls never changes the keystrokes.
  void feed(std::span<const std::uint8_t> bytes);

  // Takes the oldest decoded keystroke out of the queue; nothing when the
  // queue is empty.
  std::optional<Keystroke> take();

  // True while the bytes fed so far end inside an escape sequence or a UTF-8
  // character, so that the bytes still to come decide what key it is.
  bool waiting_for_more() const;

  // Ends the sequence in progress because nothing more came in time: a lone
  // ESC becomes escape_key, anything else one ignored_key. Does nothing when
  // not waiting_for_more().
  void flush_incomplete();

  // Forgets the queue and the sequence in progress.
  void clear();

 private:
  enum class State {
    ground,              // between keys
    escape,              // after ESC
    alt_escape,          // after ESC ESC
    sequence,            // after ESC [ or ESC O, and any parameters
    utf8,                // inside a UTF-8 character
  };

  void begin(std::uint8_t byte);
  void after_escape(std::uint8_t byte);
  void after_alt_escape(std::uint8_t byte);
  void in_sequence(std::uint8_t byte);
  void in_utf8(std::uint8_t byte);
  bool opens_console_function_key(std::uint8_t byte) const;

  void start_sequence(std::uint8_t introducer, bool alt_held);
  void start_utf8(int continuation_bytes);
  void finish(Keystroke key);
  void abandon_then_begin(std::uint8_t byte);

  std::deque<Keystroke> decoded_;
  State state_ = State::ground;
  std::uint8_t introducer_ = 0;      // '[' or 'O' while in a sequence
  bool alt_held_ = false;            // the sequence came after ESC ESC
  bool has_parameters_ = false;      // a byte came between introducer and end
  int continuation_bytes_left_ = 0;  // while inside a UTF-8 character
};

}  // namespace linkweft
