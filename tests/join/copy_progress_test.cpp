// A copy's progress: its pacing on a clock of the test's own, and the reports
// the append loop makes through it.

#include "join/copy_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/channels.h"
#include "frame/fatal_error.h"
#include "join/append_loop.h"
#include "join/channel_numbers.h"
#include "join/read_ahead.h"
#include "join/report.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using std::chrono::milliseconds;
using testing::FileCall;
using testing::pattern;
using testing::read_file;
using testing::write_file;

using testing::RecordingProgress;
using testing::Shown;

using testing::TestClock;

// ---- Pacing ----

struct ReportAt {
  int at_ms;
  bool refused = false;  // by the display, if it is asked
  bool stopping = false;
};

struct PacingCase {
  const char* label;
  std::vector<ReportAt> reports;
  std::vector<double> asked_at_seconds;  // after the first report
  int ends;
};

TEST(CopyProgress, WaitsAThirdOfASecondThenShowsFourTimesASecond) {
  const PacingCase cases[] = {
      {"nothing in the first 0.3 s", {{0}, {100}, {299}}, {}, 0},
      {"then at most every quarter second", {{0}, {300}, {400}, {549}, {550}, {799}, {1300}}, {0.3, 0.55, 1.3}, 1},
      {"the copy's clock starts at its first report", {{5000}, {5299}, {5300}}, {0.3}, 1},
      {"refused in the background, asked again at the next report",
       {{0}, {300, true}, {310, true}, {320}, {500}, {570}},
       {0.3, 0.31, 0.32, 0.57},
       1},
      {"refused throughout: nothing to take away", {{0}, {300, true}, {1000, true}}, {0.3, 1.0}, 0},
      {"a break is told at once, then paced as before",
       {{0}, {100, false, true}, {200, false, true}, {300, false, true}, {400, false, true}},
       {0.1, 0.4},
       1},
      {"a break refused in the background is told at the next report",
       {{1000}, {1100, true, true}, {1120, false, true}},
       {0.1, 0.12},
       1},
  };
  for (const PacingCase& row : cases) {
    SCOPED_TRACE(row.label);
    RecordingProgress display;
    TestClock clock;
    {
      CopyProgress progress(display, clock.reader());
      for (const ReportAt& report : row.reports) {
        clock.now = CopyProgress::Clock::time_point(milliseconds(report.at_ms));
        display.refusing = report.refused;
        progress.report(Progress{"s", static_cast<std::uint64_t>(report.at_ms), 10'000, 0, 0, 0, report.stopping});
      }
      EXPECT_EQ(display.ends, 0) << "not while the copy goes on";
    }
    std::vector<double> asked_at;
    for (const Shown& shown : display.asked) asked_at.push_back(shown.seconds_elapsed);
    EXPECT_EQ(asked_at, row.asked_at_seconds);
    EXPECT_EQ(display.ends, row.ends);
  }
}

// A set's parts each show as they start, however quick, then are paced as
// one copy.
TEST(CopyProgress, ShowsEachPartOfASetAsItStarts) {
  RecordingProgress display;
  TestClock clock;
  CopyProgress progress(display, clock.reader());
  const auto report_at = [&](int at_ms, std::size_t part, std::uint64_t copied) {
    clock.now = CopyProgress::Clock::time_point(milliseconds(at_ms));
    progress.report(Progress{"x", copied, 900, 0, part, 3});
  };
  report_at(0, 1, 0);
  report_at(10, 1, 100);
  report_at(20, 2, 300);
  report_at(30, 2, 400);
  report_at(40, 3, 600);
  report_at(290, 3, 700);
  report_at(300, 3, 800);
  std::vector<std::size_t> parts;
  for (const Shown& shown : display.asked) parts.push_back(shown.part);
  EXPECT_EQ(parts, (std::vector<std::size_t>{1, 2, 3, 3}));
  EXPECT_EQ(display.asked.back().copied, 800u) << "a quarter second after the last part's start";
}

TEST(CopyProgress, PassesTheNameAndTheBytesOnAsReported) {
  RecordingProgress display;
  TestClock clock;
  CopyProgress progress(display, clock.reader());
  progress.report(Progress{"parts/film.mkv.003", 100, 5000});
  clock.now += std::chrono::seconds(2);
  progress.report(Progress{"parts/film.mkv.003", 4000, 5000, 0, 3, 7});
  EXPECT_EQ(display.asked, (std::vector<Shown>{{"parts/film.mkv.003", 4000, 5000, 2.0, 3, 7}}));
}

TEST(CopyProgress, TakesAwayWhatItShowedWhenTheCopyIsLeftByAnException) {
  RecordingProgress display;
  TestClock clock;
  EXPECT_THROW(
      {
        CopyProgress progress(display, clock.reader());
        progress.report(Progress{"s", 1, 2});
        clock.now += std::chrono::seconds(1);
        progress.report(Progress{"s", 2, 2});
        throw std::runtime_error("the copy failed");
      },
      std::runtime_error);
  EXPECT_EQ(display.asked.size(), 1u);
  EXPECT_EQ(display.ends, 1);
}

// ---- Time left ----

// A copy at `rates` (bytes a second, each for its seconds), reported every
// 50 ms of a test clock, of `total` bytes: when each report shown came and
// the time left it said.
struct Timed {
  std::vector<double> at;
  std::vector<double> left;
  std::vector<double> truth;  // at the rate then
};

Timed copy_at(const std::vector<std::pair<double, double>>& rates, std::uint64_t total) {
  RecordingProgress display;
  TestClock clock;
  Timed timed;
  CopyProgress progress(display, clock.reader());
  double copied = 0;
  int tick = 0;
  for (const auto& [rate, seconds] : rates) {
    for (int step = 0; step < static_cast<int>(seconds * 20); ++step, ++tick) {
      clock.now = CopyProgress::Clock::time_point(milliseconds(50 * tick));
      const std::size_t before = display.asked.size();
      progress.report(Progress{"film.mkv.001", static_cast<std::uint64_t>(copied), total});
      if (display.asked.size() > before) {
        timed.at.push_back(tick * 0.05);
        timed.left.push_back(display.seconds_left.back());
        timed.truth.push_back((static_cast<double>(total) - copied) / rate);
      }
      copied += rate * 0.05;
    }
  }
  return timed;
}

constexpr double gigabyte = 1e9;

// Parts read from the cache first, then from a slower disk: once the
// recent window holds only the disk's rate, and the time left shown has
// risen to it, it is the truth. At 70 s, 10.8 GB of 16 copied, that is 52 s,
// where the average over the whole copy would say 34 s.
TEST(CopyProgress, TellsTheTimeLeftFromTheRecentRate) {
  const Timed timed = copy_at({{2 * gigabyte, 2}, {0.1 * gigabyte, 100}}, 16'000'000'000);
  std::size_t compared = 0;
  for (std::size_t i = 0; i < timed.at.size(); ++i) {
    if (timed.at[i] < 70 || timed.truth[i] <= 0) continue;
    SCOPED_TRACE(timed.at[i]);
    EXPECT_NEAR(timed.left[i], timed.truth[i], timed.truth[i] * 0.02);
    ++compared;
  }
  EXPECT_GT(compared, 0u);
}

// A rate that falls makes the estimate leap; what is shown rises no more
// than the time that passed since the last report shown.
TEST(CopyProgress, TheTimeLeftShownNeverRisesFasterThanTimePasses) {
  const Timed timed = copy_at({{1 * gigabyte, 5}, {0.01 * gigabyte, 60}}, 8'000'000'000);
  ASSERT_GT(timed.at.size(), 2u);
  bool rose = false;
  for (std::size_t i = 1; i < timed.at.size(); ++i) {
    SCOPED_TRACE(timed.at[i]);
    EXPECT_LE(timed.left[i], timed.left[i - 1] + (timed.at[i] - timed.at[i - 1]) + 1e-9);
    rose = rose || timed.left[i] > timed.left[i - 1];
  }
  EXPECT_TRUE(rose) << "the fall in rate shows as time left rising";
}

// ---- The append loop's reports ----

// The append loop on its own, on the destination "d" with the report open,
// its clock moving on a second at every reading: every report of a copy but
// its first is due. The loop reads the same clock to time its transfers.
class AppendProgress : public ::testing::Test {
 protected:
  AppendProgress() {
    channels.open_channel("d", 'B', channel::destination, channel::record_length);
    report.open("d");
  }

  static CopyProgress::Now second_per_reading() {
    auto now = std::make_shared<CopyProgress::Clock::time_point>();
    return [now] { return *now += std::chrono::seconds(1); };
  }

  testing::ProgramRun run;  // the working directory and the file system
  Channels channels{run.files};
  Report report{channels};
  RecordingProgress display;
  AppendLoop loop{channels, report, display, run.threads, second_per_reading()};
};

TEST_F(AppendProgress, EveryTransferIsReportedAndEachSourceEndsItsOwn) {
  constexpr std::uint64_t size = 20 << 20;  // three transfers at least
  write_file("S", pattern(size));
  std::vector<std::vector<double>> elapsed_by_source;
  for (int source = 1; source <= 2; ++source) {
    SCOPED_TRACE(source);
    display.asked.clear();
    loop.append("s");
    ASSERT_FALSE(display.asked.empty());
    elapsed_by_source.emplace_back();
    for (std::size_t i = 0; i < display.asked.size(); ++i) {
      EXPECT_EQ(display.asked[i].name, "s") << "named as the report names it";
      EXPECT_EQ(display.asked[i].total, size);
      elapsed_by_source.back().push_back(display.asked[i].seconds_elapsed);
      if (i > 0) {
        EXPECT_GT(display.asked[i].copied, display.asked[i - 1].copied);
        EXPECT_GT(display.asked[i].seconds_elapsed, display.asked[i - 1].seconds_elapsed);
      }
    }
    EXPECT_EQ(display.asked.back().copied, size);
    EXPECT_EQ(display.ends, source);
  }
  EXPECT_EQ(elapsed_by_source[0], elapsed_by_source[1]) << "a fresh clock for each copy";
  EXPECT_TRUE(read_file("d") == pattern(size) + pattern(size));
}

TEST_F(AppendProgress, ACopyCutShortByAFailureTakesItsProgressAway) {
  write_file("S", pattern(4 * ReadAhead::piece_size));
  // Read a piece at a time, a transfer per piece: the third piece's first
  // write fails.
  run.files.fail_call(FileCall::copy, error::not_same_device);
  run.files.fail_call(FileCall::write, error::disk_full, 2 * ReadAhead::piece_size / ReadAhead::write_size + 1);
  EXPECT_THROW(loop.append("s"), FatalError);
  EXPECT_EQ(display.asked.size(), 1u) << "the second transfer's report";
  EXPECT_EQ(display.ends, 1);
}

}  // namespace
}  // namespace linkweft
