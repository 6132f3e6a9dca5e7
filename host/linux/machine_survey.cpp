#include "host/linux/machine_survey.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

extern char** environ;

namespace linkweft {

namespace {

int kernel_major_version() {
  utsname names{};
  if (uname(&names) != 0) return 0;
  return std::atoi(names.release);
}

std::uint64_t available_memory() {
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size < 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::vector<std::string_view> environment_strings() {
  std::vector<std::string_view> strings;
  for (char** entry = environ; entry && *entry; ++entry) strings.emplace_back(*entry);
  return strings;
}

}  // namespace

MachineSurvey survey_machine() {
  MachineSurvey survey;
  survey.system_major_version = kernel_major_version();
  survey.memory_available = available_memory();
  survey.coprocessor_present = true;  // IEEE arithmetic is in every processor here
  survey.settings = read_startup_settings(environment_strings());
  return survey;
}

}  // namespace linkweft
