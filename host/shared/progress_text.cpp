#include "host/shared/progress_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "frame/utf8.h"

namespace linkweft {

namespace {

constexpr char32_t replacement = U'\uFFFD';
constexpr char32_t ellipsis = U'\u2026';
constexpr std::u32string_view after_name = U": ";

std::string one_decimal(double value) {
  std::array<char, 32> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
  return std::string(digits.data(), result.ptr);
}

// The name as a screen or a title may show it: no control reaches either.
std::u32string shown_name(std::string_view name) {
  std::u32string characters = decoded_utf8(name, replacement);
  std::replace_if(
      characters.begin(), characters.end(), [](char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); },
      replacement);
  return characters;
}

}  // namespace

std::string progress_text(std::string_view name, std::uint64_t copied, std::uint64_t total, double seconds_elapsed,
                          std::size_t room) {
  const double fraction = total == 0 ? 1.0 : static_cast<double>(copied) / static_cast<double>(total);
  const std::string percent = std::to_string(static_cast<int>(fraction * 100)) + '%';
  const std::string amounts =
      "copied " + std::to_string(copied) + " of " + std::to_string(total) + " bytes  " + percent;
  const std::string brief = std::to_string(copied) + '/' + std::to_string(total) + "  " + percent;
  const std::string rate =
      seconds_elapsed > 0 ? "  " + one_decimal(static_cast<double>(copied) / seconds_elapsed / 1e6) + " MB/s" : "";
  const std::u32string named = shown_name(name) + std::u32string(after_name);
  // The longest wording that fits; the rate goes before the amounts are
  // shortened.
  for (const std::string& wording : {amounts + rate, amounts, brief + rate, brief}) {
    if (named.size() + wording.size() <= room) return utf8_of(named) + wording;
  }
  // Room for the ellipsis and a character of the name at least.
  const std::size_t tail_room = room - std::min(room, brief.size() + after_name.size() + 1);
  if (tail_room > 0) {
    const std::u32string_view whole(named.data(), named.size() - after_name.size());
    std::string text;
    append_utf8(text, ellipsis);
    text += utf8_of(whole.substr(whole.size() - tail_room));
    text += utf8_of(after_name);
    return text + brief;
  }
  for (const std::string& wording : {amounts + rate, amounts, brief + rate, brief}) {
    if (wording.size() <= room) return wording;
  }
  return percent.substr(0, room);
}

}  // namespace linkweft
