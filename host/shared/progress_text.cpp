#include "host/shared/progress_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "console/character_width.h"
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
  std::replace_if(characters.begin(), characters.end(), is_control_character, replacement);
  return characters;
}

// `bytes` in the unit `total` is counted in, one decimal: "5.6", "22.1".
std::string in_unit(std::uint64_t bytes, std::uint64_t total) {
  if (total < 1000) return std::to_string(bytes);
  const double unit = total >= 1'000'000'000 ? 1e9 : total >= 1'000'000 ? 1e6 : 1e3;
  return one_decimal(static_cast<double>(bytes) / unit);
}

std::string_view unit_of(std::uint64_t total) {
  if (total >= 1'000'000'000) return "GB";
  if (total >= 1'000'000) return "MB";
  return total >= 1000 ? "kB" : "bytes";
}

std::string megabytes_a_second(double rate) {
  const double megabytes = rate / 1e6;
  return (megabytes >= 10 ? std::to_string(static_cast<long long>(megabytes + 0.5)) : one_decimal(megabytes)) + " MB/s";
}

void append_two_digits(std::string& text, long long value) {
  if (value < 10) text += '0';
  text += std::to_string(value);
}

// "0:41", "1:02:03".
std::string duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  const long long hours = whole / 3600;
  const long long minutes = whole / 60 % 60;
  std::string text;
  if (hours > 0) {
    text += std::to_string(hours);
    text += ':';
    append_two_digits(text, minutes);
  } else {
    text += std::to_string(minutes);
  }
  text += ':';
  append_two_digits(text, whole % 60);
  return text;
}

// The name's tail after an ellipsis, in `room` columns at most, with
// `after` behind it; it starts with a character, not with a mark.
std::string tail_of(const std::u32string& name, std::size_t room, std::u32string_view after) {
  std::size_t start = name.size();
  while (start > 0 && columns_of(std::u32string_view(name).substr(start - 1)) <= room) --start;
  while (start < name.size() && width_of(name[start]) == CharacterWidth::joins) ++start;
  std::string text;
  append_utf8(text, ellipsis);
  text += utf8_of(std::u32string_view(name).substr(start));
  return text + utf8_of(after);
}

// Bytes a second: the recent rate where there is one, else the whole copy's.
double rate_of(const Progress& progress) {
  if (progress.recent_rate > 0) return progress.recent_rate;
  return progress.seconds_elapsed > 0 ? static_cast<double>(progress.copied) / progress.seconds_elapsed : 0;
}

std::string set_progress_text(const Progress& progress, std::size_t room) {
  const std::string amounts = in_unit(progress.copied, progress.total) + " of " +
                              in_unit(progress.total, progress.total) + " " + std::string(unit_of(progress.total));
  const double rate = rate_of(progress);
  const double seconds_left =
      progress.seconds_left >= 0 || rate <= 0
          ? progress.seconds_left
          : static_cast<double>(progress.total - std::min(progress.copied, progress.total)) / rate;
  const std::string speed = rate > 0 ? "  " + megabytes_a_second(rate) : "";
  const std::string left =
      seconds_left >= 0 && progress.copied < progress.total ? "  " + duration(seconds_left) + " left" : "";
  const std::u32string name = shown_name(progress.name);
  std::u32string unplaced = name;
  unplaced += after_name;
  std::u32string placed = name;
  placed += decoded_utf8(" (" + std::to_string(progress.part) + " of " + std::to_string(progress.parts) + ")");
  placed += after_name;
  for (const std::u32string* head : {&placed, &unplaced}) {
    for (const std::string& wording : {amounts + speed + left, amounts + speed, amounts}) {
      if (head == &unplaced && wording != amounts) continue;
      if (columns_of(*head) + wording.size() <= room) return utf8_of(*head) + wording;
    }
  }
  // Room for the ellipsis and a column of the name at least.
  const std::size_t tail_room = room - std::min(room, amounts.size() + after_name.size() + 1);
  if (tail_room > 0) return tail_of(name, tail_room, after_name) + amounts;
  return amounts.substr(0, room);
}

// Room the progress after the notice needs to say anything of use.
constexpr std::size_t least_progress_room = 16;
constexpr std::string_view notice_gap = "  ";

std::string stopping_text(const Progress& progress, std::size_t room) {
  const std::string source = progress.parts == 0 ? "file" : "part";
  const std::string notices[] = {"Stopping after this " + source + "; Ctrl+C again stops now",
                                 "Stops after this " + source + "; Ctrl+C: now"};
  Progress going_on = progress;
  going_on.stopping = false;
  for (const std::string& notice : notices) {
    if (notice.size() > room) continue;
    const std::size_t left = room - notice.size();
    if (left < notice_gap.size() + least_progress_room) return notice;
    return notice + std::string(notice_gap) + progress_text(going_on, left - notice_gap.size());
  }
  return notices[1].substr(0, room);
}

// "mending film.mkv.002 (3 slices): 41%", the name's end kept where room
// is short.
std::string mending_text(const Progress& progress, std::size_t room) {
  const double fraction =
      progress.total == 0 ? 1.0 : static_cast<double>(progress.copied) / static_cast<double>(progress.total);
  const std::string percent = std::to_string(static_cast<int>(fraction * 100)) + '%';
  const std::u32string head = U"mending ";
  const std::u32string tail =
      decoded_utf8(" (" + std::to_string(progress.mending) + (progress.mending == 1 ? " slice" : " slices") + "): ");
  const std::u32string name = shown_name(progress.name);
  if (columns_of(head + name + tail) + percent.size() <= room) return utf8_of(head + name + tail) + percent;
  const std::size_t fixed = head.size() + tail.size() + percent.size() + 1;
  if (room > fixed) return utf8_of(head) + tail_of(name, room - fixed, tail) + percent;
  return percent.substr(0, room);
}

}  // namespace

std::string progress_text(const Progress& progress, std::size_t room) {
  if (progress.mending > 0) return mending_text(progress, room);
  if (progress.stopping) return stopping_text(progress, room);
  if (progress.parts == 0) {
    // The wording's rate is its bytes over its seconds: the recent rate so.
    const double rate = rate_of(progress);
    return progress_text(progress.name, progress.copied, progress.total,
                         rate > 0 ? static_cast<double>(progress.copied) / rate : 0, room);
  }
  return set_progress_text(progress, room);
}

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
    if (columns_of(named) + wording.size() <= room) return utf8_of(named) + wording;
  }
  // Room for the ellipsis and a column of the name at least.
  const std::size_t tail_room = room - std::min(room, brief.size() + after_name.size() + 1);
  if (tail_room > 0) return tail_of(shown_name(name), tail_room, after_name) + brief;
  for (const std::string& wording : {amounts + rate, amounts, brief + rate, brief}) {
    if (wording.size() <= room) return wording;
  }
  return percent.substr(0, room);
}

}  // namespace linkweft
