// Numbered sets joined by a pattern, in process: a set that is not whole is
// refused before a byte of it is written, its missing or short part named
// last in the report; the files beside a set are never parts; a part a
// pattern found is never made again; names no reply could give are refused.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "frame/fatal_error.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::FileCall;
using testing::names_here;
using testing::pattern;
using testing::read_file;
using testing::write_file;

const std::string header = "NAME OF DESTINATION FILE:whole\r\nFILES APPENDED:\r\n";

struct Part {
  std::string name;
  std::size_t size;
};

void make(const std::vector<Part>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i)
    write_file(parts[i].name, pattern(parts[i].size, static_cast<unsigned>(i)));
}

std::string error_line(int number) { return "Error " + std::to_string(number) + "  at pgm-ctr: 311\n"; }

struct RefusedCase {
  const char* label;
  std::vector<Part> parts;
  std::string destination;
  std::string reply;
  int error_number;
  std::string named;  // last in the report, and in the failure's words
};

TEST(SetJoin, ASetThatIsNotWholeIsRefusedBeforeAByteOfItIsWritten) {
  const RefusedCase cases[] = {
      {"a part missing", {{"x.001", 9}, {"x.002", 9}, {"x.004", 5}}, "whole", "x.0*", error::file_not_found, "x.003"},
      {"letters, one missing",
       {{"b.part-aa", 9}, {"b.part-ab", 9}, {"b.part-ad", 9}},
       "whole",
       "b.part-*",
       error::file_not_found,
       "b.part-ac"},
      {"the first part missing", {{"x.2", 9}, {"x.3", 9}}, "whole", "x.*", error::file_not_found, "x.1"},
      {"a part cut short", {{"x.1", 9}, {"x.2", 4}, {"x.3", 9}, {"x.4", 2}}, "whole", "x.*", error::media_error, "x.2"},
      {"the destination among the parts",
       {{"p.000", 9}, {"p.001", 9}, {"p.002", 9}},
       "p.000",
       "p.0*",
       error::channel_already_open,
       "p.000"},
      {"in a directory",
       {{"parts/x.1", 9}, {"parts/x.3", 9}},
       "whole",
       "parts/x.*",
       error::file_not_found,
       "parts/x.2"},
  };
  for (const RefusedCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    std::filesystem::create_directory("parts");
    make(row.parts);
    const std::optional<std::string> old_destination =
        testing::file_exists(row.destination) ? std::optional(read_file(row.destination)) : std::nullopt;
    run.keys.line(row.destination).line(row.reply).line("").line("");
    EXPECT_EQ(run.run(), row.error_number);
    EXPECT_EQ(read_file("report.txt"),
              "NAME OF DESTINATION FILE:" + row.destination + "\r\nFILES APPENDED:\r\n" + row.named);
    if (old_destination) {
      EXPECT_EQ(read_file(row.destination), *old_destination) << "nothing of the set appended";
    } else {
      EXPECT_FALSE(testing::file_exists(row.destination)) << "the destination it made, removed";
    }
    EXPECT_NE(run.screen_text().find(error_line(row.error_number)), std::string::npos) << run.screen_text();
    ASSERT_TRUE(run.failure_line.told.has_value());
    EXPECT_EQ(run.failure_line.told->subject, row.named);
    EXPECT_FALSE(testing::file_exists(row.named) && row.error_number == error::file_not_found) << "nothing made";
  }
}

TEST(SetJoin, ThePartsAPatternLeftOutAreTheUsersChoiceNotGaps) {
  testing::ProgramRun run;
  make({{"x.1", 9}, {"x.2", 9}, {"x.10", 9}, {"x.11", 9}});
  run.keys.line("whole").line("x.1*").line("").line("");
  EXPECT_EQ(run.run(), error::file_not_found) << "x.3 to x.9 are missing between x.2 and x.10";
  EXPECT_EQ(read_file("report.txt"), header + "x.3");
}

