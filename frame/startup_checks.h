#pragma once
// The start-up checks that refuse to run on the machine a host surveyed.

#include <optional>
#include <string_view>

#include "frame/machine_survey.h"

namespace linkweft {

// The message of the first failing check (version, memory, coprocessor), or
// nothing when the program can run. No coprocessor is ever required.
std::optional<std::string_view> failed_startup_check(const MachineSurvey& survey);

}  // namespace linkweft
