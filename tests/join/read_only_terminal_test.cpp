// Files the real binary may not write: files on a write-protected medium (a
// read-only bind mount) and files marked read-only, as root and as uid
// 65534. Each run ends normally or with its error line, and leaves exact
// bytes in the destination and the report.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/linkweft_session.h"
#include "support/scratch_mount.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

namespace fs = std::filesystem;
using testing::PtySession;
using testing::read_file;
using testing::write_file;

constexpr uid_t nobody = 65534;

std::string report_header(const std::string& destination) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
}

// What is on the medium, made in "medium" and seen read-only at "view".
const std::string medium_source = testing::pattern(300'000, 1);
const std::string medium_destination = "old destination bytes";
const std::string medium_report = "an old report on the medium";
const std::string own_source = testing::pattern(4000, 2);
const std::string locked_bytes = "locked bytes";
const std::string old_report = "an old report";

void make_medium() {
  fs::create_directory("medium");
  write_file("medium/SRC", medium_source);
  write_file("medium/DEST", medium_destination);
  write_file("medium/EMPTY", "");
  write_file("medium/report.txt", medium_report);
}

void make_locked(const std::string& name, const std::string& bytes) {
  write_file(name, bytes);
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

struct ReadOnlyCase {
  const char* name;
  bool on_medium;                 // "view" is the medium, read-only
  std::function<void()> prepare;  // after "src" and the medium are made
  std::string replies;            // the whole dialogue after the destination prompt
  int status;
  int error_row;  // 0: the run ends normally
  std::string error_line;
  std::optional<std::string> report;                       // report.txt here after; none: not there
  std::vector<std::pair<std::string, std::string>> files;  // each file's exact bytes after
  std::vector<std::string> absent;                         // files that must not exist after
  std::string working_directory = "";                      // "" for the work directory
};

void PrintTo(const ReadOnlyCase& row, std::ostream* out) { *out << row.name; }

struct Runner {
  const char* name;
  bool as_nobody;
};

class ReadOnlyFiles : public ::testing::TestWithParam<std::tuple<ReadOnlyCase, Runner>> {};

// Everything in the work directory becomes the user's, as the user's own
// files would be.
void hand_over_to(uid_t user, const fs::path& work) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work)) {
    ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0) << entry.path();
  }
}

TEST_P(ReadOnlyFiles, LeaveExactBytes) {
  const auto& [row, runner] = GetParam();
  testing::WorkDirectory directory;
  if (runner.as_nobody && geteuid() != 0) GTEST_SKIP() << "dropping to uid 65534 needs root";
  make_medium();
  write_file("src", own_source);
  row.prepare();
  std::vector<std::string> command = {LINKWEFT_BINARY};
  if (runner.as_nobody) {
    // The binary is copied where uid 65534 can surely run it.
    fs::copy_file(LINKWEFT_BINARY, "linkweft");
    hand_over_to(nobody, directory.path());
    fs::permissions(directory.path(), fs::perms::all);
    command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", directory.path() + "/linkweft"};
  }
  // Declared after the work directory, so it is unmounted before that goes.
  std::optional<testing::ReadOnlyView> view;
  if (row.on_medium) {
    view.emplace("medium", "view");
    if (!view->mounted()) GTEST_SKIP() << view->why_not();
  }

  testing::PtyOptions options = testing::linkweft_on(25, 80);
  options.command = command;
  if (!row.working_directory.empty()) options.working_directory = directory.path() + "/" + row.working_directory;
  {
    PtySession session(options);
    ASSERT_TRUE(testing::wait_for_destination_prompt(session));
    session.send(row.replies);
    EXPECT_EQ(session.wait_exit().code, row.status) << session.dump();
    if (row.error_row != 0) {
      testing::expect_error_line(session, row.error_row, row.error_line);
    } else {
      for (int screen_row = 1; screen_row <= 25; ++screen_row) {
        EXPECT_NE(session.terminal().text(screen_row).substr(0, 6), "Error ") << session.dump();
      }
    }
  }
  EXPECT_EQ(testing::file_exists("report.txt"), row.report.has_value());
  if (row.report) {
    EXPECT_EQ(read_file("report.txt"), *row.report);
  }
  for (const auto& [path, bytes] : row.files) {
    EXPECT_TRUE(read_file(path) == bytes) << path << " holds " << fs::file_size(path) << " bytes";
  }
  for (const std::string& path : row.absent) EXPECT_FALSE(testing::file_exists(path)) << path;
  EXPECT_TRUE(read_file("medium/SRC") == medium_source);
}

