/*
 * A state machine fed one byte at a time: each state has a handler that either moves to another
 * state or calls finish, which queues one keystroke and returns to ground. Callers drain the queue
 * with take, and use waiting_for_more and flush_incomplete to settle an unfinished sequence after
 * a pause. Only the facts needed to tell a plain Left arrow from other sequences are remembered.
 */
#include "host/posix/key_decoder.h"

namespace linkweft {

namespace {

constexpr std::uint8_t escape_byte = 0x1B;
constexpr std::uint8_t delete_byte = 0x7F;
constexpr std::uint8_t backspace_byte = 0x08;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t control_sequence_introducer = '[';
constexpr std::uint8_t single_shift_three = 'O';
constexpr std::uint8_t cursor_left_final = 'D';

bool is_printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// Parameter bytes (30h-3Fh) and intermediate bytes (20h-2Fh) of a sequence.
bool continues_sequence(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

bool ends_sequence(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

bool is_utf8_continuation(std::uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

// How many continuation bytes follow `byte` when it leads a UTF-8 character;
// 0 for every byte that does not (ASCII, continuations, C0, C1, F5h-FFh).
int utf8_continuations_after(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 1;
  if (byte >= 0xE0 && byte <= 0xEF) return 2;
  if (byte >= 0xF0 && byte <= 0xF4) return 3;
  return 0;
}

Keystroke character_key(std::uint8_t byte) { return Keystroke{byte, 0}; }

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
  switch (state_) {
    case State::ground: begin(byte); return;
    case State::escape: after_escape(byte); return;
    case State::alt_escape: after_alt_escape(byte); return;
    case State::sequence: in_sequence(byte); return;
    case State::utf8: in_utf8(byte); return;
  }
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) feed(byte);
}

std::optional<Keystroke> KeyDecoder::take() {
  if (decoded_.empty()) return std::nullopt;
  const Keystroke key = decoded_.front();
  decoded_.pop_front();
  return key;
}

bool KeyDecoder::waiting_for_more() const { return state_ != State::ground; }

void KeyDecoder::flush_incomplete() {
  if (state_ == State::ground) return;
  // Only a single ESC is a key in itself; ESC ESC, a cut-off sequence or a partial character is
  // ignored.
  finish(state_ == State::escape ? escape_key : ignored_key);
}

void KeyDecoder::clear() {
  decoded_.clear();
  // The other fields may stay stale: start_sequence and start_utf8 set those their states read.
  state_ = State::ground;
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
  } else if (const int continuations = utf8_continuations_after(byte); continuations > 0) {
    start_utf8(continuations);
  } else {
    finish(ignored_key);
  }
}

void KeyDecoder::after_escape(std::uint8_t byte) {
  if (byte == control_sequence_introducer || byte == single_shift_three) {
    start_sequence(byte, false);
  } else if (byte == escape_byte) {
    // Not finished yet: a [ or O may follow and belong to the same key.
    state_ = State::alt_escape;
  } else if (const int continuations = utf8_continuations_after(byte); continuations > 0) {
    start_utf8(continuations);  // Alt with a non-ASCII letter: one key
  } else {
    finish(ignored_key);  // Alt with any other key
  }
}

void KeyDecoder::after_alt_escape(std::uint8_t byte) {
  if (byte == control_sequence_introducer || byte == single_shift_three) {
    start_sequence(byte, true);
  } else {
    // ESC ESC a gives an ignored key for the first two bytes, then the character a.
    abandon_then_begin(byte);  // Alt+Esc was complete
  }
}

void KeyDecoder::in_sequence(std::uint8_t byte) {
  // Must be tested before ends_sequence, because [ (5Bh) also lies in the range of final bytes.
  if (continues_sequence(byte) || opens_console_function_key(byte)) {
    has_parameters_ = true;
  } else if (ends_sequence(byte)) {
    // ESC [ D passes all three tests. In ESC [ 1 ; 5 D the 1 has already set has_parameters_, so
    // the D ends an ignored key.
    const bool plain_left = byte == cursor_left_final && !has_parameters_ && !alt_held_;
    finish(plain_left ? left_arrow_key : ignored_key);
  } else {
    // A control byte or one above 7Eh lands here: ESC [ then 0Dh gives an ignored key and then
    // Enter.
    abandon_then_begin(byte);
  }
}

void KeyDecoder::in_utf8(std::uint8_t byte) {
  // Checks just the general 80h to BFh range; a malformed character that passes is still one
  // ignored key.
  if (!is_utf8_continuation(byte)) {
    abandon_then_begin(byte);
  } else if (--continuation_bytes_left_ == 0) {
    finish(ignored_key);
  }
}

// The console's F1 to F5 are ESC [ [ A to E: the second [ does not end the
// sequence.
bool KeyDecoder::opens_console_function_key(std::uint8_t byte) const {
  // Accepting the second [ sets has_parameters_, so the A in ESC [ [ A ends the sequence, and so
  // would a third [. After ESC O a [ is an ordinary final byte.
  return byte == control_sequence_introducer && introducer_ == control_sequence_introducer && !has_parameters_;
}

void KeyDecoder::start_sequence(std::uint8_t introducer, bool alt_held) {
  state_ = State::sequence;
  introducer_ = introducer;
  alt_held_ = alt_held;
  has_parameters_ = false;
}

void KeyDecoder::start_utf8(int continuation_bytes) {
  state_ = State::utf8;
  continuation_bytes_left_ = continuation_bytes;
}

// Leaves the decoder in ground, which abandon_then_begin relies on before it decodes the next
// byte.
void KeyDecoder::finish(Keystroke key) {
  decoded_.push_back(key);
  state_ = State::ground;
}

// The abandoned key is queued first, keeping keystrokes in the order typed.
void KeyDecoder::abandon_then_begin(std::uint8_t byte) {
  finish(ignored_key);
  begin(byte);
}

}  // namespace linkweft
