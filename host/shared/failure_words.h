#pragma once
// A failed run said in words, on standard error once the screen is given
// back, for the failures that name the file they concern:
//   linkweft: film.mkv.003: missing from its set (error 53)
// What in the name is no character or a control is written as \xHH, so
// that no byte of a name reaches the terminal as it is.

#include <optional>
#include <string>

#include "join/failure_line.h"

namespace linkweft {

// The line for `failure`, ended by a line feed; nothing for a failure that
// names no file.
std::optional<std::string> failure_words(const FatalError& failure);

// Keeps the line of the failure it is told of, for the host to write once
// the terminal is its own again.
class StandardErrorLine final : public FailureLine {
 public:
  void tell(const FatalError& failure) override { line_ = failure_words(failure); }

  // Writes the line, if there is one, on standard error: on a row of its
  // own after a screen drawn on the terminal (`after_a_screen`).
  void write(bool after_a_screen) const;

 private:
  std::optional<std::string> line_;
};

}  // namespace linkweft
