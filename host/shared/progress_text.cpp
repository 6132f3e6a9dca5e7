#include "host/shared/progress_text.h"

#include <array>
#include <charconv>

namespace linkweft {

namespace {

std::string one_decimal(double value) {
  std::array<char, 32> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
  return std::string(digits.data(), result.ptr);
}

}  // namespace

std::string progress_text(std::uint64_t copied, std::uint64_t total, double seconds_elapsed, std::size_t room) {
  const double fraction = total == 0 ? 1.0 : static_cast<double>(copied) / static_cast<double>(total);
  const std::string percent = std::to_string(static_cast<int>(fraction * 100)) + '%';
  const std::string amounts =
      "copied " + std::to_string(copied) + " of " + std::to_string(total) + " bytes  " + percent;
  const std::string brief = std::to_string(copied) + '/' + std::to_string(total) + "  " + percent;
  const std::string rate =
      seconds_elapsed > 0 ? "  " + one_decimal(static_cast<double>(copied) / seconds_elapsed / 1e6) + " MB/s" : "";
  // The longest wording that fits; the rate goes before the amounts are
  // shortened.
  for (const std::string& wording : {amounts + rate, amounts, brief + rate, brief}) {
    if (wording.size() <= room) return wording;
  }
  return percent.substr(0, room);
}

}  // namespace linkweft
