// A disk that takes every write into the page cache and then fails to write
// it back: the real binary must not show DONE! or exit 0 over bytes that
// never reached the medium.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "join/dialogue_texts.h"
#include "support/linkweft_session.h"
#include "support/scratch_mount.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;

TEST(DurableClose, FailedWriteBackEndsWithTheErrorLineNotDone) {
  testing::WorkDirectory directory;
  // The file system's metadata takes some of the backing store already.
  constexpr std::uint64_t backing = std::uint64_t{24} << 20;
  const testing::WriteBackFailingDisk disk("disk", backing);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  constexpr std::size_t source_size = std::size_t{48} << 20;
  testing::write_file("src.bin", testing::pattern(source_size));

  PtySession session(testing::linkweft_on(25, 80));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("disk/joined.bin\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 16));
  session.send("src.bin\r");
  ASSERT_TRUE(testing::wait_for_source_prompt(session, 18, std::chrono::seconds{60}));
  session.send("\r");
  const testing::ExitStatus status = session.wait_exit();
  ASSERT_TRUE(status.code.has_value());
  // The kernel tells the tmpfs running out as either.
  ASSERT_TRUE(*status.code == 61 || *status.code == 72) << *status.code;
  testing::expect_error_line(session, 20, "Error " + std::to_string(*status.code) + "  at pgm-ctr: 249");
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(session.terminal().text(row).find(texts::closing_message), std::string::npos) << row;
  }
  // The report, on a sound disk, was still closed and complete.
  EXPECT_EQ(testing::read_file("report.txt"),
            "NAME OF DESTINATION FILE:disk/joined.bin\r\nFILES APPENDED:\r\n"
            "src.bin " +
                std::to_string(source_size) + " bytes\r\n");
}

}  // namespace
}  // namespace linkweft
