// How a copy's progress reaches the user: shown by the host, quiet, at
// milestones only, or as lines for another program; each over a join of a
// set's parts in process, and each way's own rules as tables.

#include "join/progress_modes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::RecordingProgress;

class RecordingLines : public ProgressLines {
 public:
  bool write_line(std::string_view line) override {
    lines.emplace_back(line);
    return lines.size() < taken;
  }
  std::vector<std::string> lines;
  std::size_t taken = 1000;  // after so many, the reader goes away
};

TEST(ProgressModes, AreQuietMilestonesOrADescriptorsLines) {
  EXPECT_EQ(progress_mode_of("quiet")->kind, ProgressMode::Kind::quiet);
  EXPECT_EQ(progress_mode_of("milestones")->kind, ProgressMode::Kind::milestones);
  EXPECT_EQ(progress_mode_of("fd:12")->descriptor, 12);
  for (const char* refused : {"", "bar", "fd", "fd:", "fd:x", "fd:1 ", "fd:-2", "fd:99999999999", "QUIET"}) {
    EXPECT_FALSE(progress_mode_of(refused).has_value()) << refused;
  }
}

// Reports of a copy of 1000 bytes, a part of a set of 3 at a time: what
// milestones passes on, in the wording of the bytes alone.
TEST(ProgressModes, MilestonesPassOnEachPartAndEachTenth) {
  RecordingProgress shown;
  MilestoneProgress milestones(shown);
  struct At {
    std::uint64_t copied;
    std::size_t part;
  };
  const At reports[] = {{0, 1},   {50, 1},  {99, 1},  {100, 1}, {150, 1}, {250, 1},
                        {340, 2}, {345, 2}, {399, 2}, {400, 2}, {999, 3}, {1000, 3}};
  for (const At& at : reports) {
    Progress progress{"p", at.copied, 1000, 2.5, at.part, 3};
    progress.recent_rate = 100;
    progress.seconds_left = 9;
    EXPECT_TRUE(milestones.show_progress(progress));
  }
  std::vector<std::uint64_t> passed;
  for (const testing::Shown& one : shown.asked) {
    passed.push_back(one.copied);
    EXPECT_EQ(one.seconds_elapsed, 0) << "no rate to read out";
  }
  EXPECT_EQ(passed, (std::vector<std::uint64_t>{0, 100, 250, 340, 400, 999, 1000}));
  for (const double left : shown.seconds_left) EXPECT_LT(left, 0);
  milestones.end_progress();
  EXPECT_EQ(shown.ends, 1);
}

TEST(ProgressModes, LinesNeverGoBackAndEndOnTheCopysLastState) {
  RecordingLines lines;
  LineProgress streamed(lines);
  const auto report = [&](std::uint64_t copied, bool shown) {
    const Progress progress{"p", copied, 2000, 1, 1, 2};
    streamed.note_progress(progress);
    if (shown) streamed.show_progress(progress);
  };
  report(500, true);
  report(300, true);  // a report behind the last does not take the percentage back
  report(1500, false);
  report(2000, false);
  streamed.end_progress();
  EXPECT_EQ(lines.lines, (std::vector<std::string>{"25 500 2000 1 2", "25 300 2000 1 2", "100 2000 2000 1 2"}));
  // A reader gone takes nothing more.
  RecordingLines gone;
  gone.taken = 1;
  LineProgress to_nobody(gone);
  to_nobody.show_progress(Progress{"p", 1, 2, 1, 0, 0});
  to_nobody.show_progress(Progress{"p", 2, 2, 1, 0, 0});
  EXPECT_EQ(gone.lines.size(), 1u);
}

// A pattern's three parts, each shown as it starts: as the host shows them,
// nowhere, or as lines.
TEST(ProgressModes, TakeTheJoinsReportsAsTheModeSays) {
  using Kind = ProgressMode::Kind;
  for (const Kind kind : {Kind::shown, Kind::quiet, Kind::milestones, Kind::lines}) {
    SCOPED_TRACE(static_cast<int>(kind));
    testing::ProgramRun run;
    for (const char* part : {"film.001", "film.002", "film.003"}) testing::write_file(part, std::string(1000, 'x'));
    RecordingLines lines;
    ProgramHost host = run.host_with(run.keys, run.files);
    host.progress_mode = ProgressMode{kind, 9};
    host.progress_lines = &lines;
    run.keys.line("film").line("film.0*").line("").line("");
    ASSERT_EQ(run_program(host), 0) << run.screen_text();
    const std::size_t shown = run.progress.asked.size();
    switch (kind) {
      case Kind::shown:
      case Kind::milestones: EXPECT_EQ(shown, 3u); break;
      case Kind::quiet: EXPECT_EQ(shown, 0u); break;
      case Kind::lines:
        EXPECT_EQ(shown, 0u);
        ASSERT_FALSE(lines.lines.empty());
        EXPECT_EQ(lines.lines.front(), "0 0 3000 1 3");
        EXPECT_EQ(lines.lines.back(), "100 3000 3000 3 3");
        break;
    }
  }
}

}  // namespace
}  // namespace linkweft
