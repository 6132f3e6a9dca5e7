#include "join/transfer_size.h"

namespace linkweft {

void TransferSize::adapt(std::uint64_t asked, std::uint64_t moved, std::chrono::nanoseconds took) {
  if (asked != size_ || moved != size_) return;
  if (took > shrink_above) {
    if (size_ > smallest) size_ /= 2;
    return;
  }
  constexpr int most_doublings = 4;
  for (int doubling = 0; doubling < most_doublings && size_ < largest && took < grow_below; ++doubling) {
    size_ *= 2;
    took *= 2;
  }
}

}  // namespace linkweft
