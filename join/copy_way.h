#pragma once
// Which way the bytes of one source go onto the destination: by the
// kernel's own copy, or read ahead on a thread of their own and written from
// the ring (`ReadAhead`).
//
// The first transfer goes by the kernel. Where it shared the source's blocks
// (a clone on XFS or btrfs) the kernel keeps the copy; where it refused, the
// rest is read ahead. Otherwise which way is quicker depends on the machine
// and on the state of its memory more than on the file system: on ext4 in a
// virtual machine, reading ahead was a quarter quicker while the machine
// held its memory, and the kernel's copy was quicker while that memory had
// to come back from the host. So a long source times both ways on
// stretches of its own bytes, two of each, the read-ahead's between the
// kernel's, so that a change in the machine's pace while they run weighs on
// both alike; each way counts at its quicker stretch, so that one stall
// (the disk's write-back, another program) does not decide. The next
// timed_again_after bytes go the quicker way; then both are timed again, so
// that a long source follows the quicker way as the machine changes under
// it (under another writer, a choice made on the first stretches alone was
// the slower one for a quarter of the sources). A shorter source stays with
// the kernel: the timing would be much of it.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace linkweft {

// Bytes moved one way, and the time that took.
struct WayTime {
  std::uint64_t bytes = 0;
  std::chrono::nanoseconds took{0};
};

// Whether reading ahead, timed at `read_ahead`, is quicker than the kernel,
// timed at `kernel`, by more than `margin_percent` per cent of the kernel's
// rate. A way that moved nothing is not quicker.
bool read_ahead_is_quicker(WayTime kernel, WayTime read_ahead, int margin_percent);

class CopyWay {
 public:
  enum class Way { kernel, read_ahead };

  // Sources this long time both ways; shorter ones keep the kernel's copy.
  static constexpr std::uint64_t timed_from = std::uint64_t{128} << 20;
  // The ways of the stretches timed, in turn, and the bytes of each. Within
  // one copy, stretches of 4 to 32 MiB measured the two ways' rates alike,
  // the spread coming from the machine, not from the stretch; each is
  // longer than the read-ahead's ring, so that it is timed reading on its
  // own thread.
  static constexpr Way timed_ways[] = {Way::kernel, Way::read_ahead, Way::read_ahead, Way::kernel};
  static constexpr std::uint64_t stretch_bytes = std::uint64_t{8} << 20;
  // Reading ahead takes the rest only when this much quicker: it makes more
  // calls and keeps a second processor busy, and where the two measure
  // alike, the kernel's copy was the steadier.
  static constexpr int margin_percent = 10;
  // The bytes that go the way chosen before the ways are timed again: the
  // timing then costs some tenth of them at most.
  static constexpr std::uint64_t timed_again_after = std::uint64_t{256} << 20;

  // The copy of a source `length` bytes long.
  explicit CopyWay(std::uint64_t length) : timed_(length >= timed_from) {}

  // The way of the next transfer.
  Way way() const;
  // The most bytes the next transfer may move: up to the end of the stretch
  // being timed, or to where the ways are timed again, else as many as the
  // copy has.
  std::uint64_t most() const;

  // Whether the next transfer is the first, whose blocks may be shared.
  bool first() const { return stage_ == Stage::first; }
  // The first transfer, by the kernel, moved bytes: `shared` says whether
  // the destination now shares the source's blocks.
  void first_moved(bool shared);
  // A transfer after the first moved `bytes` (most() at most) the way way()
  // gave, in `took`.
  void moved(std::uint64_t bytes, std::chrono::nanoseconds took);
  // The kernel refused a transfer, failed it or moved nothing: the rest is
  // read, which confirms the end or reports the failure from its own call.
  void refused() {
    stage_ = Stage::reading_ahead;
    chosen_ = false;
  }

 private:
  enum class Stage { first, timing, by_kernel, reading_ahead };

  // Moves on after a stretch timed: to the next, or to the quicker way.
  void next_stretch();
  void start_timing();

  bool timed_;
  Stage stage_ = Stage::first;
  // The way taken is the one timed quicker: it is timed again after
  // timed_again_after bytes, `since_chosen` of them moved so far.
  bool chosen_ = false;
  std::uint64_t since_chosen_ = 0;
  std::size_t stretch_ = 0;          // of timed_ways, while timing
  std::uint64_t stretch_moved_ = 0;  // bytes of the stretch being timed
  std::chrono::nanoseconds stretch_took_{0};
  // Each way's quickest stretch so far.
  WayTime kernel_;
  WayTime read_ahead_;
};

}  // namespace linkweft
