#pragma once
// The keystrokes typed at the console: its key events through key_events.h.

#include <deque>
#include <optional>

#include "console/key_source.h"
#include "host/windows/console_device.h"
#include "host/windows/key_events.h"

namespace linkweft {

class ConsoleKeySource : public KeySource {
 public:
  // Reads from `device`, which must outlive this source.
  explicit ConsoleKeySource(ConsoleDevice& device);

  // The next keystroke typed, waiting in the system for it. Returns nothing,
  // without waiting, while the pending break is set; returns nothing as well
  // when the control handler ended the wait, the console was resized, or the
  // input ended (which sets the pending break, as a hang-up), so that the
  // caller can look at the break and the display at the repaint request.
  std::optional<Keystroke> wait_key() override;

  // Drops every key typed ahead: the console's events and those read here.
  void discard_typeahead() override;

 private:
  // Reads the waiting events; whether one of them was a resize.
  bool read_events();

  ConsoleDevice& device_;
  KeyEventDecoder decoder_;
  std::deque<Keystroke> keys_;
};

}  // namespace linkweft
