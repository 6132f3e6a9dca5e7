#pragma once
// What start-up learns about the machine: each host surveys its own
// (survey_machine in host/*/machine_survey.h), and the start-up checks judge
// the answer (startup_checks.h).

#include <cstdint>

#include "frame/settings.h"

namespace linkweft {

struct MachineSurvey {
  int system_major_version = 0;
  std::uint64_t memory_available = 0;  // bytes the process can hold
  bool coprocessor_present = false;
  StartupSettings settings;
};

}  // namespace linkweft
