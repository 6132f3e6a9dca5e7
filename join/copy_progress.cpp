#include "join/copy_progress.h"

#include <algorithm>
#include <utility>

namespace linkweft {

CopyProgress::CopyProgress(ProgressDisplay& display, Now now) : display_(display), now_(std::move(now)) {}

CopyProgress::~CopyProgress() {
  if (shown_) display_.end_progress();
}

void CopyProgress::report(Progress progress) {
  display_.note_progress(progress);
  const Clock::time_point now = now_();
  if (!started_) started_ = now;
  if (samples_.empty() || now - samples_.back().first >= shown_every) samples_.emplace_back(now, progress.copied);
  while (samples_.size() > 2 && now - samples_[1].first >= recent_window) samples_.pop_front();
  const bool news = (progress.stopping && !stopping_shown_) || progress.part != part_shown_;
  if (!news && now - *started_ < first_shown_after) return;
  if (!news && shown_ && now - *shown_ < shown_every) return;
  const std::chrono::duration<double> elapsed = now - *started_;
  progress.seconds_elapsed = elapsed.count();
  const std::chrono::duration<double> timed = now - samples_.front().first;
  if (timed >= shown_every && progress.copied >= samples_.front().second) {
    progress.recent_rate = static_cast<double>(progress.copied - samples_.front().second) / timed.count();
  }
  if (progress.recent_rate > 0 && progress.copied <= progress.total) {
    progress.seconds_left = static_cast<double>(progress.total - progress.copied) / progress.recent_rate;
    if (left_shown_ >= 0) {
      const std::chrono::duration<double> since = now - *shown_;
      progress.seconds_left = std::min(progress.seconds_left, left_shown_ + since.count());
    }
  }
  if (!display_.show_progress(progress)) return;
  shown_ = now;
  left_shown_ = progress.seconds_left;
  stopping_shown_ = progress.stopping;
  part_shown_ = progress.part;
}

}  // namespace linkweft
