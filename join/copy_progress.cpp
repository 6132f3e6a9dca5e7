#include "join/copy_progress.h"

#include <utility>

namespace linkweft {

CopyProgress::CopyProgress(ProgressDisplay& display, std::string_view name, Now now)
    : display_(display), name_(name), now_(std::move(now)) {}

CopyProgress::~CopyProgress() {
  if (shown_) display_.end_progress();
}

void CopyProgress::report(std::uint64_t copied, std::uint64_t total) {
  const Clock::time_point now = now_();
  if (!started_) started_ = now;
  if (now - *started_ < first_shown_after) return;
  if (shown_ && now - *shown_ < shown_every) return;
  const std::chrono::duration<double> elapsed = now - *started_;
  if (display_.show_progress(name_, copied, total, elapsed.count())) shown_ = now;
}

}  // namespace linkweft
