#include "host/windows/console_key_source.h"

#include "frame/pending_break.h"

namespace linkweft {

ConsoleKeySource::ConsoleKeySource(ConsoleDevice& device) : device_(device) {}

std::optional<Keystroke> ConsoleKeySource::wait_key() {
  for (;;) {
    if (break_pending()) return std::nullopt;
    if (!keys_.empty()) {
      const Keystroke key = keys_.front();
      keys_.pop_front();
      return key;
    }
    switch (device_.wait_input()) {
      case InputWait::input_ready:
        if (read_events()) return std::nullopt;
        break;
      case InputWait::woken: return std::nullopt;
      case InputWait::ended: set_pending_break(BreakCause::hang_up); return std::nullopt;
    }
  }
}

void ConsoleKeySource::discard_typeahead() {
  device_.discard_input();
  decoder_.clear();
  keys_.clear();
}

bool ConsoleKeySource::read_events() {
  const ConsoleInput input = decoder_.decode(device_.read_input());
  keys_.insert(keys_.end(), input.keys.begin(), input.keys.end());
  return input.resized;
}

}  // namespace linkweft
