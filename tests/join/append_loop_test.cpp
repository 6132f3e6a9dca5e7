// The append loop in-process, through the file-system seam: how many calls a
// copy makes, how its transfers are cut, and what it leaves when two
// channels share one file.

#include "join/append_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "join/copy_way.h"
#include "join/read_ahead.h"
#include "join/transfer_size.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::FileCall;
using testing::Part;
using testing::pattern;
using testing::read_file;
using testing::write_file;

constexpr std::uint64_t kib = 1 << 10;
constexpr std::uint64_t mib = 1 << 20;

std::string report_header(const std::string& destination) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
}

// Whether the file system here keeps holes as holes; the tests that count
// lookups of holes need one that does.
bool holes_are_kept() {
  testing::make_sparse_file("probe", 64 * mib, "x");
  return testing::allocated_bytes("probe") < mib;
}

// ---- Lookups of holes and data: once per run, never once per transfer ----

TEST(AppendLookups, DenseSourceIsNeverLookedUp) {
  testing::ProgramRun run;
  write_file("DENSE", pattern(20 * mib + 5));
  if (testing::allocated_bytes("DENSE") < 20 * mib) GTEST_SKIP() << "this file system compresses files";
  // Refused in the kernel, it goes through the buffer in many transfers.
  run.files.fail_call(FileCall::copy, error::not_same_device);
  run.keys.line("d").line("dense").line("").line("");
  ASSERT_EQ(run.run(), 0);
  EXPECT_TRUE(read_file("d") == pattern(20 * mib + 5));
  EXPECT_EQ(run.files.calls_made(FileCall::read), 20 * mib / ReadAhead::piece_size + 1) << "and 5 bytes";
  EXPECT_EQ(run.files.calls_made(FileCall::next_data), 0);
  EXPECT_EQ(run.files.calls_made(FileCall::next_hole), 0);
}

TEST(AppendLookups, EachHoleAndRunOfDataIsLookedUpOnce) {
  struct Case {
    const char* label;
    std::uint64_t length;
    std::vector<Part> parts;
    int data_lookups;
    int hole_lookups;
    int extensions;  // of the destination over a hole: only one that ends the source
  };
  const std::string block = pattern(64 * kib, 3);
  const Case cases[] = {
      {"data, holes between, data at the end",
       40 * mib,
       {{0, block}, {10 * mib, block}, {20 * mib, block}, {40 * mib - block.size(), block}},
       4,
       4,
       0},
      {"a hole first and last", 40 * mib, {{8 * mib, block}, {16 * mib, block}}, 3, 2, 1},
      {"only a hole", 40 * mib, {}, 1, 0, 1},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    if (!holes_are_kept()) GTEST_SKIP() << "this file system writes holes out";
    testing::make_sparse_file_with("SPARSE", row.length, row.parts);
    run.keys.line("d").line("sparse").line("").line("");
    ASSERT_EQ(run.run(), 0);
    EXPECT_TRUE(read_file("d") == testing::bytes_with(row.length, row.parts));
    EXPECT_LT(testing::allocated_bytes("d"), 2 * mib);
    EXPECT_EQ(run.files.calls_made(FileCall::next_data), row.data_lookups);
    EXPECT_EQ(run.files.calls_made(FileCall::next_hole), row.hole_lookups);
    EXPECT_EQ(run.files.calls_made(FileCall::set_length), row.extensions) << "the next write extends the file";
  }
}

// ---- Which way the bytes go ----

// Says that every range of a file shares its blocks, or that none does.
class SharingFiles : public testing::FaultFileSystem {
 public:
  SharingFiles(FileSystem& real, bool shares) : FaultFileSystem(real), shares_(shares) {}
  CallResult shares_blocks(int descriptor, std::uint64_t offset, std::uint64_t count) override {
    FaultFileSystem::shares_blocks(descriptor, offset, count);
    return shares_ ? 1 : 0;
  }

 private:
  bool shares_;
};

