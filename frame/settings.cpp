/*
 * Scans the environment strings in order for each setting and judges a value by its first
 * character alone.
 */
#include "frame/settings.h"

namespace linkweft {

namespace {

bool names_setting(std::string_view entry, std::string_view name) {
  if (!entry.starts_with(name)) return false;
  // The size test guards the index after it; the separator keeps "87X=T" from passing for "87".
  return entry.size() == name.size() || entry[name.size()] == '=' || entry[name.size()] == ' ';
}

Setting setting_from_value(char first) {
  switch (first) {
    case 'T':
    case 't':
    case 'Y':
    case 'y': return Setting::on;
    case 'F':
    case 'f': return Setting::off;
    default: return Setting::unset;
  }
}

}  // namespace

Setting look_up_setting(std::span<const std::string_view> environment, std::string_view name) {
  for (const std::string_view entry : environment) {
    if (!names_setting(entry, name)) continue;
    // For "87", entries of length 2 or 3 ("87", "87=") have no value character at index 3. The
    // search ends here, so a later duplicate is not consulted.
    if (entry.size() <= name.size() + 1) return Setting::unset;
    return setting_from_value(entry[name.size() + 1]);
  }
  return Setting::unset;
}

StartupSettings read_startup_settings(std::span<const std::string_view> environment) {
  return StartupSettings{look_up_setting(environment, "87"), look_up_setting(environment, "CGASNOWCHK")};
}

}  // namespace linkweft
