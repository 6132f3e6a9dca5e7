#include "join/transfer_size.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace linkweft {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

// A run of full transfers, each taking its time, and the size after each.
struct GrowthCase {
  const char* label;
  std::vector<microseconds> times;
  std::vector<std::uint64_t> sizes;
};

TEST(TransferSize, GrowsWhileQuickAndShrinksWhenSlow) {
  const std::vector<GrowthCase> cases = {
      {"starts at a mebibyte", {}, {}},
      {"at most sixteen times at once", {microseconds(20), microseconds(20)}, {16 * mib, 256 * mib}},
      {"as far as the next would take under 50 ms", {milliseconds(10)}, {4 * mib}},
      {"doubles once from 12.5 to 25 ms", {microseconds(12'500), microseconds(24'999)}, {2 * mib, 4 * mib}},
      {"stays from 25 to 100 ms", {milliseconds(25), milliseconds(60), milliseconds(100)}, {mib, mib, mib}},
      {"halves until the next would take 100 ms at most",
       {microseconds(100'001), milliseconds(900)},
       {mib / 2, mib / 16}},
      {"settles where a transfer takes 25 to 100 ms",
       {milliseconds(3), milliseconds(20), milliseconds(90), milliseconds(60)},
       {16 * mib, 32 * mib, 32 * mib, 32 * mib}},
      {"no smaller than 64 KiB",
       {milliseconds(300), milliseconds(5000), milliseconds(5000)},
       {mib / 4, mib / 16, mib / 16}},
      {"grows again once quick", {milliseconds(5000), milliseconds(1)}, {mib / 16, mib}},
  };
  for (const GrowthCase& row : cases) {
    SCOPED_TRACE(row.label);
    TransferSize size;
    EXPECT_EQ(size.bytes(), mib);
    for (std::size_t i = 0; i < row.times.size(); ++i) {
      const std::uint64_t full = size.bytes();
      size.adapt(full, full, row.times[i]);
      EXPECT_EQ(size.bytes(), row.sizes[i]) << "after transfer " << i + 1;
    }
  }
}

TEST(TransferSize, NoLargerThanAGibibyte) {
  TransferSize size;
  for (int i = 0; i < 5; ++i) size.adapt(size.bytes(), size.bytes(), microseconds(20));
  EXPECT_EQ(size.bytes(), TransferSize::largest);
  EXPECT_EQ(TransferSize::largest, 1024 * mib);
}

TEST(TransferSize, OnlyAFullTransferCounts) {
  struct Case {
    const char* label;
    std::uint64_t asked;
    std::uint64_t moved;
  };
  const Case cases[] = {
      {"cut at a run's end", mib / 2, mib / 2},
      {"short: the source ended", mib, mib - 1},
      {"asked for more than the size", 2 * mib, 2 * mib},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    TransferSize quick;
    quick.adapt(row.asked, row.moved, milliseconds(1));
    EXPECT_EQ(quick.bytes(), mib);
    TransferSize slow;
    slow.adapt(row.asked, row.moved, milliseconds(1000));
    EXPECT_EQ(slow.bytes(), mib);
  }
}

TEST(TransferSize, CountEndsOnABlockBoundary) {
  struct Case {
    std::uint64_t position;
    std::uint64_t count;
  };
  constexpr std::uint64_t block = 64 * 1024;
  const Case at_one_mib[] = {
      {0, mib}, {1, mib - 1}, {4096, mib - 4096}, {block, mib}, {mib + 100, mib - 100}, {(5ULL << 40) + 7, mib - 7},
  };
  const TransferSize size;
  for (const Case& row : at_one_mib) {
    SCOPED_TRACE(row.position);
    EXPECT_EQ(size.count_at(row.position), row.count);
    EXPECT_EQ((row.position + row.count) % block, 0U);
  }
  TransferSize grown;
  grown.adapt(mib, mib, milliseconds(15));
  EXPECT_EQ(grown.count_at(3 * mib + 10), 2 * mib - 10);
}

}  // namespace
}  // namespace linkweft
