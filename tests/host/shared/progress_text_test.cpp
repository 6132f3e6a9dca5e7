#include "host/shared/progress_text.h"

#include <gtest/gtest.h>

#include <string>

namespace linkweft {
namespace {

TEST(ProgressText, TellsTheBytesThePartAndTheRate) {
  struct TextCase {
    std::uint64_t copied, total;
    double seconds;
    const char* text;
  };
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

// Where room is short, the rate goes first, then the words; the percentage
// is cut last.
TEST(ProgressText, TakesTheLongestWordingThatFits) {
  struct RoomCase {
    std::size_t room;
    const char* text;
  };
  constexpr RoomCase room_table[] = {
      {52, "copied 123456789 of 5368709120 bytes  2%  493.8 MB/s"},
      {51, "copied 123456789 of 5368709120 bytes  2%"},
      {40, "copied 123456789 of 5368709120 bytes  2%"},
      {39, "123456789/5368709120  2%  493.8 MB/s"},
      {36, "123456789/5368709120  2%  493.8 MB/s"},
      {35, "123456789/5368709120  2%"},
      {24, "123456789/5368709120  2%"},
      {23, "2%"},
      {1, "2"},
      {0, ""},
  };
  for (const RoomCase& row : room_table) {
    const std::string text = progress_text(123'456'789, 5'368'709'120, 0.25, row.room);
    EXPECT_EQ(text, row.text) << "room " << row.room;
  }
}

}  // namespace
}  // namespace linkweft