TEST(AppendWays, ASourceTooShortToTimeStaysWithTheKernelUnlessItRefuses) {
  struct Case {
    const char* label;
    bool shares;
    bool copy_refused;
  };
  const Case cases[] = {
      {"blocks shared", true, false},
      {"blocks copied", false, false},
      {"copy refused", false, true},
  };
  const std::uint64_t size = 20 * mib + 5;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    SharingFiles files(run.real_files, row.shares);
    if (row.copy_refused) files.fail_call(FileCall::copy, error::not_same_device);
    write_file("SOURCE", pattern(size));
    run.keys.line("d").line("source").line("").line("");
    ASSERT_EQ(run_program(run.host_with(run.keys, files)), 0);
    EXPECT_TRUE(read_file("d") == pattern(size));
    EXPECT_EQ(files.calls_made(FileCall::shares_blocks), row.copy_refused ? 0 : 1) << "asked once, of the first";
    if (row.copy_refused) {
      EXPECT_EQ(files.calls_made(FileCall::copy), 1);
      EXPECT_EQ(files.calls_made(FileCall::read),
                static_cast<int>((size + ReadAhead::piece_size - 1) / ReadAhead::piece_size));
    } else {
      EXPECT_GT(files.calls_made(FileCall::copy), 1);
      EXPECT_EQ(files.calls_made(FileCall::read), 0);
    }
  }
}

// Every in-kernel transfer, or every write, takes `delay` on the run's
// clock, and nothing else takes any time, so that the other way times
// quicker.
class SlowedFiles : public testing::FaultFileSystem {
 public:
  SlowedFiles(FileSystem& real, testing::TestClock& clock, FileCall slowed, std::chrono::milliseconds delay)
      : FaultFileSystem(real), clock_(clock), slowed_(slowed), delay_(delay) {}
  CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                        std::uint64_t count) override {
    if (slowed_ == FileCall::copy) clock_.now += delay_;
    return FaultFileSystem::copy_range(from, from_offset, to, to_offset, count);
  }
  CallResult write_at(int descriptor, std::span<const char> bytes, std::uint64_t offset) override {
    if (slowed_ == FileCall::write) clock_.now += delay_;
    return FaultFileSystem::write_at(descriptor, bytes, offset);
  }

 private:
  testing::TestClock& clock_;
  FileCall slowed_;
  std::chrono::milliseconds delay_;
};

// A long source whose blocks the kernel copies: after the timed stretches,
// the rest goes the way that timed quicker, and the bytes come out the same.
TEST(AppendWays, ALongSourceGoesOnTheWayThatTimedQuicker) {
  struct Case {
    const char* label;
    FileCall slowed;
    std::chrono::milliseconds delay;
    bool rest_read_ahead;
  };
  const Case cases[] = {
      {"the kernel slowed", FileCall::copy, std::chrono::milliseconds(100), true},
      {"writes slowed", FileCall::write, std::chrono::milliseconds(2), false},
  };
  const std::uint64_t size = CopyWay::timed_from + 3 * mib + 7;
  // The first transfer, two stretches each way, and what is left.
  const std::uint64_t timed_by_reads = 2 * CopyWay::stretch_bytes;
  const std::uint64_t rest = size - TransferSize::first - 4 * CopyWay::stretch_bytes;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    write_file("SOURCE", pattern(size));
    testing::TestClock clock;
    SlowedFiles files(run.real_files, clock, row.slowed, row.delay);
    run.keys.line("d").line("source").line("").line("");
    ProgramHost host = run.host_with(run.keys, files);
    host.clock = clock.reader();
    ASSERT_EQ(run_program(host), 0);
    EXPECT_TRUE(read_file("d") == pattern(size));
    const std::uint64_t read = (row.rest_read_ahead ? timed_by_reads + rest : timed_by_reads);
    EXPECT_EQ(files.calls_made(FileCall::read),
              static_cast<int>(read / ReadAhead::piece_size + (row.rest_read_ahead ? 1 : 0)));
  }
}

