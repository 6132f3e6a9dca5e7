#pragma once
// What start-up learns about the machine, and the checks that refuse to run.

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/settings.h"

namespace linkweft {

struct MachineSurvey {
  int system_major_version = 0;
  std::uint64_t memory_available = 0;  // bytes the process can hold
  bool coprocessor_present = false;
  StartupSettings settings;
};

// The message of the first failing check (version, memory, coprocessor), or
// nothing when the program can run. No coprocessor is ever required.
std::optional<std::string_view> failed_startup_check(const MachineSurvey& survey);

}  // namespace linkweft
