// Faults met by the real binary: a full disk, reads, writes and closes that
// fail in the middle of a run, descriptors running out, missing directories,
// files it may not write, and a hang-up while a copy is under way. Each ends
// with its error line and status, exactly the bytes written before it in the
// files, and the terminal as it was found.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/fault_injection.h"
#include "support/linkweft_session.h"
#include "support/plain_run.h"
#include "support/process_usage.h"
#include "support/scratch_mount.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::PtySession;
using testing::read_file;
using testing::write_file;

std::string report_header(const std::string& destination) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
}

// The error line leaves the cursor after its closing blank.
void expect_error_and_clean_terminal(PtySession& session, int row, const std::string& error_line) {
  testing::expect_error_line(session, row, error_line);
  testing::expect_clean_terminal(session, row, static_cast<int>(error_line.size()) + 2);
}

// Whether `kept` is the start of `source`; says so without printing megabytes.
::testing::AssertionResult is_prefix_of(const std::string& kept, const std::string& source) {
  if (kept.size() <= source.size() && source.compare(0, kept.size(), kept) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << kept.size() << " bytes kept are not the source's first ones";
}

const std::size_t source_size = 3 << 20;
// Not on a transfer's boundary, so a transfer is cut short at the fault.
const std::uint64_t fault_offset = (std::uint64_t{3} << 19) + 7;
const std::string whole_report_line = "big " + std::to_string(source_size) + " bytes\r\n";

TEST(FaultOnTerminal, FullTmpfsMidCopyKeepsEveryByteThatFitted) {
  testing::WorkDirectory directory;
  testing::ScratchMount disk("disk", 4 << 20);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const std::string source = testing::pattern(6 << 20);
  write_file("BIG", source);
  {
    PtySession session(testing::linkweft_on(25, 80));
    ASSERT_TRUE(testing::wait_for_destination_prompt(session));
    session.send("disk/out\rbig\r");
    EXPECT_EQ(session.wait_exit().code, 61);
    expect_error_and_clean_terminal(session, 18, "Error 61  at pgm-ctr: 438");
  }
  const std::string kept = read_file("disk/out");
  RecordProperty("bytes_kept", std::to_string(kept.size()));
  EXPECT_FALSE(kept.empty());
  EXPECT_TRUE(is_prefix_of(kept, source));
  EXPECT_EQ(disk.free_bytes(), 0U) << "the destination took all the room there was";
  EXPECT_EQ(read_file("report.txt"), report_header("disk/out") + "big");
}

// A fault planned on one file of the dialogue "out", then `replies`.
struct MidRunFault {
  const char* name;
  testing::FaultPlan plan;
  std::string replies;
  int status;
  int error_row;
  std::string error_line;
  std::uint64_t bytes_kept;  // the source's first ones, in the destination
  std::string report_after_header;
  std::string words;  // on standard error
};

void PrintTo(const MidRunFault& fault, std::ostream* out) { *out << fault.name; }

class FaultMidRun : public ::testing::TestWithParam<MidRunFault> {};

TEST_P(FaultMidRun, KeepsWhatWasWrittenBeforeIt) {
  testing::WorkDirectory directory;
  const MidRunFault& fault = GetParam();
  const std::string source = testing::pattern(source_size);
  write_file("BIG", source);
  testing::PtyOptions options = testing::with_faults(testing::linkweft_on(25, 80), fault.plan);
  options.stderr_path = "stderr.txt";
  PtySession session(options);
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("out\r" + fault.replies);
  EXPECT_EQ(session.wait_exit().code, fault.status);
  expect_error_and_clean_terminal(session, fault.error_row, fault.error_line);
  EXPECT_EQ(read_file("stderr.txt"), fault.words);
  EXPECT_TRUE(read_file("out") == source.substr(0, fault.bytes_kept))
      << std::filesystem::file_size("out") << " bytes in the destination";
  EXPECT_EQ(read_file("report.txt"), report_header("out") + fault.report_after_header);
}

const testing::FaultPlan source_read_fails{
    .file = "BIG", .call = "read", .after_bytes = fault_offset, .errno_value = EIO};
const testing::FaultPlan source_read_fails_read_ahead{
    .file = "BIG", .call = "read", .after_bytes = fault_offset, .errno_value = EIO, .copy_refused = true};
const testing::FaultPlan destination_full{
    .file = "out", .call = "write", .after_bytes = fault_offset, .errno_value = ENOSPC};
const testing::FaultPlan source_close_fails{.file = "BIG", .call = "close", .errno_value = EIO};
const testing::FaultPlan destination_close_fails{.file = "out", .call = "close", .errno_value = EIO};

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultMidRun,
    ::testing::Values(
        MidRunFault{"SourceReadFails", source_read_fails, "big\r", 72, 18, "Error 72  at pgm-ctr: 419", fault_offset,
                    "big", "linkweft: big: cannot read: Input/output error (error 72)\n"},
        MidRunFault{"SourceReadAheadFails", source_read_fails_read_ahead, "big\r", 72, 18, "Error 72  at pgm-ctr: 419",
                    fault_offset, "big", "linkweft: big: cannot read: Input/output error (error 72)\n"},
        MidRunFault{"DestinationWriteFindsNoRoom", destination_full, "big\r", 61, 18, "Error 61  at pgm-ctr: 438",
                    fault_offset, "big", "linkweft: out: cannot write: No space left on device (error 61)\n"},
        MidRunFault{"SourceCloseFails", source_close_fails, "big\r", 72, 18, "Error 72  at pgm-ctr: 385", source_size,
                    whole_report_line, "linkweft: big: cannot close: Input/output error (error 72)\n"},
        MidRunFault{"DestinationCloseFailsAtTheEnd", destination_close_fails, "big\r\r", 72, 20,
                    "Error 72  at pgm-ctr: 249", source_size, whole_report_line,
                    "linkweft: out: cannot be saved to its disk: Input/output error "
                    "(error 72)\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// An open that fails: what runs the binary, the dialogue typed, and what
// the files hold after.
struct OpenFailure {
  const char* name;
  std::vector<std::string> runner;  // the binary's path follows
  std::string replies;
  int status;
  int error_row;
  std::string error_line;
  std::optional<std::string> report;       // none: not created
  std::optional<std::string> destination;  // the name it has on disk, when created
  std::string words;                       // on standard error
};

const std::string limit_descriptors = "/usr/bin/prlimit";
// Besides standard input, output and error the program holds the terminal
// its keys are typed at and the two ends of its wake-up pipe: descriptors 0
// to 5.
const std::string no_descriptor_for_destination = "--nofile=6";
const std::string no_descriptor_for_report = "--nofile=7";
const std::string no_descriptor_for_source = "--nofile=8";
const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
const std::string read_only_bytes = "kept as it was";

// Lets uid 65534 run a copy of the binary at `binary` and write in the work
// directory, where root owns "RO", which nobody else may write, and
// "SECRET", which nobody else may even read.
void open_to_nobody(const std::string& work_directory, const std::string& binary) {
  namespace fs = std::filesystem;
  fs::copy_file(LINKWEFT_BINARY, binary);
  fs::permissions(work_directory, fs::perms::all);
  write_file("RO", read_only_bytes);
  fs::permissions("RO", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  write_file("SECRET", read_only_bytes);
  fs::permissions("SECRET", fs::perms::owner_read | fs::perms::owner_write);
}

void PrintTo(const OpenFailure& failure, std::ostream* out) { *out << failure.name; }

class OpenFails : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFails, EndsLeavingTheFileAlone) {
  testing::WorkDirectory directory;
  const OpenFailure& failure = GetParam();
  const bool drops_privileges = failure.runner == as_nobody;
  const bool limits_descriptors = !failure.runner.empty() && failure.runner.front() == limit_descriptors;
  if (limits_descriptors && testing::sanitised_build) GTEST_SKIP() << "the sanitizer runtime needs descriptors too";
  std::string binary = LINKWEFT_BINARY;
  if (drops_privileges) {
    if (geteuid() != 0) GTEST_SKIP() << "dropping to uid 65534 needs root";
    binary = directory.path() + "/linkweft";
    open_to_nobody(directory.path(), binary);
  }
  testing::PtyOptions options = testing::linkweft_on(25, 80);
  options.command = failure.runner;
  options.command.push_back(binary);
  options.stderr_path = directory.path() + "/stderr.txt";
  PtySession session(options);
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send(failure.replies);
  EXPECT_EQ(session.wait_exit().code, failure.status);
  EXPECT_EQ(read_file("stderr.txt"), failure.words);
  expect_error_and_clean_terminal(session, failure.error_row, failure.error_line);
  EXPECT_EQ(testing::file_exists("report.txt"), failure.report.has_value());
  if (failure.report) {
    EXPECT_EQ(read_file("report.txt"), *failure.report);
  }
  EXPECT_EQ(testing::file_exists("out"), failure.destination == "out");
  if (failure.destination) {
    EXPECT_EQ(read_file(*failure.destination), "");
  }
  if (drops_privileges) {
    EXPECT_EQ(read_file("RO"), read_only_bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFails,
    ::testing::Values(OpenFailure{"NoDescriptorForTheDestination",
                                  {limit_descriptors, no_descriptor_for_destination},
                                  "out\r",
                                  67,
                                  16,
                                  "Error 67  at pgm-ctr: 136",
                                  std::nullopt,
                                  std::nullopt,
                                  "linkweft: out: cannot open: Too many open files (error 67)\n"},
                      OpenFailure{"NoDescriptorForTheReport",
                                  {limit_descriptors, no_descriptor_for_report},
                                  "out\r",
                                  67,
                                  16,
                                  "Error 67  at pgm-ctr: 161",
                                  std::nullopt,
                                  "out",
                                  "linkweft: report.txt: cannot open: Too many open files (error 67)\n"},
                      OpenFailure{"NoDescriptorForASource",
                                  {limit_descriptors, no_descriptor_for_source},
                                  "out\rsrc\r",
                                  67,
                                  18,
                                  "Error 67  at pgm-ctr: 311",
                                  report_header("out") + "src",
                                  "out",
                                  "linkweft: src: cannot open: Too many open files (error 67)\n"},
                      OpenFailure{"DestinationInAMissingDirectory",
                                  {},
                                  "no/such/out\r",
                                  76,
                                  16,
                                  "Error 76  at pgm-ctr: 136",
                                  std::nullopt,
                                  std::nullopt,
                                  "linkweft: no/such/out: cannot open: No such file or directory (error 76)\n"},
                      OpenFailure{"SourceInAMissingDirectory",
                                  {},
                                  "out\rno/such/src\r",
                                  76,
                                  18,
                                  "Error 76  at pgm-ctr: 311",
                                  report_header("out") + "no/such/src",
                                  "out",
                                  "linkweft: no/such/src: cannot open: No such file or directory (error 76)\n"},
                      // A directory is refused in the same words whichever file it was to be.
                      OpenFailure{"DirectoryAsDestination",
                                  {},
                                  "/\r",
                                  75,
                                  16,
                                  "Error 75  at pgm-ctr: 136",
                                  std::nullopt,
                                  std::nullopt,
                                  "linkweft: /: cannot open: Is a directory (error 75)\n"},
                      OpenFailure{"DirectoryAsSource",
                                  {},
                                  "out\r/\r",
                                  75,
                                  18,
                                  "Error 75  at pgm-ctr: 311",
                                  report_header("out") + "/",
                                  "out",
                                  "linkweft: /: cannot open: Is a directory (error 75)\n"},
                      OpenFailure{"PatternFittingNothing",
                                  {},
                                  "out\rzz*\r",
                                  53,
                                  18,
                                  "Error 53  at pgm-ctr: 311",
                                  report_header("out") + "zz*",
                                  "out",
                                  "linkweft: zz*: no file fits the pattern (error 53)\n"},
                      OpenFailure{"ReadOnlyDestination", as_nobody, "ro\r", 75, 16, "Error 75  at pgm-ctr: 136",
                                  std::nullopt, std::nullopt,
                                  "linkweft: ro: cannot open: Permission denied (error 75)\n"},
                      OpenFailure{"UnreadableSource", as_nobody, "out\rsecret\r", 75, 18, "Error 75  at pgm-ctr: 311",
                                  report_header("out") + "secret", "out",
                                  "linkweft: secret: cannot open: Permission denied (error 75)\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// fault_preload holds the copy at its first read a megabyte in, until
// SIGUSR1; the terminal hangs up meanwhile. The copy then completes and its
// report line is written before the next prompt takes the break. Nothing is
// typed ahead: keys the program took in before the hang-up are replies, and
// the SIGHUP the stand-in shell passes on may come after them.
TEST(FaultOnTerminal, HangUpMidCopyLetsTheCopyFinishThenEndsAsAHangUp) {
  testing::WorkDirectory directory;
  const std::string source = testing::pattern(source_size);
  write_file("BIG", source);
  testing::PauseFifo pause(directory.path() + "/held");
  const testing::FaultPlan plan{.file = "BIG", .after_bytes = 1 << 20, .pause_fifo = pause.path()};
  PtySession session(testing::with_faults(testing::linkweft_on(25, 80), plan));
  ASSERT_TRUE(testing::wait_for_destination_prompt(session));
  session.send("out\rbig\r");
  ASSERT_TRUE(pause.wait_held(session));
  const std::uintmax_t copied_when_held = std::filesystem::file_size("out");
  EXPECT_GE(copied_when_held, 1U << 20);
  EXPECT_LT(copied_when_held, source_size);
  session.close_master();
  session.signal(SIGUSR1);
  EXPECT_EQ(session.wait_exit(), testing::killed_by(SIGHUP)) << "a hang-up before DONE!";
  EXPECT_TRUE(read_file("out") == source);
  EXPECT_EQ(read_file("report.txt"), report_header("out") + whole_report_line);
}

// fault_preload holds each wait for the destination's bytes to reach the
// disk until SIGUSR1, as a busy disk would; a stop comes during the first.
// The run ends as soon as that wait returns, before any other, by the
// signal: a further wait would be held for good. The destination's proof
// does not match, and the stop wins over what its check would say.
TEST(FaultOnTerminal, AStopDuringTheClosingFlushEndsTheRunWithoutWaitingForTheRest) {
  for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(stop);
    testing::WorkDirectory directory;
    const std::string source = testing::pattern(source_size);
    write_file("big", source);
    write_file("out.sha256", std::string(64, '0') + "  out\n");
    testing::PauseFifo pause(directory.path() + "/held");
    const testing::FaultPlan plan{.file = "out", .pause_fifo = pause.path(), .pauses = 100, .pause_at_sync = true};
    PtySession session(testing::with_faults(testing::linkweft_on(25, 80), plan));
    ASSERT_TRUE(testing::wait_for_destination_prompt(session));
    session.send("out\rbig\r\r");
    ASSERT_TRUE(pause.wait_held(session));
    session.signal(stop);
    session.signal(SIGUSR1);
    EXPECT_EQ(session.wait_exit(), testing::killed_by(stop)) << "the stop, not the check's 72";
    EXPECT_TRUE(read_file("out") == source);
    EXPECT_EQ(read_file("report.txt"), report_header("out") + whole_report_line);
  }
}

// A join stopped by SIGTERM mid-copy, then resumed with --resume alone from
// a script: the record's replies are replayed, and the destination is
// the whole source.
TEST(FaultOnTerminal, AJoinStoppedMidCopyIsResumedWhole) {
  testing::WorkDirectory directory;
  const std::string source = testing::pattern(std::size_t{24} << 20);  // many transfers
  write_file("big", source);
  write_file("small", "tail");
  {
    testing::PauseFifo pause(directory.path() + "/held");
    const testing::FaultPlan plan{.file = "big", .after_bytes = 1 << 20, .pause_fifo = pause.path()};
    PtySession session(testing::with_faults(testing::linkweft_on(25, 80), plan));
    ASSERT_TRUE(testing::wait_for_destination_prompt(session));
    session.send("out\rsmall\rbig\r");
    ASSERT_TRUE(pause.wait_held(session));
    session.signal(SIGTERM);
    session.signal(SIGUSR1);
    ASSERT_EQ(session.wait_exit(), testing::killed_by(SIGTERM));
  }
  ASSERT_EQ(read_file("report.txt"), report_header("out") + "small 4 bytes\r\nbig");
  testing::PlainRunOptions resumed;
  resumed.arguments = {"--resume"};
  resumed.input = "\n\n";
  const testing::PlainRun run = testing::run_plainly(resumed);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_TRUE(read_file("out") == "tail" + source);
  EXPECT_EQ(read_file("report.txt"),
            report_header("out") + "small 4 bytes\r\nbig " + std::to_string(source.size()) + " bytes\r\n");
}

}  // namespace
}  // namespace linkweft
