/*
 * Compares the progress line made from bytes copied, total bytes and elapsed seconds with the
 * exact text expected for each table row.
 */
#include "host/windows/progress_pacing.h"

#include <gtest/gtest.h>

namespace linkweft {
namespace {

TEST(ProgressText, TellsTheBytesThePartAndTheRate) {
  struct TextCase {
    std::uint64_t copied, total;
    double seconds;
    const char* text;
  };
  // 999 of 1000 is 99.9%, shown as 99%; 0 of 0 counts as 100%. The rate is in units of 1'000'000
  // bytes, and rows with zero seconds show none.
  constexpr TextCase text_table[] = {
      {0, 1000, 0, "copied 0 of 1000 bytes  0%"},
      {500, 1000, 0, "copied 500 of 1000 bytes  50%"},
      {999, 1000, 0, "copied 999 of 1000 bytes  99%"},
      {0, 0, 0, "copied 0 of 0 bytes  100%"},
      {5'000'000'000, 10'000'000'000, 2.0, "copied 5000000000 of 10000000000 bytes  50%  2500.0 MB/s"},
      {12'500'000, 25'000'000, 1.0, "copied 12500000 of 25000000 bytes  50%  12.5 MB/s"},
  };
  for (const TextCase& row : text_table) EXPECT_EQ(progress_text(row.copied, row.total, row.seconds), row.text);
}

}  // namespace
}  // namespace linkweft
