// The digests behind the copy: each stream digests its stretch of the file
// as the copy writes it, the whole file's and each part's from one reading,
// reading starts at the lowest stream asked for and stops where the last
// ends, and without a thread the end reads it all.

#include "join/digest_behind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/program_run.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::pattern;

constexpr std::uint64_t mib = 1 << 20;

std::string sha256_of(Digests& digests, std::string_view bytes) {
  const std::unique_ptr<Digest> digest = digests.start(DigestKind::sha256);
  digest->add(bytes);
  return digest->hex();
}

// Counts the bytes read.
class CountedReads : public testing::FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  CallResult read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) override {
    const CallResult got = FaultFileSystem::read_at(descriptor, buffer, offset);
    if (got > 0) read_ += static_cast<std::uint64_t>(got);
    return got;
  }
  std::uint64_t read() const { return read_; }

 private:
  std::atomic<std::uint64_t> read_ = 0;
};

// Refuses every thread, as a machine out of them does.
class NoThreads : public ThreadStarter {
 public:
  std::thread start_thread(std::function<void()>) override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
};

struct Stretch {
  std::uint64_t start;
  std::optional<std::uint64_t> end;
};

struct StreamsCase {
  const char* label;
  std::vector<Stretch> streams;  // in the order added, each added once the copy reaches its start
  bool with_threads;
  std::uint64_t most_read;  // what the reading may take in all
};

TEST(DigestBehind, EachStreamDigestsItsStretchFromOneReading) {
  const std::string file = pattern(5 * mib + 123, 9);
  const StreamsCase cases[] = {
      {"the whole and three parts",
       {{0, {}}, {0, 2 * mib}, {2 * mib, 4 * mib + 7}, {4 * mib + 7, file.size()}},
       true,
       file.size()},
      {"parts after a prefix, the reading stopped at the last",
       {{mib, 2 * mib}, {2 * mib, 3 * mib + 5}},
       true,
       2 * mib + 5},
      {"without a thread, read at the end", {{0, {}}, {3 * mib, 4 * mib}}, false, file.size()},
  };
  for (const StreamsCase& row : cases) {
    SCOPED_TRACE(row.label);
    testing::WorkDirectory directory;
    testing::HostFileSystem real;
    CountedReads files(real);
    testing::CountingThreads counting;
    NoThreads none;
    LibraryDigests digests;
    ThreadStarter& threads = row.with_threads ? static_cast<ThreadStarter&>(counting) : none;
    testing::write_file("dest", "");
    FileStatus status;
    ASSERT_EQ(files.entry_status("dest", status), 0);
    DigestBehind behind(files, threads, digests);
    ASSERT_TRUE(behind.open("dest", status.identity));
    // The copy writes a mebibyte at a time; each stream is asked for as
    // the copy reaches its start, and ended as it reaches its end.
    std::vector<std::optional<std::size_t>> streams(row.streams.size());
    std::vector<bool> ended(row.streams.size(), false);
    std::string written;
    // As the copy, no write crosses a stream's start or end: a part is
    // copied whole before the next begins.
    const auto next_after = [&](std::uint64_t at) {
      std::uint64_t next = std::min<std::uint64_t>(at + mib, file.size());
      for (const Stretch& stretch : row.streams) {
        if (stretch.start > at) next = std::min(next, stretch.start);
        if (stretch.end && *stretch.end > at) next = std::min(next, *stretch.end);
      }
      return next;
    };
    for (std::uint64_t at = 0;; at = next_after(at)) {
      for (std::size_t i = 0; i < row.streams.size(); ++i) {
        const Stretch& stretch = row.streams[i];
        if (!streams[i] && stretch.start <= at) streams[i] = behind.add_stream(DigestKind::sha256, stretch.start);
        if (streams[i] && !ended[i] && stretch.end && *stretch.end <= at) {
          behind.end_stream(*streams[i], *stretch.end);
          ended[i] = true;
        }
      }
      if (at == file.size()) break;
      const std::uint64_t next = next_after(at);
      written = file.substr(0, next);
      testing::write_file("dest", written);
      behind.written_up_to(next);
    }
    const DigestBehind::Result result = behind.finish();
    ASSERT_EQ(result.failure, 0);
    for (std::size_t i = 0; i < row.streams.size(); ++i) {
      ASSERT_TRUE(streams[i].has_value()) << i;
      const Stretch& stretch = row.streams[i];
      const std::string_view expected =
          std::string_view(file).substr(stretch.start, stretch.end.value_or(file.size()) - stretch.start);
      EXPECT_EQ(result.streams[*streams[i]].bytes, expected.size()) << i;
      EXPECT_EQ(result.streams[*streams[i]].digest, sha256_of(digests, expected)) << i;
    }
    EXPECT_LE(files.read(), row.most_read) << "no byte read twice, none past the last stream";
  }
}

TEST(DigestBehind, AStreamAskedForBeforeAnyReadingMayStartLower) {
  testing::WorkDirectory directory;
  testing::HostFileSystem files;
  testing::CountingThreads threads;
  LibraryDigests digests;
  const std::string file = pattern(3 * mib, 2);
  testing::write_file("dest", file);
  FileStatus status;
  ASSERT_EQ(files.entry_status("dest", status), 0);
  DigestBehind behind(files, threads, digests);
  ASSERT_TRUE(behind.open("dest", status.identity));
  const std::optional<std::size_t> later = behind.add_stream(DigestKind::md5, mib);
  ASSERT_TRUE(later.has_value());
  EXPECT_TRUE(behind.add_stream(DigestKind::md5, 0).has_value()) << "nothing read yet: the reading starts lower";
  behind.written_up_to(file.size());
  const DigestBehind::Result result = behind.finish();
  ASSERT_EQ(result.failure, 0);
  EXPECT_EQ(result.streams[*later].bytes, 2 * mib);
  EXPECT_EQ(result.streams[1].bytes, 3 * mib);
}

}  // namespace
}  // namespace linkweft
