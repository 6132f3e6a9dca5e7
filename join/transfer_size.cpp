#include "join/transfer_size.h"

namespace linkweft {

void TransferSize::adapt(std::uint64_t asked, std::uint64_t moved, std::chrono::nanoseconds took) {
  if (asked != size_ || moved != size_) return;
  // A disk that has fallen behind (its cache full) may slow down a
  // hundredfold at once: the size follows in one step.
  if (took > shrink_above) {
    while (took > shrink_above && size_ > smallest) {
      size_ /= 2;
      took /= 2;
    }
    return;
  }
  constexpr int most_doublings = 4;
  for (int doubling = 0; doubling < most_doublings && size_ < largest && took < grow_below; ++doubling) {
    size_ *= 2;
    took *= 2;
  }
}

}  // namespace linkweft
