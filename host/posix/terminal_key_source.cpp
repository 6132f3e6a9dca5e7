#include "host/posix/terminal_key_source.h"

#include <array>
#include <cstdint>
#include <span>

#include "frame/pending_break.h"
#include "frame/pending_termination.h"

namespace linkweft {

namespace {

// Long enough for the rest of a key's sequence to follow its ESC (or the LF
// of a CR LF), even over a network; short enough that Esc feels immediate.
constexpr int escape_pause_ms = 30;
constexpr int no_time_limit = -1;

}  // namespace

TerminalKeySource::TerminalKeySource(TerminalDevice& device)
    : device_(device), decoder_(device.keys_from_script() ? KeyDecoder::Input::script : KeyDecoder::Input::keyboard) {}

std::optional<Keystroke> TerminalKeySource::wait_key() {
  for (;;) {
    if (break_pending() || termination_pending()) return std::nullopt;
    if (device_.keys_ran_out()) end_of_input();
    if (const auto key = decoder_.take()) {
      if (*key != break_key) return key;
      set_pending_break();
      return std::nullopt;
    }
    if (device_.keys_ran_out()) {
      set_pending_break(BreakCause::keys_ran_out);
      return std::nullopt;
    }
    switch (device_.wait_readable(decoder_.waiting_for_more() ? escape_pause_ms : no_time_limit)) {
      case WaitResult::input_ready: read_into_decoder(); break;
      case WaitResult::timed_out: decoder_.flush_incomplete(); break;
      case WaitResult::interrupted:
        // The end of a script still has its last keys to give.
        if (!device_.keys_ran_out()) return std::nullopt;
        break;
    }
  }
}

void TerminalKeySource::discard_typeahead() {
  device_.discard_typeahead();
  decoder_.clear();
}

void TerminalKeySource::read_into_decoder() {
  std::array<std::uint8_t, 256> bytes;
  const std::size_t count = device_.read_available(bytes);
  feed(std::span(bytes).first(count));
}

void TerminalKeySource::feed(std::span<const std::uint8_t> bytes) {
  if (!device_.keys_from_script()) {
    decoder_.feed(bytes);
    return;
  }
  decoder_.feed(script_text_.decoded(bytes));
}

void TerminalKeySource::end_of_input() {
  decoder_.feed(script_text_.end());
  decoder_.end_of_input();
}

}  // namespace linkweft