const std::string write_refused = "Error 70  at pgm-ctr: 438";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyFiles,
    ::testing::Combine(::testing::Values(ReadOnlyCase{"SourceOnTheMediumIsCopied",
                                                      true,
                                                      [] {},
                                                      "out\rview/src\r\r\r",
                                                      0,
                                                      0,
                                                      "",
                                                      report_header("out") + "view/src 300000 bytes\r\n",
                                                      {{"out", medium_source}},
                                                      {}},
                                         ReadOnlyCase{"DestinationThereFailsAtItsFirstWrite",
                                                      true,
                                                      [] {},
                                                      "view/dest\rsrc\r",
                                                      70,
                                                      18,
                                                      write_refused,
                                                      report_header("view/dest") + "src",
                                                      {{"medium/DEST", medium_destination}},
                                                      {}},
                                         ReadOnlyCase{"DestinationThereWithoutSourcesEndsNormally",
                                                      true,
                                                      [] {},
                                                      "view/dest\r\r\r",
                                                      0,
                                                      0,
                                                      "",
                                                      report_header("view/dest"),
                                                      {{"medium/DEST", medium_destination}},
                                                      {}},
                                         ReadOnlyCase{"EmptySourceOntoDestinationThereWritesNothing",
                                                      true,
                                                      [] {},
                                                      "view/dest\rview/empty\r\r\r",
                                                      0,
                                                      0,
                                                      "",
                                                      report_header("view/dest") + "view/empty 0 bytes\r\n",
                                                      {{"medium/DEST", medium_destination}},
                                                      {}},
                                         ReadOnlyCase{"MissingDestinationThereCannotBeCreated",
                                                      true,
                                                      [] {},
                                                      "view/new\r",
                                                      70,
                                                      16,
                                                      "Error 70  at pgm-ctr: 136",
                                                      std::nullopt,
                                                      {},
                                                      {"medium/new", "medium/NEW"}},
                                         ReadOnlyCase{"MissingSourceThereCannotBeCreated",
                                                      true,
                                                      [] {},
                                                      "out\rview/new\r",
                                                      70,
                                                      18,
                                                      "Error 70  at pgm-ctr: 311",
                                                      report_header("out") + "view/new",
                                                      {{"out", ""}},
                                                      {"medium/new"}},
                                         ReadOnlyCase{"ReportThereCannotBeEmptied",
                                                      true,
                                                      [] {},
                                                      "../out\r",
                                                      70,
                                                      16,
                                                      "Error 70  at pgm-ctr: 161",
                                                      std::nullopt,
                                                      {{"medium/report.txt", medium_report}, {"out", ""}},
                                                      {},
                                                      "view"},
                                         ReadOnlyCase{"DestinationMarkedReadOnly",
                                                      false,
                                                      [] { make_locked("locked", locked_bytes); },
                                                      "locked\r",
                                                      75,
                                                      16,
                                                      "Error 75  at pgm-ctr: 136",
                                                      std::nullopt,
                                                      {{"locked", locked_bytes}},
                                                      {}},
                                         ReadOnlyCase{"ReportMarkedReadOnlyIsNotCut",
                                                      false,
                                                      [] { make_locked("report.txt", old_report); },
                                                      "out\r",
                                                      75,
                                                      16,
                                                      "Error 75  at pgm-ctr: 161",
                                                      old_report,
                                                      {{"out", ""}},
                                                      {}},
                                         // Read only, as a source needs nothing more.
                                         ReadOnlyCase{"SourceMarkedReadOnlyIsJoined",
                                                      false,
                                                      [] { make_locked("LOCKED", locked_bytes); },
                                                      "out\rlocked\r\r\r",
                                                      0,
                                                      0,
                                                      "",
                                                      report_header("out") + "locked " +
                                                          std::to_string(locked_bytes.size()) + " bytes\r\n",
                                                      {{"out", locked_bytes}, {"LOCKED", locked_bytes}},
                                                      {}}),
                       ::testing::Values(Runner{"AsRoot", false}, Runner{"AsNobody", true})),
    [](const auto& p) { return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name; });

// Files of another user, which uid 65534 may read but not write: the
// kernel's refusal, 75, at the destination's open; a source is joined.
TEST(AnotherUsersFiles, AreJoinedButNeverWrittenByUid65534) {
  if (geteuid() != 0) GTEST_SKIP() << "dropping to uid 65534 needs root";
  struct Case {
    const char* replies;
    int status;
    int error_row;  // 0: no error line
    std::string error_line;
    std::optional<std::string> report;
  };
  const Case cases[] = {
      {"theirs\r", 75, 16, "Error 75  at pgm-ctr: 136", std::nullopt},
      {"out\rtheirs\r\r\r", 0, 0, "", report_header("out") + "theirs 12 bytes\r\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.replies);
    testing::WorkDirectory directory;
    fs::copy_file(LINKWEFT_BINARY, "linkweft");
    fs::permissions(directory.path(), fs::perms::all);
    write_file("THEIRS", "root's bytes");  // 0644, root's
    testing::PtyOptions options = testing::linkweft_on(25, 80);
    options.command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                       directory.path() + "/linkweft"};
    PtySession as_nobody(options);
    ASSERT_TRUE(testing::wait_for_destination_prompt(as_nobody));
    as_nobody.send(row.replies);
    EXPECT_EQ(as_nobody.wait_exit().code, row.status);
    if (row.error_row != 0) testing::expect_error_line(as_nobody, row.error_row, row.error_line);
    EXPECT_EQ(read_file("THEIRS"), "root's bytes");
    if (row.status == 0) {
      EXPECT_EQ(read_file("out"), "root's bytes");
    }
    EXPECT_EQ(testing::file_exists("report.txt"), row.report.has_value());
    if (row.report) {
      EXPECT_EQ(read_file("report.txt"), *row.report);
    }
  }
}

}  // namespace
}  // namespace linkweft
