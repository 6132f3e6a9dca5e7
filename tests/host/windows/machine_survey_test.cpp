/*
 * Checks the survey against the machine the tests run on, then against environment variables that
 * the tests control. A scoped helper sets a variable before survey_machine is called and removes
 * it afterwards, so the order of construction and survey matters.
 */
#include "host/windows/machine_survey.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "frame/startup_checks.h"

namespace linkweft {
namespace {

// Sets the process's environment variable `name` for the test's lifetime.
class EnvironmentValue {
 public:
  // Keeps the pointer, not a copy, so the name must outlive the object; string literals do. A null
  // value deletes the variable, which gives the unset rows.
  EnvironmentValue(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
  ~EnvironmentValue() { SetEnvironmentVariableW(name_, nullptr); }
  // A copy would delete the variable when destroyed, while the original still needs it.
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  const wchar_t* name_;
};

// Depends on the real machine, so a failure can come from the host as well as the code.
TEST(MachineSurvey, PassesTheStartUpChecks) {
  const MachineSurvey survey = survey_machine();
  EXPECT_GE(survey.system_major_version, 6);
  EXPECT_GT(survey.memory_available, 37'536u);
  EXPECT_EQ(failed_startup_check(survey), std::nullopt);
}

TEST(MachineSurvey, ReadsBothSettingsFromTheEnvironment) {
  struct SettingCase {
    const wchar_t* coprocessor;  // nullptr: unset
    const wchar_t* snow_check;
    Setting expected_coprocessor;
    Setting expected_snow_check;
  };
  // Case doesn't matter in the value: both F and f mean off. An unrecognised value such as N
  // counts as unset, not off.
  const SettingCase setting_table[] = {
      {nullptr, nullptr, Setting::unset, Setting::unset}, {L"y", L"F", Setting::on, Setting::off},
      {L"True", L"yes", Setting::on, Setting::on},        {L"f", L"N", Setting::off, Setting::unset},
      {L"", L"", Setting::unset, Setting::unset},         {L"\u00FC", L"T", Setting::unset, Setting::on},
  };
  for (const SettingCase& row : setting_table) {
    const EnvironmentValue coprocessor(L"87", row.coprocessor);
    const EnvironmentValue snow_check(L"CGASNOWCHK", row.snow_check);
    const MachineSurvey survey = survey_machine();
    EXPECT_EQ(survey.settings.coprocessor, row.expected_coprocessor);
    EXPECT_EQ(survey.settings.snow_check, row.expected_snow_check);
  }
}

TEST(MachineSurvey, SettingNamesAreCaseSensitive) {
  // Windows finds variables in any case; the settings go by their exact name.
  const EnvironmentValue lower(L"cgasnowchk", L"T");
  // The value T turns the setting on under its exact name, so unset here comes from the name's
  // case.
  EXPECT_EQ(survey_machine().settings.snow_check, Setting::unset);
}

}  // namespace
}  // namespace linkweft
