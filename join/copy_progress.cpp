#include "join/copy_progress.h"

#include <utility>

namespace linkweft {

CopyProgress::CopyProgress(ProgressDisplay& display, Now now) : display_(display), now_(std::move(now)) {}

CopyProgress::~CopyProgress() {
  if (shown_) display_.end_progress();
}

void CopyProgress::report(Progress progress) {
  const Clock::time_point now = now_();
  if (!started_) started_ = now;
  const bool news = (progress.stopping && !stopping_shown_) || progress.part != part_shown_;
  if (!news && now - *started_ < first_shown_after) return;
  if (!news && shown_ && now - *shown_ < shown_every) return;
  const std::chrono::duration<double> elapsed = now - *started_;
  progress.seconds_elapsed = elapsed.count();
  if (!display_.show_progress(progress)) return;
  shown_ = now;
  stopping_shown_ = progress.stopping;
  part_shown_ = progress.part;
}

}  // namespace linkweft
