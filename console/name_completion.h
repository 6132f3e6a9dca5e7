#pragma once
// Completing the name being typed with Tab and Shift+Tab: the seam the line
// reader asks for the names, and the cycle through them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linkweft {

struct NameCompletions {
  // Whole names (UTF-8), in the order Tab shows them.
  std::vector<std::string> names;
  // The longest name every one of them completes.
  std::string common;
};

// The seam the line reader takes completions from.
class NameCompletion {
 public:
  virtual ~NameCompletion() = default;

  // The names that complete `typed` (UTF-8: the name as the reply's text
  // field gives it so far); none when nothing does.
  virtual NameCompletions complete(std::string_view typed) = 0;
};

// What Tab and Shift+Tab make of a reply line. The first press completes
// the name its text field gives: to the one name that completes it, else to
// the longest start they share when that adds to the line (Shift+Tab: at
// once to the last name), else to the first name (Shift+Tab: the last).
// While several names fit, each further
// press shows the next one (Shift+Tab: the one before), round and round,
// until end() is called. A name that only a quoted field can give (a comma
// in it, a blank or a double quote first) gets the opening double quote;
// one that no field can give, or that would make the line longer than
// `longest` characters, or that is no UTF-8 or holds a control, is left
// out.
class CompletionCycle {
 public:
  explicit CompletionCycle(std::size_t longest) : longest_(longest) {}

  // The line `line` becomes, asking `names` when no cycle runs; nothing
  // when no name completes it, or its field ends before the line does (a
  // comma, a closing double quote).
  std::optional<std::u32string> press(std::u32string_view line, bool forward, NameCompletion& names);

  // The next press completes afresh.
  void end() { choices_.clear(); }

 private:
  std::size_t longest_;
  std::vector<std::u32string> choices_;  // the lines a cycle shows
  std::optional<std::size_t> shown_;     // which of them stands on the line
};

}  // namespace linkweft