TEST(SetJoin, CompanionsAndAPartZeroOfAnotherSizeAreNeverParts) {
  testing::ProgramRun run;
  make({{"film.mkv.000", 200},
        {"film.mkv.001", 50},
        {"film.mkv.002", 50},
        {"film.mkv.003", 20},
        {"film.mkv.par2", 40},
        {"film.mkv.vol0+1.PAR2", 40},
        {"film.mkv.SFV", 40},
        {"notes.txt", 7}});
  run.keys.line("whole").line("film.mkv.*").line("").line("");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(read_file("report.txt"),
            header + "film.mkv.001 50 bytes\r\nfilm.mkv.002 50 bytes\r\nfilm.mkv.003 20 bytes\r\n");
  EXPECT_TRUE(read_file("whole") == pattern(50, 1) + pattern(50, 2) + pattern(20, 3));
}

TEST(SetJoin, APartZeroOfThePartsSizeIsTheFirstPart) {
  testing::ProgramRun run;
  make({{"x.000", 500}, {"x.001", 500}, {"x.002", 500}});
  run.keys.line("whole").line("x.0*").line("").line("");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(read_file("report.txt"), header + "x.000 500 bytes\r\nx.001 500 bytes\r\nx.002 500 bytes\r\n");
  EXPECT_EQ(testing::read_file("whole").size(), 1500u);
}

TEST(SetJoin, TheCaseRuleHoldsForEachName) {
  testing::ProgramRun run;
  make({{"Film.001", 9}, {"film.002", 9}, {"FILM.003", 3}});
  run.keys.line("whole").line("Film.0*").line("").line("");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(read_file("report.txt"), header + "Film.001 9 bytes\r\nfilm.002 9 bytes\r\nFILM.003 3 bytes\r\n");
}

TEST(SetJoin, WhatComesBesideTheSetIsLeftOutAndSaidAfterDone) {
  testing::ProgramRun run;
  make({{"x.1", 9}, {"x.2", 9}, {"x.readme", 4}, {"x.b2", 90}, {"x.b3", 90}, {"y.txt", 3}});
  run.keys.line("whole").line("*").line("").line("");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(read_file("report.txt"), header + "x.1 9 bytes\r\nx.2 9 bytes\r\ny.txt 3 bytes\r\n")
      << "a plain file beside is no companion of the set";
  EXPECT_NE(run.screen_text().find(
                "DONE! ( see 'report.txt' file)\nx.b2: unreadable\nleft out beside the set: x.b2, x.b3, x.readme\n"),
            std::string::npos)
      << run.screen_text();
}

TEST(SetJoin, WithoutASetAPatternTakesWhatItFits) {
  testing::ProgramRun run;
  make({{"a.md5", 40}, {"b.md5", 40}, {"app.log.1", 30}, {"app.log.2", 50}, {"app.log.3", 10}, {"app.log.5", 20}});
  run.keys.line("whole").line("*.md5").line("app.log.*").line("").line("");
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(read_file("report.txt"), header +
                                         "a.md5 40 bytes\r\nb.md5 40 bytes\r\napp.log.1 30 bytes\r\napp.log.2 50 "
                                         "bytes\r\napp.log.3 10 bytes\r\napp.log.5 20 bytes\r\n")
      << "rotated logs of varied sizes are no split: the missing .4 is no gap";
  EXPECT_EQ(run.screen_text().find("left out"), std::string::npos);
}

