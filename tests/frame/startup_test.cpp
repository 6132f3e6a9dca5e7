/*
 * Tests the rules applied to settings, machine limits and single-precision stores, mostly through
 * tables of cases. Environment entries are passed in as plain lists and the machine as a filled-in
 * survey, so those results don't depend on where the tests run. Each test stands alone and shares
 * no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "frame/arithmetic.h"
#include "frame/fatal_error.h"
#include "frame/settings.h"
#include "frame/startup_checks.h"

namespace linkweft {
namespace {

TEST(SettingLookup, FollowsTheMatchingRule) {
  struct Case {
    std::vector<std::string_view> environment;
    Setting expected;
  };
  // The name must be followed directly by one "=" or space, and the character right after that
  // decides, so "87= Y" stays unset. The first matching entry wins: F before Y gives off, while
  // "87X=Y" is passed over.
  const Case cases[] = {
      {{}, Setting::unset},
      {{"87=Y"}, Setting::on},
      {{"87=y"}, Setting::on},
      {{"87=T"}, Setting::on},
      {{"87=true"}, Setting::on},
      {{"87=F"}, Setting::off},
      {{"87=false"}, Setting::off},
      {{"87=N"}, Setting::unset},
      {{"87=no"}, Setting::unset},
      {{"87=1"}, Setting::unset},
      {{"87="}, Setting::unset},
      {{"87"}, Setting::unset},
      {{"87 Y"}, Setting::on},
      {{"87 f"}, Setting::off},
      {{"870=Y"}, Setting::unset},
      {{"X87=Y"}, Setting::unset},
      {{"PATH=/bin", "87=F", "87=Y"}, Setting::off},
      {{"87X=Y", "87=Y"}, Setting::on},
      {{"87= Y"}, Setting::unset},
  };
  for (const Case& c : cases) {
    // back() on an empty vector is undefined, hence the separate label for the empty environment.
    EXPECT_EQ(look_up_setting(c.environment, "87"), c.expected)
        << (c.environment.empty() ? "(empty)" : c.environment.back());
  }
}

TEST(SettingLookup, NameIsCaseSensitive) {
  // Ignoring case in names would pick the first entry and give on instead of off.
  const std::vector<std::string_view> environment{"cgasnowchk=Y", "CGASNOWCHK=f"};
  EXPECT_EQ(look_up_setting(environment, "CGASNOWCHK"), Setting::off);
  const StartupSettings settings = read_startup_settings(environment);
  EXPECT_EQ(settings.snow_check, Setting::off);
  EXPECT_EQ(settings.coprocessor, Setting::unset);
}

TEST(StartupChecks, FirstFailingCheckNamesItsMessage) {
  struct Case {
    int version;
    std::uint64_t memory;
    bool coprocessor;
    std::optional<std::string_view> message;
  };
  // Version 2 with 37,536 is the lowest passing pair; when both fall short, the version message
  // comes first.
  const Case cases[] = {
      {6, 1u << 30, true, std::nullopt},
      {2, 37'536, false, std::nullopt},
      {1, 37'536, false, "Requires DOS #2.XX/3.XX"},
      {1, 0, false, "Requires DOS #2.XX/3.XX"},
      {3, 37'535, true, "Program too big to fit in memory"},
  };
  for (const Case& c : cases) {
    MachineSurvey survey;
    survey.system_major_version = c.version;
    survey.memory_available = c.memory;
    survey.coprocessor_present = c.coprocessor;
    EXPECT_EQ(failed_startup_check(survey), c.message) << c.version << " " << c.memory;
  }
}

TEST(StoreSingle, OverflowBoundary) {
  // Halfway between the largest float, 2^128 - 2^104, and 2^128; the tie rounds to even, upwards,
  // so the limit itself overflows.
  const long double limit = std::ldexp(1.0L, 128) - std::ldexp(1.0L, 103);
  const long double step = std::ldexp(1.0L, 128 - 64);  // one extended-precision step there
  struct Case {
    long double value;
    bool overflows;
  };
  const Case cases[] = {
      {limit, true}, {-limit, true},         {limit - step, false}, {-(limit - step), false},
      {1e39L, true}, {3.4028234e38L, false}, {1e-50L, false},       {1e-40L, false},
      {0.0L, false},
  };
  for (const Case& c : cases) {
    bool raised = false;
    try {
      const float stored = store_single(c.value);
      EXPECT_TRUE(std::isfinite(stored));
    } catch (const FatalError& failure) {
      raised = true;
      EXPECT_EQ(failure.error_number, error::overflow);
    }
    EXPECT_EQ(raised, c.overflows) << static_cast<double>(c.value);
  }
}

// The smallest denormal is about 1.4e-45: 1e-50 rounds to zero, 1e-40 survives with reduced
// precision.
TEST(StoreSingle, TinyValuesBecomeZeroOrDenormal) {
  EXPECT_EQ(store_single(1e-50L), 0.0f);
  const float denormal = store_single(1e-40L);
  EXPECT_GT(denormal, 0.0f);
  EXPECT_EQ(std::fpclassify(denormal), FP_SUBNORMAL);
}

}  // namespace
}  // namespace linkweft
