#pragma once
// Turns the bytes a terminal (or a script) sends for its keys into
// keystrokes. Pure: the caller reads the bytes, and tells the decoder when a
// pause has ended a sequence that could still have gone on.
//
// What arrives, and what it becomes:
//   20h to 7Eh                 that character (scan code 0)
//   7Fh or 08h                 backspace_key
//   0Dh or 0Ah                 enter_key; a 0Ah right after a 0Dh, in the
//                              same burst (no pause between them), belongs
//                              to the same Enter
//   03h                        break_key
//   09h                        tab_key
//   ESC, then a pause          escape_key
//   ESC [ D  or  ESC O D       left_arrow_key
//   ESC [ Z                    back_tab_key (Shift+Tab)
//   ESC O M                    enter_key (keypad Enter in application mode)
//   any other sequence         one ignored_key for the whole sequence: CSI and
//                              SS3 with parameters and intermediates (so
//                              Ctrl+Left, ESC [ 1 ; 5 D, is not Left arrow),
//                              the console's ESC [ [ A to E, the bracketed
//                              paste markers ESC [ 200 ~ and ESC [ 201 ~
//   ESC, then any byte but [ and O
//                              escape_key, then that byte decoded on its own:
//                              an Esc typed ahead is never merged with what
//                              follows it, so Alt+letter is Esc, then the
//                              letter, and ESC ESC two Esc keys
//   ESC [ or ESC O that a pause or a byte that cannot continue it breaks off
//                              escape_key and the [ or O, then that byte
//   a UTF-8 character          that character; a C1 control ignored_key
//   bytes that are no UTF-8    one ignored_key for a malformed or overlong
//                              character, a surrogate or a stray byte
//   any other control byte     ignored_key (NUL, Ctrl+Z as a byte, ...)
// A byte that cannot continue the sequence in progress ends it, and is then
// decoded on its own. No sequence is stored, so a sequence of any length
// takes no memory beyond the decoder itself. At the end of the input, a last
// line that no line end closed gets its Enter, as if it had one.
//
// From a script, bytes that are no UTF-8 give no key: the line they are in
// names no file the script could have meant, so its Enter ends the run
// (error 64, naming the line) when it is taken. At a keyboard they are
// ignored, as the user sees what was typed.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>

#include "console/key_source.h"
#include "frame/failure_reasons.h"

namespace linkweft {

// Ctrl+C as a byte: the break key wherever it reaches the program.
inline constexpr Keystroke break_key{0x03, 0x2E};

class KeyDecoder {
 public:
  enum class Input { keyboard, script };

  explicit KeyDecoder(Input input = Input::keyboard) : input_(input) {}

  // Decodes one more byte; each keystroke it completes joins the queue.
  void feed(std::uint8_t byte);

  // Decodes `bytes` in order, exactly as if each were fed alone: how the
  // bytes were split across calls never changes the keystrokes.
  void feed(std::span<const std::uint8_t> bytes);
  void feed(std::string_view bytes);

  // Takes the oldest decoded keystroke out of the queue; nothing when the
  // queue is empty. The Enter of a script's line that held bytes that are
  // no text raises error 64 instead, naming the line.
  std::optional<Keystroke> take();

  // True while the bytes fed so far end inside an escape sequence or a UTF-8
  // character, so that the bytes still to come decide what key it is, or
  // in a CR whose LF may still come in the same burst.
  bool waiting_for_more() const;

  // Ends the sequence in progress, or the burst after a CR, because nothing
  // more came in time, as the table above says. Does nothing when not
  // waiting_for_more().
  void flush_incomplete();

  // No byte will come any more: ends what is in progress as a pause does,
  // then queues an Enter when bytes came since the last Enter.
  void end_of_input();

  // Forgets the queue and the sequence in progress.
  void clear();

 private:
  enum class State {
    ground,    // between keys
    escape,    // after ESC
    sequence,  // after ESC [ or ESC O, and any parameters
    utf8,      // inside a UTF-8 character
  };

  void begin(std::uint8_t byte);
  void after_escape(std::uint8_t byte);
  void in_sequence(std::uint8_t byte);
  void in_utf8(std::uint8_t byte);
  bool opens_console_function_key(std::uint8_t byte) const;
  Keystroke key_ended_by(std::uint8_t final_byte) const;

  void start_sequence(std::uint8_t introducer);
  void break_off_sequence();
  void start_utf8(std::uint8_t lead);
  void finish(Keystroke key);
  void abandon_then_begin(std::uint8_t byte);
  // Bytes that are no UTF-8, or as `why` says.
  void not_text(Reason why = Reason::line_not_text);

  Input input_;
  std::deque<Keystroke> decoded_;
  int lines_ = 0;  // Enters decoded from a script
  // Why the script's line is no text, where it is not.
  Reason line_fault_ = Reason::none;
  // The first such line, from 1, and why.
  std::optional<int> refused_line_;
  Reason refused_because_ = Reason::none;
  State state_ = State::ground;
  bool after_carriage_return_ = false;  // the last byte was the CR of an Enter
  bool line_open_ = false;              // a key came since the last Enter
  std::uint8_t introducer_ = 0;         // '[' or 'O' while in a sequence
  bool has_parameters_ = false;         // a byte came between introducer and end
  char32_t code_point_ = 0;             // the bits of a UTF-8 character so far
  int continuation_bytes_left_ = 0;
  std::uint8_t lowest_next_ = 0;   // the range the next continuation byte
  std::uint8_t highest_next_ = 0;  // must lie in
};

}  // namespace linkweft