TEST(SetJoin, ThePartsShowOneProgressOfTheWholeSet) {
  testing::ProgramRun run;
  make({{"x.1", 3 << 20}, {"x.2", 3 << 20}, {"x.3", 1 << 20}});
  // A second at every reading of the clock: every report after the first is due.
  auto now = std::make_shared<CopyProgress::Clock::time_point>();
  ProgramHost host = run.host_with(run.keys, run.files);
  host.clock = [now] { return *now += std::chrono::seconds(1); };
  run.keys.line("whole").line("x.*").line("").line("");
  ASSERT_EQ(run_program(host), 0);
  const std::vector<testing::Shown>& asked = run.progress.asked;
  ASSERT_FALSE(asked.empty());
  std::set<std::size_t> places;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].total, 7u << 20) << "the set's bytes";
    EXPECT_EQ(asked[i].parts, 3u);
    EXPECT_EQ(asked[i].name, "x." + std::to_string(asked[i].part));
    places.insert(asked[i].part);
    if (i > 0) {
      // A part shows as it starts, where the one before it ended.
      if (asked[i].part > asked[i - 1].part) {
        EXPECT_EQ(asked[i].copied, asked[i - 1].copied) << "shown as the part starts";
      } else {
        EXPECT_GT(asked[i].copied, asked[i - 1].copied) << "counted across the parts";
      }
      EXPECT_GT(asked[i].seconds_elapsed, asked[i - 1].seconds_elapsed) << "one clock for the set";
    }
  }
  EXPECT_EQ(places, (std::set<std::size_t>{1, 2, 3}));
  EXPECT_EQ(asked.back().copied, 7u << 20);
  EXPECT_EQ(run.progress.ends, 1) << "taken away once, after the last part";
}

// Removes one file when the nth copy of any kind starts: a part gone
// before its turn.
class RemovingAtCopy : public testing::FaultFileSystem {
 public:
  RemovingAtCopy(FileSystem& real, std::string doomed) : FaultFileSystem(real), doomed_(std::move(doomed)) {}
  CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                        std::uint64_t count) override {
    std::filesystem::remove(doomed_);
    return FaultFileSystem::copy_range(from, from_offset, to, to_offset, count);
  }
  CallResult read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) override {
    std::filesystem::remove(doomed_);
    return FaultFileSystem::read_at(descriptor, buffer, offset);
  }

 private:
  std::string doomed_;
};

TEST(SetJoin, APartGoneBeforeItsTurnEndsTheRunAndIsNeverMade) {
  testing::ProgramRun run;
  make({{"x.1", 9}, {"x.2", 9}, {"x.3", 5}});
  RemovingAtCopy files(run.real_files, "x.2");
  run.keys.line("whole").line("x.*").line("").line("");
  EXPECT_EQ(run_program(run.host_with(run.keys, files)), error::file_not_found);
  EXPECT_EQ(read_file("report.txt"), header + "x.1 9 bytes\r\nx.2");
  EXPECT_FALSE(testing::file_exists("x.2")) << "a pattern never makes a file";
  EXPECT_TRUE(read_file("whole") == pattern(9, 0));
}

// Changes one file into another by the time the first copy starts: a part
// swapped after its set was checked.
class SwappingAtCopy : public testing::FaultFileSystem {
 public:
  SwappingAtCopy(FileSystem& real, std::function<void()> swap) : FaultFileSystem(real), swap_(std::move(swap)) {}
  CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                        std::uint64_t count) override {
    swap();
    return FaultFileSystem::copy_range(from, from_offset, to, to_offset, count);
  }
  CallResult read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) override {
    swap();
    return FaultFileSystem::read_at(descriptor, buffer, offset);
  }

 private:
  void swap() {
    if (std::exchange(swapped_, true)) return;
    swap_();
  }
  std::function<void()> swap_;
  bool swapped_ = false;
};

TEST(SetJoin, APartThatIsAnotherFileByItsTurnIsNeverReadIntoTheJoin) {
  namespace fs = std::filesystem;
  struct Case {
    const char* label;
    std::function<void()> swap;
    int status;
  };
  const Case cases[] = {
      {"a symbolic link to the destination", [] { fs::remove("x.2"), fs::create_symlink("whole", "x.2"); },
       error::channel_already_open},
      {"a hard link to the report", [] { fs::remove("x.2"), fs::create_hard_link("report.txt", "x.2"); },
       error::channel_already_open},
      {"another file renamed over it", [] { write_file("other", pattern(9, 7)), fs::rename("other", "x.2"); },
       error::file_not_found},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    make({{"x.1", 9}, {"x.2", 9}, {"x.3", 5}});
    std::error_code no_links;
    fs::create_symlink("x.1", "probe", no_links);
    if (no_links && std::string_view(row.label).starts_with("a symbolic")) continue;  // Wine makes none
    fs::remove("probe", no_links);
    SwappingAtCopy files(run.real_files, row.swap);
    run.keys.line("whole").line("x.*").line("").line("");
    EXPECT_EQ(run_program(run.host_with(run.keys, files)), row.status);
    EXPECT_EQ(read_file("whole"), pattern(9, 0)) << "the first part alone";
    EXPECT_TRUE(read_file("report.txt").starts_with(header + "x.1 9 bytes\r\nx.2")) << read_file("report.txt");
    EXPECT_EQ(read_file("report.txt").size(), (header + "x.1 9 bytes\r\nx.2").size()) << "no count for it";
    ASSERT_TRUE(run.failure_line.told.has_value());
    EXPECT_EQ(run.failure_line.told->subject, "x.2");
  }
}

