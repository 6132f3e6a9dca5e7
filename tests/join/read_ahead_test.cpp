// Reading a stretch of the source ahead of the copy: the pieces come in
// order and whole whichever thread reads them, a failure comes only after
// every piece before it, and a stretch started anew has nothing of the last.

#include "join/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/channels.h"
#include "frame/fatal_error.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/program_run.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::FileCall;
using testing::pattern;
using testing::write_file;

constexpr std::uint64_t mib = 1 << 20;
constexpr std::uint64_t ring = ReadAhead::pieces * ReadAhead::piece_size;

// Notes the thread of every read and cuts each to `most_per_read` bytes.
class NotedReads : public testing::FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  CallResult read_at(int descriptor, std::span<char> buffer, std::uint64_t offset) override {
    {
      const std::lock_guard guard(noting_);
      threads_.push_back(std::this_thread::get_id());
    }
    const CallResult result =
        FaultFileSystem::read_at(descriptor, buffer.first(std::min(buffer.size(), most_per_read)), offset);
    if (result < 0) {
      const std::lock_guard guard(noting_);
      failed_on_ = std::this_thread::get_id();
    }
    return result;
  }
  // A system keeps a failure's words for the thread that made the call.
  Reason failure_reason(CallResult) const override {
    const std::lock_guard guard(noting_);
    return failed_on_ == std::this_thread::get_id() ? Reason::input_output : Reason::other;
  }
  // Whether every read so far was made on another thread than this one.
  bool read_elsewhere() {
    const std::lock_guard guard(noting_);
    return std::none_of(threads_.begin(), threads_.end(),
                        [](std::thread::id reader) { return reader == std::this_thread::get_id(); });
  }
  std::size_t most_per_read = ReadAhead::piece_size;

 private:
  mutable std::mutex noting_;
  std::vector<std::thread::id> threads_;
  std::thread::id failed_on_;
};

class ReadAheadTest : public ::testing::Test {
 protected:
  void open_source(const std::string& bytes) {
    write_file("S", bytes);
    channels.open_channel("s", 'B', 6, 128);
  }
  // Every piece of the stretch [from, end), joined, up to a piece that
  // ends it; that piece's result in `last`, why in `reason`.
  std::string read_stretch(std::uint64_t from, std::uint64_t end, CallResult& last) {
    reads.start(channels.positioned_reads(6), from, end);
    std::string joined;
    while (reads.next_offset() < reads.end()) {
      const ReadAhead::Piece piece = reads.next();
      last = piece.result;
      reason = piece.reason;
      if (piece.result <= 0) break;
      EXPECT_EQ(piece.bytes.size(), static_cast<std::size_t>(piece.result));
      EXPECT_LE(piece.bytes.size(), ReadAhead::piece_size);
      joined.append(piece.bytes.data(), piece.bytes.size());
    }
    return joined;
  }

  Reason reason = Reason::none;
  testing::WorkDirectory directory;
  testing::HostFileSystem real_files;
  NotedReads files{real_files};
  Channels channels{files};
  testing::CountingThreads threads;
  ReadAhead reads{threads};
};

TEST_F(ReadAheadTest, StretchComesWholeAndInOrder) {
  struct Case {
    const char* label;
    std::uint64_t from;
    std::uint64_t end;
    std::size_t most_per_read;
    bool read_elsewhere;
  };
  const std::uint64_t length = 3 * ring + 5;
  const Case cases[] = {
      {"longer than the ring, from the start", 0, length, ReadAhead::piece_size, true},
      {"from an odd offset to short of the end", 7, length - 1000, ReadAhead::piece_size, true},
      {"reads cut short by the system", 3, 2 * ring, 100'000, true},
      {"as long as the ring: read in turn", 11, 11 + ring, ReadAhead::piece_size, false},
      {"a few bytes", length - 4, length, ReadAhead::piece_size, false},
  };
  const std::string source = pattern(length, 4);
  open_source(source);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    files.most_per_read = row.most_per_read;
    CallResult last = 0;
    const std::string joined = read_stretch(row.from, row.end, last);
    EXPECT_GT(last, 0);
    EXPECT_TRUE(joined == source.substr(row.from, row.end - row.from)) << joined.size() << " bytes";
    EXPECT_EQ(reads.next_offset(), row.end);
    EXPECT_EQ(files.read_elsewhere(), row.read_elsewhere);
    reads.stop();
  }
  EXPECT_EQ(threads.started, 1) << "one thread, asked of the host, for every stretch read elsewhere";
}

TEST_F(ReadAheadTest, FailedReadComesAfterEveryPieceBeforeIt) {
  const std::string source = pattern(4 * ring, 5);
  open_source(source);
  // The sixth read fails: the ring is full long before the copy takes it.
  files.fail_call(FileCall::read, error::media_error, 6);
  CallResult last = 0;
  const std::string joined = read_stretch(0, source.size(), last);
  EXPECT_EQ(last, failure_of(error::media_error));
  EXPECT_EQ(reason, Reason::input_output) << "the reader thread's reason for it";
  EXPECT_TRUE(joined == source.substr(0, 5 * ReadAhead::piece_size)) << joined.size() << " bytes";
  EXPECT_EQ(reads.next_offset(), reads.end()) << "nothing after the failure";
  reads.stop();
  EXPECT_EQ(files.calls_made(FileCall::read), 6) << "no read after the failed one";
}

TEST_F(ReadAheadTest, SourceEndingEarlyEndsTheStretch) {
  const std::string source = pattern(2 * ring + 3, 6);
  open_source(source);
  CallResult last = -1;
  const std::string joined = read_stretch(1, source.size() + 10 * mib, last);
  EXPECT_EQ(last, 0);
  EXPECT_TRUE(joined == source.substr(1));
  reads.stop();
  const auto pieces_of_data = static_cast<int>((source.size() - 1 + ReadAhead::piece_size - 1) / ReadAhead::piece_size);
  EXPECT_EQ(files.calls_made(FileCall::read), pieces_of_data + 1) << "one read finds the end, none reads past it";
}

TEST_F(ReadAheadTest, NewStretchHasNothingOfTheLast) {
  const std::string source = pattern(6 * ring, 7);
  open_source(source);
  reads.start(channels.positioned_reads(6), 0, source.size());
  ASSERT_GT(reads.next().result, 0);
  ASSERT_GT(reads.next().result, 0);
  // Let the reader fill the ring with the old stretch: all but the piece
  // still held.
  while (files.calls_made(FileCall::read) < static_cast<int>(ReadAhead::pieces) + 1) std::this_thread::yield();
  const std::uint64_t from = 3 * ring + 1;
  CallResult last = 0;
  const std::string joined = read_stretch(from, source.size(), last);
  EXPECT_TRUE(joined == source.substr(from)) << joined.size() << " bytes";
}

}  // namespace
}  // namespace linkweft
