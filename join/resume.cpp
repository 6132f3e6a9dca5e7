#include "join/resume.h"

#include <charconv>

namespace linkweft {

namespace {

constexpr std::string_view destination_label = "NAME OF DESTINATION FILE:";
constexpr std::string_view sources_label = "FILES APPENDED:";
constexpr std::string_view line_end = "\r\n";
constexpr std::string_view count_end = " bytes";

// A source's line: its name (which may end in blanks), a blank, the
// digits, " bytes".
std::optional<ResumeCount> count_of(std::string_view line) {
  if (!line.ends_with(count_end)) return std::nullopt;
  line.remove_suffix(count_end.size());
  const std::size_t blank = line.rfind(' ');
  if (blank == std::string_view::npos || blank + 1 == line.size()) return std::nullopt;
  ResumeCount counted{std::string(line.substr(0, blank))};
  const char* const end = line.data() + line.size();
  const auto [stop, error] = std::from_chars(line.data() + blank + 1, end, counted.count);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return counted;
}

}  // namespace

std::uint64_t ResumeRecord::total() const {
  std::uint64_t sum = 0;
  for (const ResumeCount& source : counted) sum += source.count;
  return sum;
}

std::optional<ResumeRecord> resume_record_of(std::string_view report) {
  if (!report.starts_with(destination_label)) return std::nullopt;
  report.remove_prefix(destination_label.size());
  const std::size_t first_end = report.find(line_end);
  if (first_end == std::string_view::npos || first_end == 0) return std::nullopt;
  ResumeRecord record{std::string(report.substr(0, first_end)), {}, std::nullopt};
  report.remove_prefix(first_end + line_end.size());
  if (!report.starts_with(std::string(sources_label) + std::string(line_end))) return std::nullopt;
  report.remove_prefix(sources_label.size() + line_end.size());
  while (!report.empty()) {
    const std::size_t end = report.find(line_end);
    if (end == std::string_view::npos) {
      // The source in flight: its name alone, the last thing written.
      record.in_flight = std::string(report);
      break;
    }
    const std::optional<ResumeCount> counted = count_of(report.substr(0, end));
    if (!counted) return std::nullopt;
    record.counted.push_back(*counted);
    report.remove_prefix(end + line_end.size());
  }
  return record;
}

}  // namespace linkweft
