#include "join/copy_way.h"

#include <iterator>
#include <limits>

namespace linkweft {

bool read_ahead_is_quicker(WayTime kernel, WayTime read_ahead, int margin_percent) {
  if (read_ahead.bytes == 0) return false;
  if (kernel.bytes == 0) return true;
  // Rates compared as cross products: bytes over time on either side.
  const long double read_ahead_rate_by_kernel_time =
      static_cast<long double>(read_ahead.bytes) * static_cast<long double>(kernel.took.count());
  const long double kernel_rate_by_read_ahead_time =
      static_cast<long double>(kernel.bytes) * static_cast<long double>(read_ahead.took.count());
  return read_ahead_rate_by_kernel_time * 100 > kernel_rate_by_read_ahead_time * (100 + margin_percent);
}

CopyWay::Way CopyWay::way() const {
  switch (stage_) {
    case Stage::timing: return timed_ways[stretch_];
    case Stage::reading_ahead: return Way::read_ahead;
    default: return Way::kernel;
  }
}

std::uint64_t CopyWay::most() const {
  if (stage_ == Stage::timing) return stretch_bytes - stretch_moved_;
  if (chosen_) return timed_again_after - since_chosen_;
  return std::numeric_limits<std::uint64_t>::max();
}

void CopyWay::first_moved(bool shared) {
  if (!shared && timed_) {
    start_timing();
  } else {
    stage_ = Stage::by_kernel;
  }
}

void CopyWay::moved(std::uint64_t bytes, std::chrono::nanoseconds took) {
  if (chosen_) {
    since_chosen_ += bytes;
    if (since_chosen_ >= timed_again_after) start_timing();
    return;
  }
  if (stage_ != Stage::timing) return;
  stretch_moved_ += bytes;
  stretch_took_ += took;
  if (stretch_moved_ == stretch_bytes) next_stretch();
}

// Afresh: what each way took before says nothing of the machine now.
void CopyWay::start_timing() {
  stage_ = Stage::timing;
  chosen_ = false;
  stretch_ = 0;
  stretch_moved_ = 0;
  stretch_took_ = std::chrono::nanoseconds{0};
  kernel_ = WayTime{};
  read_ahead_ = WayTime{};
}

void CopyWay::next_stretch() {
  const WayTime timed{stretch_moved_, stretch_took_};
  WayTime& quickest = timed_ways[stretch_] == Way::kernel ? kernel_ : read_ahead_;
  if (quickest.bytes == 0 || timed.took < quickest.took) quickest = timed;
  stretch_moved_ = 0;
  stretch_took_ = std::chrono::nanoseconds{0};
  if (++stretch_ < std::size(timed_ways)) return;
  stage_ = read_ahead_is_quicker(kernel_, read_ahead_, margin_percent) ? Stage::reading_ahead : Stage::by_kernel;
  chosen_ = true;
  since_chosen_ = 0;
}

}  // namespace linkweft
