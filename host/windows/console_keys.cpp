#include "host/windows/console_keys.h"

#include <vector>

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
  bool resized = false;
  std::vector<Keystroke> typed;
  for (const INPUT_RECORD& event : device_.read_input()) {
    if (event.EventType == KEY_EVENT) append_keystrokes(event.Event.KeyEvent, typed);
    if (event.EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
  }
  keys_.insert(keys_.end(), typed.begin(), typed.end());
  return resized;
}

}  // namespace linkweft
