#include "join/transfer_size.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace linkweft {
namespace {

using std::chrono::milliseconds;

constexpr std::uint64_t mib = std::uint64_t{1} << 20;

// A run of full transfers, each taking its time, and the size after each.
struct GrowthCase {
  const char* label;
  std::vector<milliseconds> times;
  std::vector<std::uint64_t> sizes;
};

TEST(TransferSize, GrowsWhileQuickAndShrinksWhenSlow) {
  const std::vector<GrowthCase> cases = {
      {"starts at a mebibyte", {}, {}},
      {"doubles while quick", {milliseconds(1), milliseconds(1), milliseconds(49)}, {2 * mib, 4 * mib, 8 * mib}},
      {"stays between the bounds", {milliseconds(50), milliseconds(120), milliseconds(200)}, {mib, mib, mib}},
      {"halves when slow", {milliseconds(201), milliseconds(900)}, {mib / 2, mib / 4}},
      {"settles where a transfer takes 50 to 200 ms",
       {milliseconds(10), milliseconds(30), milliseconds(80), milliseconds(81)},
       {2 * mib, 4 * mib, 4 * mib, 4 * mib}},
      {"no smaller than 64 KiB",
       {milliseconds(300), milliseconds(300), milliseconds(300), milliseconds(300), milliseconds(300)},
       {mib / 2, mib / 4, mib / 8, mib / 16, mib / 16}},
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
  for (int i = 0; i < 20; ++i) size.adapt(size.bytes(), size.bytes(), milliseconds(3));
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

TEST(TransferSize, CountEndsOnAMultipleOfTheSize) {
  struct Case {
    std::uint64_t position;
    std::uint64_t count;
  };
  const Case at_one_mib[] = {
      {0, mib}, {1, mib - 1}, {4096, mib - 4096}, {mib, mib}, {mib + 100, mib - 100}, {(5ULL << 40) + 7, mib - 7},
  };
  const TransferSize size;
  for (const Case& row : at_one_mib) {
    SCOPED_TRACE(row.position);
    EXPECT_EQ(size.count_at(row.position), row.count);
    EXPECT_EQ((row.position + row.count) % mib, 0U);
  }
  TransferSize grown;
  grown.adapt(mib, mib, milliseconds(1));
  EXPECT_EQ(grown.count_at(3 * mib), mib) << "up to the next multiple of 2 MiB";
}

}  // namespace
}  // namespace linkweft
