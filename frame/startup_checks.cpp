/*
 * Compares the survey with fixed minimums and returns the first message that applies. The messages
 * are string literals, so the returned view stays valid.
 */
#include "frame/startup_checks.h"

namespace linkweft {

namespace {
constexpr int oldest_system = 2;
constexpr std::uint64_t memory_needed = 37'536;
constexpr bool coprocessor_required = false;
}  // namespace

std::optional<std::string_view> failed_startup_check(const MachineSurvey& survey) {
  if (survey.system_major_version < oldest_system) return "Requires DOS #2.XX/3.XX";
  if (survey.memory_available < memory_needed) return "Program too big to fit in memory";
  // While coprocessor_required is false this test short-circuits, whatever the survey says.
  if (coprocessor_required && !survey.coprocessor_present) return "Missing numeric co-processor";
  return std::nullopt;
}

}  // namespace linkweft
