#pragma once

#include "frame/machine_survey.h"

namespace linkweft {

// What this machine offers the start-up checks, and the environment
// settings read once, from the process's environment.
MachineSurvey survey_machine();

}  // namespace linkweft
