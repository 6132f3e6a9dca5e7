#pragma once
// The two environment settings read at start-up. Neither changes what this
// program shows or writes here: real arithmetic is IEEE everywhere, and
// avoiding display snow only ever changed the speed.

#include <span>
#include <string_view>

namespace linkweft {

enum class Setting { unset, on, off };

// Finds `name` in `environment` ("NAME=value" strings): the first string that
// starts with exactly `name` followed by "=", a space or its end. The first
// character of the value decides: T or Y on, F off (either case); anything
// else, a missing value or no such string, unset.
Setting look_up_setting(std::span<const std::string_view> environment, std::string_view name);

struct StartupSettings {
  Setting coprocessor = Setting::unset;  // "87"
  Setting snow_check = Setting::unset;   // "CGASNOWCHK"
};

StartupSettings read_startup_settings(std::span<const std::string_view> environment);

}  // namespace linkweft