// ---- How transfers are cut ----

// Notes every in-kernel transfer: where it wrote, how much it asked for
// and how much it moved.
class CopyRecorder : public testing::HostFileSystem {
 public:
  struct Copy {
    std::uint64_t to_offset;
    std::uint64_t count;
    CallResult moved;
  };
  CallResult copy_range(int from, std::uint64_t from_offset, int to, std::uint64_t to_offset,
                        std::uint64_t count) override {
    const CallResult moved = testing::HostFileSystem::copy_range(from, from_offset, to, to_offset, count);
    copies.push_back(Copy{to_offset, count, moved});
    return moved;
  }
  std::vector<Copy> copies;
};

bool is_power_of_two(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

TEST(AppendTransfers, EndOnBlockBoundariesFromWhereverTheDestinationStands) {
  for (const std::uint64_t first_length : {std::uint64_t{0}, std::uint64_t{4096}, std::uint64_t{1000}}) {
    SCOPED_TRACE(first_length);
    testing::ProgramRun run;
    CopyRecorder files;
    write_file("FIRST", pattern(first_length, 1));
    const std::string second = pattern(48 * mib + 77, 2);
    write_file("SECOND", second);
    run.keys.line("d").line("first").line("second").line("").line("");
    ASSERT_EQ(run_program(run.host_with(run.keys, files)), 0);
    EXPECT_TRUE(read_file("d") == pattern(first_length, 1) + second);

    std::uint64_t at = first_length;
    std::vector<CopyRecorder::Copy> of_second;
    for (const CopyRecorder::Copy& copy : files.copies) {
      if (copy.to_offset >= first_length && copy.count > 0) of_second.push_back(copy);
    }
    ASSERT_FALSE(of_second.empty());
    for (std::size_t i = 0; i + 1 < of_second.size(); ++i) {
      if (of_second[i].moved != static_cast<CallResult>(of_second[i].count)) {
        GTEST_SKIP() << "this host's copy moves less than a transfer asks for: " << of_second[i].moved << " of "
                     << of_second[i].count;
      }
    }
    for (std::size_t i = 0; i < of_second.size(); ++i) {
      const CopyRecorder::Copy& copy = of_second[i];
      SCOPED_TRACE("transfer " + std::to_string(i + 1));
      EXPECT_EQ(copy.to_offset, at) << "one after the other";
      EXPECT_LE(copy.count, TransferSize::largest);
      const bool last = copy.to_offset + copy.count >= first_length + second.size();
      if (!last) {
        // Each ends on a block boundary; after the first, each is a whole
        // transfer size, a power of two.
        EXPECT_EQ((copy.to_offset + copy.count) % TransferSize::smallest, 0U) << "ends at " << at + copy.count;
        if (i > 0) {
          EXPECT_TRUE(is_power_of_two(copy.count)) << copy.count;
        }
      }
      at += copy.count;
    }
  }
}

// Notes how many bytes each read asks for.
class TransferRecorder : public testing::FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  CallResult read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) override {
    reads.push_back(buffer.size());
    return FaultFileSystem::read_at(descriptor, buffer, offset);
  }
  std::vector<std::uint64_t> reads;
};

TEST(AppendTransfers, BufferCarriesAtMostItsSizeAtATime) {
  testing::ProgramRun run;
  TransferRecorder files(run.real_files);
  const std::uint64_t size = 3 * ReadAhead::piece_size + 1;
  write_file("SOURCE", pattern(size));
  files.fail_call(FileCall::copy, error::not_same_device);
  run.keys.line("d").line("source").line("").line("");
  ASSERT_EQ(run_program(run.host_with(run.keys, files)), 0);
  EXPECT_EQ(files.reads,
            (std::vector<std::uint64_t>{ReadAhead::piece_size, ReadAhead::piece_size, ReadAhead::piece_size, 1}));
  EXPECT_TRUE(read_file("d") == pattern(size));
}

