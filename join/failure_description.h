#pragma once
// A failed or broken-off run said in words, for the line its host writes on
// standard error: the file the failing statement works on, what it was
// doing with it and why it could not; or where the run stopped.

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/fatal_error.h"
#include "join/report.h"
#include "join/statements.h"

namespace linkweft {

// The files a run's statements work on, as the user named them: the
// destination, and the source last named in the report.
struct RunFiles {
  std::string_view destination;
  std::string_view source;
  std::string_view report = report_name;
};

// `failure` with a subject and words where it has none of its own, from
// `at`, the row of the statement it failed at (statements.h): the file the
// statement works on (none for a reply) and what it does, then why the
// call failed (failure_reasons.h), else what its number stands for:
//   film.mkv.023: cannot open: Permission denied
FatalError described(FatalError failure, const RunFiles& files, const statement::Statement* at);

// What broke a run off before DONE!.
enum class StopCause { interrupt, hang_up, termination };

// Where the run stopped, from the statement it stopped at:
//   interrupted while appending film.mkv.023, left without a count in report.txt
//   interrupted at the question for a source
std::string stop_words(StopCause cause, std::uint32_t statement, const RunFiles& files);

}  // namespace linkweft
