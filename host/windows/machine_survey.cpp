#include "host/windows/machine_survey.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/windows/wide_text.h"

namespace linkweft {

namespace {

int system_major_version() {
  // At least 6 on every Windows that runs a 64-bit program (10 on the
  // systems the manifest names), which is all the check needs.
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (GetVersionExW(&version) == 0) return 0;
#pragma GCC diagnostic pop
  return static_cast<int>(version.dwMajorVersion);
}

std::uint64_t available_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) != 0 ? status.ullAvailPhys : 0;
}

// "NAME=value" strings in UTF-8, in the order the block holds them.
std::vector<std::string> environment_strings() {
  std::vector<std::string> strings;
  wchar_t* const block = GetEnvironmentStringsW();
  if (block == nullptr) return strings;
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const std::wstring_view text(entry);
    strings.push_back(utf8_from_utf16(text));
    entry += text.size() + 1;
  }
  FreeEnvironmentStringsW(block);
  return strings;
}

}  // namespace

MachineSurvey survey_machine() {
  MachineSurvey survey;
  survey.system_major_version = system_major_version();
  survey.memory_available = available_memory();
  survey.coprocessor_present = true;  // IEEE arithmetic is in every processor here
  const std::vector<std::string> strings = environment_strings();
  const std::vector<std::string_view> environment(strings.begin(), strings.end());
  survey.settings = read_startup_settings(environment);
  return survey;
}

}  // namespace linkweft
