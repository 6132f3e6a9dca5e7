#include "join/progress_modes.h"

#include <algorithm>
#include <charconv>

namespace linkweft {

namespace {

// Of a hundred, rounded down; an empty copy is whole.
int percent_of(std::uint64_t copied, std::uint64_t total) {
  if (total == 0 || copied >= total) return 100;
  return static_cast<int>(static_cast<double>(copied) * 100.0 / static_cast<double>(total));
}

}  // namespace

std::optional<ProgressMode> progress_mode_of(std::string_view text) {
  if (text == "quiet") return ProgressMode{ProgressMode::Kind::quiet};
  if (text == "milestones") return ProgressMode{ProgressMode::Kind::milestones};
  constexpr std::string_view fd = "fd:";
  if (!text.starts_with(fd) || text.size() == fd.size()) return std::nullopt;
  int descriptor = -1;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + fd.size(), end, descriptor);
  if (error != std::errc{} || stop != end || descriptor < 0) return std::nullopt;
  return ProgressMode{ProgressMode::Kind::lines, descriptor};
}

std::string progress_line(const Progress& progress, int percent) {
  return std::to_string(percent) + ' ' + std::to_string(progress.copied) + ' ' + std::to_string(progress.total) + ' ' +
         std::to_string(progress.part) + ' ' + std::to_string(progress.parts);
}

bool MilestoneProgress::show_progress(const Progress& progress) {
  const int tenth = percent_of(progress.copied, progress.total) / 10;
  const bool news = !any_shown_ || progress.part != part_ || tenth > tenth_ || progress.stopping != stopping_;
  if (!news) return true;
  Progress plain = progress;
  plain.seconds_elapsed = 0;
  plain.recent_rate = 0;
  plain.seconds_left = -1;
  if (!shown_.show_progress(plain)) return false;
  any_shown_ = true;
  part_ = progress.part;
  tenth_ = tenth;
  stopping_ = progress.stopping;
  return true;
}

void MilestoneProgress::end_progress() {
  if (any_shown_) shown_.end_progress();
  any_shown_ = false;
  tenth_ = -1;
}

bool LineProgress::show_progress(const Progress& progress) {
  if (progress.mending == 0) write(progress);  // a copy's progress only
  return true;
}

void LineProgress::end_progress() {
  if (last_.mending == 0) write(last_);
  percent_ = 0;
}

void LineProgress::note_progress(const Progress& progress) {
  last_ = progress;
  last_.name = {};
}

void LineProgress::write(const Progress& progress) {
  percent_ = std::max(percent_, percent_of(progress.copied, progress.total));
  if (open_) open_ = lines_.write_line(progress_line(progress, percent_));
}

ChosenProgress::ChosenProgress(const ProgressMode& mode, ProgressDisplay& shown, ProgressLines* lines)
    : milestones_(shown), chosen_(&shown) {
  switch (mode.kind) {
    case ProgressMode::Kind::shown: break;
    case ProgressMode::Kind::quiet: chosen_ = &quiet_; break;
    case ProgressMode::Kind::milestones: chosen_ = &milestones_; break;
    case ProgressMode::Kind::lines:
      if (lines != nullptr) chosen_ = &lines_.emplace(*lines);
      break;
  }
}

}  // namespace linkweft
