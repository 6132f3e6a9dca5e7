#include "host/shared/key_decoder.h"

#include <string>
#include <utility>

#include "frame/fatal_error.h"

namespace linkweft {

namespace {

constexpr std::uint8_t escape_byte = 0x1B;
constexpr std::uint8_t delete_byte = 0x7F;
constexpr std::uint8_t backspace_byte = 0x08;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t control_c = 0x03;
constexpr std::uint8_t tab = 0x09;
constexpr std::uint8_t control_sequence_introducer = '[';
constexpr std::uint8_t single_shift_three = 'O';
constexpr std::uint8_t cursor_left_final = 'D';
constexpr std::uint8_t keypad_enter_final = 'M';
constexpr std::uint8_t back_tab_final = 'Z';
constexpr std::uint8_t lowest_continuation = 0x80;
constexpr std::uint8_t highest_continuation = 0xBF;
constexpr char32_t first_after_c1_controls = 0xA0;

bool is_printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// Parameter bytes (30h-3Fh) and intermediate bytes (20h-2Fh) of a sequence.
bool continues_sequence(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

bool ends_sequence(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

bool leads_utf8(std::uint8_t byte) { return byte >= 0xC2 && byte <= 0xF4; }

Keystroke character_key(std::uint8_t byte) { return Keystroke{byte, 0}; }

// Queued for the Enter of a script's line that held bytes that are no text.
constexpr Keystroke not_text_key{0x00, 0xFF};

Keystroke key_for_character(char32_t character) {
  return character < first_after_c1_controls ? ignored_key : Keystroke{character, 0};
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
  if (std::exchange(after_carriage_return_, false) && byte == line_feed) return;
  switch (state_) {
    case State::ground: begin(byte); return;
    case State::escape: after_escape(byte); return;
    case State::sequence: in_sequence(byte); return;
    case State::utf8: in_utf8(byte); return;
  }
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) feed(byte);
}

void KeyDecoder::feed(std::string_view bytes) {
  for (const char byte : bytes) feed(static_cast<std::uint8_t>(byte));
}

std::optional<Keystroke> KeyDecoder::take() {
  if (decoded_.empty()) return std::nullopt;
  const Keystroke key = decoded_.front();
  decoded_.pop_front();
  if (key == not_text_key) {
    raise_fatal_error(error::bad_file_name, "line " + std::to_string(*refused_line_) + " of standard input",
                      std::string(reason_words(refused_because_)));
  }
  return key;
}

bool KeyDecoder::waiting_for_more() const { return state_ != State::ground || after_carriage_return_; }

void KeyDecoder::flush_incomplete() {
  switch (state_) {
    case State::ground: after_carriage_return_ = false; return;
    case State::escape: finish(escape_key); return;
    case State::sequence: break_off_sequence(); return;
    case State::utf8: not_text(); return;
  }
}

void KeyDecoder::end_of_input() {
  flush_incomplete();
  after_carriage_return_ = false;
  if (line_open_) finish(enter_key);
}

void KeyDecoder::clear() {
  decoded_.clear();
  line_fault_ = Reason::none;
  state_ = State::ground;
  after_carriage_return_ = false;
  line_open_ = false;
}

void KeyDecoder::begin(std::uint8_t byte) {
  if (byte == escape_byte) {
    state_ = State::escape;
  } else if (is_printable(byte)) {
    finish(character_key(byte));
  } else if (byte == delete_byte || byte == backspace_byte) {
    finish(backspace_key);
  } else if (byte == carriage_return) {
    finish(enter_key);
    after_carriage_return_ = true;
  } else if (byte == line_feed) {
    finish(enter_key);
  } else if (byte == control_c) {
    finish(break_key);
  } else if (byte == tab) {
    finish(tab_key);
  } else if (leads_utf8(byte)) {
    start_utf8(byte);
  } else if (byte >= 0x80) {
    not_text();
  } else if (byte == 0x00) {
    // No text holds a NUL; UTF-16 read without its mark is all NULs and
    // ASCII.
    not_text(Reason::unmarked_utf16);
  } else {
    finish(ignored_key);
  }
}

void KeyDecoder::after_escape(std::uint8_t byte) {
  if (byte == control_sequence_introducer || byte == single_shift_three) {
    start_sequence(byte);
  } else {
    finish(escape_key);
    begin(byte);
  }
}

void KeyDecoder::in_sequence(std::uint8_t byte) {
  if (continues_sequence(byte) || opens_console_function_key(byte)) {
    has_parameters_ = true;
  } else if (ends_sequence(byte)) {
    finish(key_ended_by(byte));
  } else {
    break_off_sequence();
    begin(byte);
  }
}

void KeyDecoder::in_utf8(std::uint8_t byte) {
  if (byte < lowest_next_ || byte > highest_next_) {
    abandon_then_begin(byte);
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
  lowest_next_ = lowest_continuation;
  highest_next_ = highest_continuation;
  if (--continuation_bytes_left_ == 0) finish(key_for_character(code_point_));
}

// The console's F1 to F5 are ESC [ [ A to E: the second [ does not end the
// sequence.
bool KeyDecoder::opens_console_function_key(std::uint8_t byte) const {
  return byte == control_sequence_introducer && introducer_ == control_sequence_introducer && !has_parameters_;
}

Keystroke KeyDecoder::key_ended_by(std::uint8_t final_byte) const {
  if (has_parameters_) return ignored_key;
  if (final_byte == cursor_left_final) return left_arrow_key;
  if (final_byte == keypad_enter_final && introducer_ == single_shift_three) return enter_key;
  if (final_byte == back_tab_final && introducer_ == control_sequence_introducer) return back_tab_key;
  return ignored_key;
}

void KeyDecoder::start_sequence(std::uint8_t introducer) {
  state_ = State::sequence;
  introducer_ = introducer;
  has_parameters_ = false;
}

// What came of a sequence that never ended: with nothing after its
// introducer it was Esc and a typed [ or O; otherwise one ignored key.
void KeyDecoder::break_off_sequence() {
  if (has_parameters_) {
    finish(ignored_key);
    return;
  }
  finish(escape_key);
  finish(character_key(introducer_));
}

// The lead byte gives the length and the character's first bits; the range
// of the first continuation byte keeps out overlong forms, surrogates and
// characters beyond U+10FFFF.
void KeyDecoder::start_utf8(std::uint8_t lead) {
  state_ = State::utf8;
  lowest_next_ = lowest_continuation;
  highest_next_ = highest_continuation;
  if (lead <= 0xDF) {
    continuation_bytes_left_ = 1;
    code_point_ = lead & 0x1Fu;
  } else if (lead <= 0xEF) {
    continuation_bytes_left_ = 2;
    code_point_ = lead & 0x0Fu;
    if (lead == 0xE0) lowest_next_ = 0xA0;
    if (lead == 0xED) highest_next_ = 0x9F;
  } else {
    continuation_bytes_left_ = 3;
    code_point_ = lead & 0x07u;
    if (lead == 0xF0) lowest_next_ = 0x90;
    if (lead == 0xF4) highest_next_ = 0x8F;
  }
}

void KeyDecoder::finish(Keystroke key) {
  state_ = State::ground;
  line_open_ = key != enter_key;
  if (input_ == Input::script && key == enter_key) {
    ++lines_;
    if (const Reason fault = std::exchange(line_fault_, Reason::none); fault != Reason::none) {
      if (!refused_line_) {
        refused_line_ = lines_;
        refused_because_ = fault;
      }
      key = not_text_key;
    }
  }
  decoded_.push_back(key);
}

void KeyDecoder::abandon_then_begin(std::uint8_t byte) {
  not_text();
  begin(byte);
}

void KeyDecoder::not_text(Reason why) {
  if (input_ == Input::keyboard) {
    finish(ignored_key);
    return;
  }
  state_ = State::ground;
  line_open_ = true;
  // A NUL says more of the line than any other byte that is no text.
  if (line_fault_ != Reason::unmarked_utf16) line_fault_ = why;
}

}  // namespace linkweft
