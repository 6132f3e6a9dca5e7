#include "join/copy_way.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <vector>

namespace linkweft {
namespace {

using std::chrono::milliseconds;
using Way = CopyWay::Way;

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
constexpr std::uint64_t any = std::numeric_limits<std::uint64_t>::max();

TEST(CopyWay, ReadAheadIsQuickerOnlyByMoreThanTheMargin) {
  struct Case {
    const char* label;
    WayTime kernel;
    WayTime read_ahead;
    bool quicker;
  };
  const Case cases[] = {
      {"twice the rate", {8 * mib, milliseconds(20)}, {8 * mib, milliseconds(10)}, true},
      {"the same rate", {8 * mib, milliseconds(10)}, {8 * mib, milliseconds(10)}, false},
      {"just the margin", {8 * mib, milliseconds(110)}, {8 * mib, milliseconds(100)}, false},
      {"past the margin", {8 * mib, milliseconds(111)}, {8 * mib, milliseconds(100)}, true},
      {"rates, not times", {4 * mib, milliseconds(10)}, {16 * mib, milliseconds(20)}, true},
      {"slower", {8 * mib, milliseconds(10)}, {8 * mib, milliseconds(30)}, false},
      {"read ahead moved nothing", {8 * mib, milliseconds(10)}, {0, milliseconds(0)}, false},
      {"the kernel moved nothing", {0, milliseconds(0)}, {8 * mib, milliseconds(10)}, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(read_ahead_is_quicker(row.kernel, row.read_ahead, 10), row.quicker);
  }
}

TEST(CopyWay, TheKernelKeepsASourceTooShortToTimeOrWhoseBlocksItShared) {
  struct Case {
    const char* label;
    std::uint64_t length;
    bool shared;
  };
  const Case cases[] = {
      {"short, copied", CopyWay::timed_from - 1, false},
      {"short, shared", CopyWay::timed_from - 1, true},
      {"long, shared", CopyWay::timed_from, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    CopyWay way(row.length);
    EXPECT_TRUE(way.first());
    EXPECT_EQ(way.way(), Way::kernel);
    way.first_moved(row.shared);
    EXPECT_FALSE(way.first());
    for (int transfer = 0; transfer < 10; ++transfer) {
      EXPECT_EQ(way.way(), Way::kernel);
      EXPECT_EQ(way.most(), any) << "no stretch is timed";
      way.moved(16 * mib, milliseconds(100));
    }
  }
}

// A long source whose first transfer the kernel copied: the time each timed
// stretch took, in the order the stretches are timed (kernel, read ahead,
// read ahead, kernel), and the way the rest goes.
TEST(CopyWay, TheRestGoesTheWayQuickerAtItsQuickestStretch) {
  struct Case {
    const char* label;
    std::vector<int> stretch_us;
    Way rest;
  };
  const std::vector<Case> cases = {
      {"read ahead twice as quick", {20'000, 10'000, 10'000, 20'000}, Way::read_ahead},
      {"alike", {10'000, 10'000, 10'000, 10'000}, Way::kernel},
      {"read ahead quicker within the margin", {10'000, 9'500, 9'500, 10'000}, Way::kernel},
      {"the kernel quicker", {10'000, 30'000, 30'000, 10'000}, Way::kernel},
      {"one stalled kernel stretch does not decide", {500'000, 12'000, 12'000, 10'000}, Way::kernel},
      {"one stalled read-ahead stretch does not decide", {20'000, 500'000, 10'000, 20'000}, Way::read_ahead},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    CopyWay way(CopyWay::timed_from);
    way.first_moved(false);
    const Way timed[] = {Way::kernel, Way::read_ahead, Way::read_ahead, Way::kernel};
    for (std::size_t stretch = 0; stretch < row.stretch_us.size(); ++stretch) {
      SCOPED_TRACE(stretch);
      EXPECT_EQ(way.way(), timed[stretch]);
      ASSERT_EQ(way.most(), CopyWay::stretch_bytes);
      way.moved(CopyWay::stretch_bytes, std::chrono::microseconds(row.stretch_us[stretch]));
    }
    EXPECT_EQ(way.way(), row.rest);
    EXPECT_EQ(way.most(), CopyWay::timed_again_after);
    way.moved(16 * mib, milliseconds(1000));
    EXPECT_EQ(way.way(), row.rest) << "kept up to where the ways are timed again";
    EXPECT_EQ(way.most(), CopyWay::timed_again_after - 16 * mib);
  }
}

// After each timed_again_after bytes the chosen way took, both are timed
// afresh: a machine that changed under a long source changes its way, and
// the times from before weigh nothing.
TEST(CopyWay, TheWaysAreTimedAgainThroughALongCopy) {
  const auto time_stretches = [](CopyWay& way, int kernel_us, int read_ahead_us) {
    for (const Way timed : {Way::kernel, Way::read_ahead, Way::read_ahead, Way::kernel}) {
      ASSERT_EQ(way.way(), timed);
      ASSERT_EQ(way.most(), CopyWay::stretch_bytes);
      way.moved(CopyWay::stretch_bytes, std::chrono::microseconds(timed == Way::kernel ? kernel_us : read_ahead_us));
    }
  };
  CopyWay way(CopyWay::timed_from);
  way.first_moved(false);
  time_stretches(way, 10'000, 30'000);
  EXPECT_EQ(way.way(), Way::kernel);
  way.moved(CopyWay::timed_again_after - mib, milliseconds(100));
  EXPECT_EQ(way.way(), Way::kernel);
  EXPECT_EQ(way.most(), mib);
  way.moved(mib, milliseconds(1));
  EXPECT_EQ(way.most(), CopyWay::stretch_bytes) << "timing again";
  time_stretches(way, 30'000, 10'000);
  EXPECT_EQ(way.way(), Way::read_ahead) << "the kernel's quick stretch from before does not count";
  way.moved(CopyWay::timed_again_after, milliseconds(100));
  time_stretches(way, 10'000, 10'000);
  EXPECT_EQ(way.way(), Way::kernel);
}

TEST(CopyWay, AStretchIsTimedOverAllItsTransfers) {
  CopyWay way(CopyWay::timed_from);
  way.first_moved(false);
  // The kernel's stretch in three transfers, 8 ms in all; read ahead's in
  // pieces of a quarter mebibyte, 6 ms a stretch: quicker than the kernel's
  // whole stretch, slower than its last transfer.
  way.moved(mib, milliseconds(1));
  EXPECT_EQ(way.most(), CopyWay::stretch_bytes - mib);
  way.moved(3 * mib, milliseconds(3));
  EXPECT_EQ(way.way(), Way::kernel);
  way.moved(CopyWay::stretch_bytes - 4 * mib, milliseconds(4));
  for (int stretch = 0; stretch < 2; ++stretch) {
    EXPECT_EQ(way.way(), Way::read_ahead);
    for (std::uint64_t at = 0; at < CopyWay::stretch_bytes; at += mib / 4) {
      EXPECT_EQ(way.most(), CopyWay::stretch_bytes - at);
      way.moved(mib / 4, std::chrono::nanoseconds(187'500));
    }
  }
  EXPECT_EQ(way.way(), Way::kernel);
  way.moved(CopyWay::stretch_bytes, milliseconds(8));
  EXPECT_EQ(way.way(), Way::read_ahead) << "6 ms beats 8 ms by more than the margin";
}

TEST(CopyWay, ARefusalSendsTheRestThroughReadAhead) {
  struct Case {
    const char* label;
    std::uint64_t length;
    int stretches_before;  // -1: refused at the first transfer
  };
  const Case cases[] = {
      {"the first transfer, short source", mib, -1},
      {"the first transfer, long source", CopyWay::timed_from, -1},
      {"while timing the kernel's first stretch", CopyWay::timed_from, 0},
      {"while timing the kernel's last stretch", CopyWay::timed_from, 3},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    CopyWay way(row.length);
    if (row.stretches_before >= 0) {
      way.first_moved(false);
      for (int stretch = 0; stretch < row.stretches_before; ++stretch) {
        way.moved(CopyWay::stretch_bytes, milliseconds(1));
      }
    }
    way.refused();
    EXPECT_FALSE(way.first());
    EXPECT_EQ(way.way(), Way::read_ahead);
    EXPECT_EQ(way.most(), any);
  }
}

}  // namespace
}  // namespace linkweft
