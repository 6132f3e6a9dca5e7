#include "support/scripted_host.h"

#include <string>

#include "frame/pending_break.h"
#include "support/unicode_text.h"

namespace linkweft {

void PrintTo(const Cell& cell, std::ostream* out) {
  *out << "U+" << std::hex << static_cast<unsigned>(cell.character);
  for (const char32_t mark : cell.marks) *out << "+U+" << static_cast<unsigned>(mark);
  *out << " in " << static_cast<unsigned>(cell.attribute) << std::dec;
}

}  // namespace linkweft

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
  for (const char32_t c : characters_of(text)) script_.push_back(Keystroke{c, 0});
  return *this;
}

ScriptedKeys& ScriptedKeys::press(Keystroke key) {
  script_.push_back(key);
  return *this;
}

std::optional<Keystroke> ScriptedKeys::wait_key() {
  ++waits;
  if (script_.empty()) {
    set_pending_break(break_at_end);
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

NameCompletions GivenNames::complete(std::string_view typed) {
  asked.emplace_back(typed);
  const auto found = names.find(typed);
  return found == names.end() ? NameCompletions{} : found->second;
}

std::u32string row_characters(const Grid& grid, int row) {
  std::u32string characters;
  for (int c = 1; c <= grid.width(); ++c) {
    const Cell& cell = grid.at(row, c);
    if (cell.character == wide_continuation) continue;
    characters.push_back(cell.character);
    characters += cell.marks;
  }
  return characters;
}

std::string row_text(const Grid& grid, int row) { return utf8(row_characters(grid, row)); }

}  // namespace linkweft::testing
