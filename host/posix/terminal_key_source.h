#pragma once
// The keystrokes typed on the terminal, or sent by a script on standard
// input: the device's bytes through the key decoder, a script's first
// through its text encoding (script_text.h).

#include <cstdint>
#include <optional>
#include <span>

#include "console/key_source.h"
#include "host/posix/terminal_device.h"
#include "host/shared/key_decoder.h"
#include "host/shared/script_text.h"

namespace linkweft {

class TerminalKeySource : public KeySource {
 public:
  // Reads from `device`, which must outlive this source.
  explicit TerminalKeySource(TerminalDevice& device);

  // The next keystroke typed, waiting in the kernel for it. An ESC that
  // nothing follows within a short pause is the Esc key, and a CR ends its
  // burst there: a LF after the pause is an Enter of its own. The break key
  // sets the pending break. When a script ends, its keys are handed out to
  // the last, a last line without a line end closed by an Enter; then the
  // pending break is set (the keys ran out). Returns nothing, without
  // waiting, while the pending break or termination is set; returns nothing
  // as well when a signal ended the wait (a break, a termination, a resize,
  // a return from a stop) or the terminal's input ended, so that the caller
  // can look at the break and the display at the device's repaint request.
  std::optional<Keystroke> wait_key() override;

  // Drops every key typed ahead: the bytes in the kernel and those decoded
  // or half decoded here.
  void discard_typeahead() override;

 private:
  void read_into_decoder();
  void feed(std::span<const std::uint8_t> bytes);
  void end_of_input();

  TerminalDevice& device_;
  KeyDecoder decoder_;
  ScriptText script_text_;
};

}  // namespace linkweft