// ---- The destination is the report: two channels on one file ----

// A source both as one dense file and as a sparse one with the same bytes.
struct Source {
  std::string name;
  std::uint64_t length;
  std::vector<Part> parts;
};

// What the file holds when channel 5 (the destination, from 0) and channel 8
// (the report, from 0 after emptying it) each write at their own position,
// in the order of the dialogue.
std::string both_channels_write(const std::string& destination_name, const std::vector<Source>& sources) {
  std::string file;
  const auto put = [&file](std::uint64_t at, const std::string& bytes) {
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
    file.replace(at, bytes.size(), bytes);
    return at + bytes.size();
  };
  std::uint64_t report_at = put(0, report_header(destination_name));
  std::uint64_t destination_at = 0;
  for (const Source& source : sources) {
    report_at = put(report_at, source.name);
    destination_at = put(destination_at, testing::bytes_with(source.length, source.parts));
    std::string count_line = " ";
    count_line += std::to_string(source.length);
    count_line += " bytes\r\n";
    report_at = put(report_at, count_line);
  }
  return file;
}

struct SharedFileCase {
  const char* label;
  std::string destination;  // report.txt in some case, found as report.txt
  std::vector<Source> sources;
};

void PrintTo(const SharedFileCase& row, std::ostream* out) { *out << row.label; }

class DestinationIsTheReport : public ::testing::TestWithParam<SharedFileCase> {};

TEST_P(DestinationIsTheReport, SameBytesWhetherSourcesAreSparseOrDense) {
  const SharedFileCase& row = GetParam();
  const std::string expected = both_channels_write(row.destination, row.sources);
  for (const bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse sources" : "dense sources");
    testing::ProgramRun run;
    write_file("report.txt", "");
    run.keys.line(row.destination);
    for (const Source& source : row.sources) {
      if (sparse) {
        testing::make_sparse_file_with(source.name, source.length, source.parts);
      } else {
        write_file(source.name, testing::bytes_with(source.length, source.parts));
      }
      run.keys.line(source.name);
    }
    run.keys.line("").line("");
    ASSERT_EQ(run.run(), 0);
    EXPECT_TRUE(read_file("report.txt") == expected)
        << read_file("report.txt").size() << " bytes, not " << expected.size();
  }
}

std::vector<Source> empty_sources_with_long_names(int count) {
  std::vector<Source> sources;
  for (int i = 0; i < count; ++i) sources.push_back({std::string(200, 'e') + std::to_string(i), 0, {}});
  return sources;
}

std::vector<Source> with(std::vector<Source> sources, const Source& last) {
  sources.push_back(last);
  return sources;
}

const Source hole_first{"holefirst", 3 * mib, {{2 * mib + 5, "data"}}};
const Source small_hole_first{"smallhole", 1 * mib, {{8 * kib, pattern(4 * kib, 5)}, {mib - 3, "end"}}};
const Source data_then_hole{"datafirst", 2 * mib, {{0, pattern(100, 6)}, {2 * mib - 1, "!"}}};
const Source all_hole{"allhole", 200 * kib, {}};

INSTANTIATE_TEST_SUITE_P(Cases, DestinationIsTheReport,
                         ::testing::Values(SharedFileCase{"HoleFirst", "report.txt", {hole_first}},
                                           SharedFileCase{"InCapitals", "REPORT.TXT", {hole_first, data_then_hole}},
                                           SharedFileCase{"DataThenHoles", "report.txt", {data_then_hole, all_hole}},
                                           SharedFileCase{"EmptySourcesBeforeASparseOne", "report.txt",
                                                          with(empty_sources_with_long_names(40), small_hole_first)},
                                           SharedFileCase{"OnlyAHoleAfterEmptySources", "report.txt",
                                                          with(empty_sources_with_long_names(3), all_hole)}),
                         [](const auto& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace linkweft
