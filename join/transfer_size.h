#pragma once
// How many bytes the next in-kernel transfer of a copy asks for: as many as
// keep one transfer short, so that what runs between transfers (the progress
// line, a break) comes soon. A file system that shares blocks moves a
// gibibyte in milliseconds; a slow medium takes a second for a few megabytes.

#include <chrono>
#include <cstdint>

namespace linkweft {

class TransferSize {
 public:
  static constexpr std::uint64_t first = std::uint64_t{1} << 20;
  static constexpr std::uint64_t smallest = std::uint64_t{64} << 10;
  static constexpr std::uint64_t largest = std::uint64_t{1} << 30;
  // After a full transfer the size doubles, up to four times, as long as
  // the transfer would still have taken less than grow_below: at the same
  // speed the next takes under twice that. After one slower than
  // shrink_above it halves until the transfer would have taken no longer.
  static constexpr std::chrono::milliseconds grow_below{25};
  static constexpr std::chrono::milliseconds shrink_above{100};

  // The bytes to ask for when the destination stands at `position`: the
  // size, less what makes the transfer end on a multiple of `smallest`, so
  // transfers stay aligned to the file system's blocks wherever the position
  // allows.
  std::uint64_t count_at(std::uint64_t position) const { return size_ - position % smallest; }

  // Learns from a transfer that asked for `asked` bytes, moved `moved` and
  // took `took`. Only a full one, of the whole size, says how long the next
  // will take; others leave the size as it is.
  void adapt(std::uint64_t asked, std::uint64_t moved, std::chrono::nanoseconds took);

  std::uint64_t bytes() const { return size_; }

 private:
  std::uint64_t size_ = first;  // always a power of two, from smallest to largest
};

}  // namespace linkweft
