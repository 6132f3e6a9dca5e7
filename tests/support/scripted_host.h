#pragma once
// In-process stand-ins for the terminal: a display that keeps what it was
// last shown, a keyboard that plays a script, and the names it completes.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.h"
#include "console/grid.h"
#include "console/key_source.h"
#include "console/name_completion.h"
#include "frame/pending_break.h"

namespace linkweft {
// A cell as a failed expectation names it.
void PrintTo(const Cell& cell, std::ostream* out);
}  // namespace linkweft

namespace linkweft::testing {

class RecordingDisplay : public Display {
 public:
  explicit RecordingDisplay(int columns = 80) : columns_(columns) {}

  int columns() const override { return columns_; }
  void present(const Grid& grid, const CursorState& cursor) override;
  void ring_bell() override { ++bells; }

  // The last grid and cursor presented (an 80-column blank grid before any).
  Grid shown{80};
  CursorState cursor;
  // The same for the last present with the cursor shown: the screen as a
  // wait for a key showed it.
  Grid shown_while_waiting{80};
  CursorState cursor_while_waiting;
  int presents = 0;
  int bells = 0;

 private:
  int columns_;
};

// Plays keystrokes in order. Once the script is used up the keyboard has
// ended: the pending break is set, with the cause `break_at_end`.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys& type(std::string_view text);  // characters, in UTF-8
  ScriptedKeys& press(Keystroke key);
  ScriptedKeys& enter() { return press(enter_key); }
  ScriptedKeys& line(std::string_view text) { return type(text).enter(); }

  std::optional<Keystroke> wait_key() override;
  void discard_typeahead() override;

  std::size_t waits = 0;
  std::size_t discarded = 0;
  BreakCause break_at_end = BreakCause::interrupt;

 private:
  std::deque<Keystroke> script_;
};

// The completions the test gives for each typed name, none for any other;
// notes what it is asked.
class GivenNames : public NameCompletion {
 public:
  NameCompletions complete(std::string_view typed) override;

  std::map<std::string, NameCompletions, std::less<>> names;
  std::vector<std::string> asked;
};

// The characters of `row` of `grid` as a terminal reads them back: each
// cell's with its marks, a wide character once.
std::u32string row_characters(const Grid& grid, int row);
// The same in UTF-8.
std::string row_text(const Grid& grid, int row);

}  // namespace linkweft::testing
