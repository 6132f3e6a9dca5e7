// Keys from a redirected standard input, a pipe or a file.

#include "host/windows/stream_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/pending_break.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using Keys = std::vector<Keystroke>;

// A pipe whose writing end has written `bytes` and is closed.
HANDLE pipe_holding(const std::string& bytes) {
  HANDLE reading = nullptr, writing = nullptr;
  if (CreatePipe(&reading, &writing, nullptr, 1 << 16) == 0) return INVALID_HANDLE_VALUE;
  DWORD written = 0;
  WriteFile(writing, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(writing);
  return reading;
}

// A file holding `bytes`, open for reading.
HANDLE file_holding(const std::string& bytes) {
  testing::write_file("KEYS", bytes);
  return CreateFileA("KEYS", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The keys until the source gives none.
Keys keys_until_nothing(StreamKeySource& keys) {
  Keys taken;
  while (const auto key = keys.wait_key()) taken.push_back(*key);
  return taken;
}

class StreamKeys : public ::testing::TestWithParam<bool> {
 protected:
  ~StreamKeys() override {
    clear_pending_break();
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
  }
  HANDLE holding(const std::string& bytes) {
    input = GetParam() ? pipe_holding(bytes) : file_holding(bytes);
    return input;
  }

  testing::WorkDirectory directory;
  HANDLE input = INVALID_HANDLE_VALUE;
};

// The pending break's cause once taken.
BreakCause cause_taken() {
  try {
    take_break();
  } catch (const BreakTaken& taken) {
    return taken.cause;
  }
  return BreakCause::interrupt;
}

TEST_P(StreamKeys, DecodesAsTheTerminalHostAndRunsOut) {
  StreamKeySource keys(holding("ab\x7f\x1b[D\r\x1b\n"));
  EXPECT_EQ(keys_until_nothing(keys),
            (Keys{{'a', 0}, {'b', 0}, backspace_key, left_arrow_key, enter_key, escape_key, enter_key}));
  EXPECT_TRUE(break_pending());
  EXPECT_EQ(cause_taken(), BreakCause::keys_ran_out);
  EXPECT_EQ(keys.wait_key(), std::nullopt) << "ended for good";
  EXPECT_TRUE(break_pending());
}

// Any character in UTF-8; a last line without its line end is a reply.
TEST_P(StreamKeys, ALastLineWithoutItsLineEndIsAReply) {
  StreamKeySource keys(holding("\xce\xb1\r\n\xf0\x9f\x98\x80.bin"));
  EXPECT_EQ(keys_until_nothing(keys),
            (Keys{{U'\u03B1', 0}, enter_key, {U'\U0001F600', 0}, {'.', 0}, {'b', 0}, {'i', 0}, {'n', 0}, enter_key}));
  EXPECT_EQ(cause_taken(), BreakCause::keys_ran_out);
}

TEST_P(StreamKeys, CtrlCIsTheBreakAndTheKeysAfterItWait) {
  StreamKeySource keys(holding("x\x03y"));
  EXPECT_EQ(keys_until_nothing(keys), (Keys{{'x', 0}}));
  EXPECT_EQ(cause_taken(), BreakCause::interrupt);
  EXPECT_EQ(keys.wait_key(), (Keystroke{'y', 0}));
}

TEST_P(StreamKeys, TypedAheadIsDiscarded) {
  StreamKeySource keys(holding("first\rtyped ahead"));
  EXPECT_EQ(keys.wait_key(), (Keystroke{'f', 0}));
  keys.discard_typeahead();
  EXPECT_EQ(keys_until_nothing(keys), Keys{});
  EXPECT_EQ(cause_taken(), BreakCause::keys_ran_out);
}

// A pipe whose writer is still there but silent: the wake event ends the
// wait, as the console's control handler does for a break.
TEST(StreamKeysOnAPipe, TheWakeEventEndsAWaitForBytes) {
  HANDLE reading = nullptr, writing = nullptr;
  ASSERT_NE(CreatePipe(&reading, &writing, nullptr, 1 << 16), 0);
  const HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  StreamKeySource keys(reading, wake);
  SetEvent(wake);
  EXPECT_EQ(keys.wait_key(), std::nullopt);
  EXPECT_FALSE(break_pending()) << "a wake alone is no break";
  DWORD written = 0;
  WriteFile(writing, "k", 1, &written, nullptr);
  EXPECT_EQ(keys.wait_key(), (Keystroke{'k', 0}));
  CloseHandle(wake);
  CloseHandle(writing);
  CloseHandle(reading);
}

INSTANTIATE_TEST_SUITE_P(Inputs, StreamKeys, ::testing::Bool(),
                         [](const auto& p) { return std::string(p.param ? "Pipe" : "File"); });

}  // namespace
}  // namespace linkweft
