#include "support/scripted_host.h"

#include <string>

#include "frame/pending_break.h"

namespace linkweft::testing {

void RecordingDisplay::present(const Grid& grid, const CursorState& state) {
  shown = grid;
  cursor = state;
  if (state.visible) {
    shown_while_waiting = grid;
    cursor_while_waiting = state;
  }
  ++presents;
}

ScriptedKeys& ScriptedKeys::type(std::string_view text) {
  for (const char c : text) script_.push_back(Keystroke{static_cast<std::uint8_t>(c), 0});
  return *this;
}

ScriptedKeys& ScriptedKeys::press(Keystroke key) {
  script_.push_back(key);
  return *this;
}

std::optional<Keystroke> ScriptedKeys::wait_key() {
  ++waits;
  if (script_.empty()) {
    set_pending_break();
    return std::nullopt;
  }
  const Keystroke key = script_.front();
  script_.pop_front();
  return key;
}

void ScriptedKeys::discard_typeahead() {
  discarded += script_.size();
  script_.clear();
}

std::string row_text(const Grid& grid, int row) {
  std::string text;
  for (int c = 1; c <= grid.width(); ++c) text.push_back(static_cast<char>(grid.at(row, c).character));
  return text;
}

}  // namespace linkweft::testing
