#include "join/transfer_size.h"

namespace linkweft {

void TransferSize::adapt(std::uint64_t asked, std::uint64_t moved, std::chrono::nanoseconds took) {
  if (asked != size_ || moved != size_) return;
  if (took < grow_below && size_ < largest) {
    size_ *= 2;
  } else if (took > shrink_above && size_ > smallest) {
    size_ /= 2;
  }
}

}  // namespace linkweft
