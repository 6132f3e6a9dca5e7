#include "host/windows/console_key_source.h"

#include "frame/pending_break.h"
#include "host/windows/key_events.h"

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
      case InputWait::ended: set_pending_break(); return std::nullopt;
    }
  }
}

void ConsoleKeySource::discard_typeahead() {
  device_.discard_input();
  keys_.clear();
}

bool ConsoleKeySource::read_events() {
  const ConsoleInput input = console_input_from(device_.read_input());
  keys_.insert(keys_.end(), input.keys.begin(), input.keys.end());
  return input.resized;
}

}  // namespace linkweft
