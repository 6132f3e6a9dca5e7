#include "host/windows/progress_pacing.h"

#include <cstdio>

namespace linkweft {

namespace {
constexpr auto first_shown_after = std::chrono::seconds(1);
constexpr auto shown_every = std::chrono::milliseconds(250);
}  // namespace

bool ProgressPacing::due() {
  const Clock::time_point now = Clock::now();
  if (!started_) started_ = now;
  if (now - *started_ < first_shown_after) return false;
  if (shown_ && now - *shown_ < shown_every) return false;
  shown_ = now;
  return true;
}

double ProgressPacing::seconds_elapsed() const {
  if (!started_) return 0;
  return std::chrono::duration<double>(Clock::now() - *started_).count();
}

bool ProgressPacing::end() {
  const bool shown = shown_.has_value();
  started_.reset();
  shown_.reset();
  return shown;
}

std::string progress_text(std::uint64_t copied, std::uint64_t total, double seconds_elapsed) {
  const double fraction = total == 0 ? 1.0 : static_cast<double>(copied) / static_cast<double>(total);
  std::string text = "copied " + std::to_string(copied) + " of " + std::to_string(total) + " bytes  " +
                     std::to_string(static_cast<int>(fraction * 100)) + '%';
  if (seconds_elapsed > 0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "  %.1f MB/s", static_cast<double>(copied) / seconds_elapsed / 1e6);
    text += rate;
  }
  return text;
}

}  // namespace linkweft