// A disk with `free` bytes left, whose file system shares blocks or not.
class SmallDisk : public testing::FaultFileSystem {
 public:
  SmallDisk(FileSystem& real, std::uint64_t free, bool shares) : FaultFileSystem(real), free_(free), shares_(shares) {}
  CallResult free_space(int) override { return static_cast<CallResult>(free_); }
  CallResult can_share_blocks(int) override { return shares_ ? 1 : 0; }

 private:
  std::uint64_t free_;
  bool shares_;
};

TEST(SetJoin, ASetThatCannotFitIsRefusedBeforeItsFirstByte) {
  struct Case {
    const char* label;
    std::string old_destination;
    std::uint64_t free;
    bool shares;
    int status;
  };
  const Case cases[] = {
      {"more than is free", "", 2000, false, error::disk_full},
      {"as much as is free", "", 3000, false, 0},
      {"over an older destination, what is past its end", std::string(1500, 'o'), 1500, false, 0},
      {"where the blocks are shared", "", 10, true, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    make({{"x.1", 1000}, {"x.2", 1000}, {"x.3", 1000}});
    if (!row.old_destination.empty()) write_file("whole", row.old_destination);
    SmallDisk files(run.real_files, row.free, row.shares);
    run.keys.line("whole").line("x.*").line("").line("");
    EXPECT_EQ(run_program(run.host_with(run.keys, files)), row.status);
    if (row.status == 0) continue;
    EXPECT_EQ(read_file("report.txt"), header + "x.1");
    EXPECT_EQ(testing::file_exists("whole"), !row.old_destination.empty()) << "the destination it made, removed";
    ASSERT_TRUE(run.failure_line.told.has_value());
    EXPECT_EQ(run.failure_line.told->words,
              "the set needs 3000 bytes (3.0 kB) more, its disk has 2000 bytes (2.0 kB) free");
  }
}

struct BadNameCase {
  const char* label;
  std::string name;
  std::string words;
};

TEST(SetJoin, ANameNoReplyCouldGiveEndsTheRunBeforeAByteAndIsNeverWrittenAsItIs) {
  const BadNameCase cases[] = {
      {"a stray continuation byte",
       "x.\xB0"
       "2",
       "its name holds bytes that are not UTF-8 text"},
      {"a byte that is no UTF-8", "x.\xFF", "its name holds bytes that are not UTF-8 text"},
      {"a line feed", "x.3\nforged 99 bytes", "its name holds a control character"},
      {"an escape", "x.\x1b[2J", "its name holds a control character"},
  };
  for (const BadNameCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    try {
      make({{"x.1", 9}, {row.name, 4}});
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "this host's file names cannot hold such bytes";
    }
    if (!names_here().contains(row.name)) GTEST_SKIP() << "this host's file names hold such bytes otherwise";
    run.keys.line("whole").line("x.*").line("").line("");
    EXPECT_EQ(run.run(), error::bad_file_name);
    EXPECT_EQ(read_file("report.txt"), header + "x.*") << "the pattern last, as every refused one; no part written raw";
    EXPECT_EQ(read_file("whole"), "") << "not a byte appended";
    ASSERT_TRUE(run.failure_line.told.has_value());
    EXPECT_EQ(run.failure_line.told->subject, row.name);
    EXPECT_EQ(run.failure_line.told->words, row.words);
  }
}

}  // namespace
}  // namespace linkweft
