#pragma once

#include "frame/machine_survey.h"

namespace linkweft {

// What this Windows machine offers the start-up checks, and the environment
// settings read once, from the process's environment block.
MachineSurvey survey_machine();

}  // namespace linkweft
