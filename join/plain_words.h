#pragma once
// The small turns of phrase the run's lines after DONE! and on standard
// error share.

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace linkweft {

// `names`, one after another: "a, b, c".
inline std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// 123456 as "123,456".
inline std::string with_thousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// "1 byte", "5000 bytes", "47 parts".
inline std::string counted(std::uint64_t count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// `bytes` in the units the progress line counts in, one decimal, a kB being
// 10^3 bytes: "888.8 kB", "1.2 MB", "22.1 GB".
inline std::string size_of(std::uint64_t bytes) {
  constexpr std::array<const char*, 3> units = {"kB", "MB", "GB"};
  double value = static_cast<double>(bytes) / 1e3;
  std::size_t unit = 0;
  // Up a unit where one decimal would show a thousand.
  while (value >= 999.95 && unit + 1 < units.size()) {
    value /= 1e3;
    ++unit;
  }
  std::array<char, 32> digits{};
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
  return std::string(digits.data(), written.ptr) + " " + units[unit];
}

// As counted, for bytes, with their size beside a count people would
// rather read as one: "1 older byte", "1200000 bytes (1.2 MB)".
inline std::string counted_bytes(std::uint64_t count, const std::string& thing = "byte") {
  return counted(count, thing) + (count >= 1000 ? " (" + size_of(count) + ")" : "");
}

}  // namespace linkweft
