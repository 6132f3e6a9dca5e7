#include "files/channels.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "frame/fatal_error.h"
#include "host/linux/linux_file_system.h"
#include "support/fault_file_system.h"
#include "support/scratch_mount.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::FileCall;
using testing::read_file;
using testing::WorkDirectory;
using testing::write_file;

constexpr std::uint64_t gibibyte = std::uint64_t{1} << 30;

// The names in the working directory, in byte order.
std::vector<std::string> entries_here() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned permission_bits(const fs::path& path) {
  return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all);
}

std::ptrdiff_t open_descriptor_count() {
  return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// The descriptor of this process open on `path`, or -1.
int descriptor_open_on(const fs::path& path) {
  const fs::path wanted = fs::absolute(path);
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == wanted) return std::stoi(entry.path().filename());
  }
  return -1;
}

// The error number `action` raised, 0 when it raised none.
int error_from(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& failure) {
    return failure.error_number;
  }
  return 0;
}

// Runs `action` in a child process, which is killed after ten seconds so a
// call that blocks fails the test instead of hanging it. Returns the child's
// exit status, or 1000 plus the signal that ended it.
int exit_status_in_child(const std::function<int()>& action) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    try {
      _exit(action());
    } catch (...) {
      _exit(255);  // never back into the test runner from the child
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Lowers the file-size limit for its lifetime, with SIGXFSZ ignored so that
// passing the limit fails the write instead of killing the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_limit_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved_action_);
    rlimit lowered = saved_limit_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_limit_);
    sigaction(SIGXFSZ, &saved_action_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_limit_{};
  struct sigaction saved_action_ {};
};

class OpenFileLimit {
 public:
  explicit OpenFileLimit(rlim_t descriptors) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = descriptors;
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  OpenFileLimit(const OpenFileLimit&) = delete;
  OpenFileLimit& operator=(const OpenFileLimit&) = delete;

 private:
  rlimit saved_{};
};

class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  ~Umask() { ::umask(saved_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t saved_;
};

class ChannelsTest : public ::testing::Test {
 protected:
  // Opens `name` on channel `number`, failing the test on any error.
  void open(std::string_view name, char mode, int number) {
    ASSERT_EQ(error_from([&] { channels.open_channel(name, mode, number, 128); }), 0) << name;
  }

  WorkDirectory directory;
  LinuxFileSystem disk;
  FaultFileSystem files{disk};
  Channels channels{files};
};

struct Operation {
  const char* name;
  std::function<void(Channels&, int)> run;
};

// Every operation that needs a binary channel, on channel `number`.
const std::vector<Operation>& binary_operations() {
  static const std::vector<Operation> operations = {
      {"channel_at_end", [](Channels& c, int n) { c.channel_at_end(n); }},
      {"seek_channel", [](Channels& c, int n) { c.seek_channel(n, 0); }},
      {"read_channel_bytes", [](Channels& c, int n) { c.read_channel_bytes(n, 1); }},
      {"write_channel_bytes", [](Channels& c, int n) { c.write_channel_bytes(n, "x"); }},
      {"channel_position", [](Channels& c, int n) { c.channel_position(n); }},
      {"channel_length", [](Channels& c, int n) { c.channel_length(n); }},
      {"set_channel_position", [](Channels& c, int n) { c.set_channel_position(n, 0); }},
      {"take_read", [](Channels& c, int n) { c.take_read(n, 0); }},
      {"write_channel_from", [](Channels& c, int n) { c.write_channel_from(n, std::string_view("x")); }},
      {"next_data_offset", [](Channels& c, int n) { c.next_data_offset(n); }},
      {"next_hole_offset", [](Channels& c, int n) { c.next_hole_offset(n); }},
      {"skip_to", [](Channels& c, int n) { c.skip_to(n, 10); }},
      {"file_end", [](Channels& c, int n) { c.file_end(n); }},
      {"may_have_holes", [](Channels& c, int n) { c.may_have_holes(n); }},
  };
  return operations;
}

// Every operation that needs an output channel.
const std::vector<Operation>& output_operations() {
  static const std::vector<Operation> operations = {
      {"print_channel_text", [](Channels& c, int n) { c.print_channel_text(n, "x"); }},
      {"print_channel_number", [](Channels& c, int n) { c.print_channel_number(n, 1); }},
      {"end_channel_line", [](Channels& c, int n) { c.end_channel_line(n); }},
  };
  return operations;
}

// ---- Operations on channels that are not open, or not in their mode ----

TEST_F(ChannelsTest, EveryOperationOnAChannelNotOpenRaises54) {
  open("open.bin", 'B', 5);
  std::vector<Operation> operations = binary_operations();
  operations.insert(operations.end(), output_operations().begin(), output_operations().end());
  operations.push_back({"same_file, first closed", [](Channels& c, int n) { c.same_file(n, 5); }});
  operations.push_back({"same_file, second closed", [](Channels& c, int n) { c.same_file(5, n); }});
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    EXPECT_EQ(error_from([&] { operation.run(channels, 6); }), 54);
  }
  EXPECT_EQ(files.calls_made(FileCall::write) + files.calls_made(FileCall::read), 0);
}

TEST_F(ChannelsTest, OperationsInTheWrongModeRaise54AndTouchNothing) {
  write_file("binary.bin", "binary");
  open("binary.bin", 'B', 5);
  open("report.txt", 'O', 8);
  for (const Operation& operation : binary_operations()) {
    SCOPED_TRACE(operation.name);
    EXPECT_EQ(error_from([&] { operation.run(channels, 8); }), 54);
  }
  for (const Operation& operation : output_operations()) {
    SCOPED_TRACE(operation.name);
    EXPECT_EQ(error_from([&] { operation.run(channels, 5); }), 54);
  }
  EXPECT_EQ(files.calls_made(FileCall::write) + files.calls_made(FileCall::read), 0);
  EXPECT_EQ(read_file("binary.bin"), "binary");
  EXPECT_EQ(read_file("report.txt"), "");
}

TEST_F(ChannelsTest, OpeningANumberAlreadyOpenRaises55AndKeepsTheFirst) {
  open("first.bin", 'B', 5);
  for (const char* name : {"second.bin", "first.bin", "NULL:", "KYBD:"}) {
    for (const char mode : {'B', 'O'}) {
      SCOPED_TRACE(std::string(name) + " " + mode);
      EXPECT_EQ(error_from([&] { channels.open_channel(name, mode, 5, 128); }), 55);
    }
  }
  EXPECT_EQ(files.calls_made(FileCall::open), 1);
  channels.write_channel_bytes(5, "kept");
  EXPECT_EQ(read_file("first.bin"), "kept");
  EXPECT_EQ(entries_here(), std::vector<std::string>{"first.bin"});
}

TEST_F(ChannelsTest, EmptyNameRaises64AndLeavesTheNumberFree) {
  for (const char mode : {'B', 'O'}) {
    EXPECT_EQ(error_from([&] { channels.open_channel("", mode, 5, 128); }), 64);
    EXPECT_EQ(error_from([&] { channels.close_channel(5); }), 0);
  }
  EXPECT_EQ(files.calls_made(FileCall::open), 0);
  open("after.bin", 'B', 5);
}

TEST_F(ChannelsTest, EmptyNameIsCheckedBeforeTheNumber) {
  open("first.bin", 'B', 5);
  EXPECT_EQ(error_from([&] { channels.open_channel("", 'B', 5, 128); }), 64);
}

TEST_F(ChannelsTest, ModeLetterOtherThanBOrORaises5) {
  for (const char mode : {'b', 'o', 'I', 'A', 'R', '\0'}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(error_from([&] { channels.open_channel("data.bin", mode, 5, 128); }), 5);
  }
  EXPECT_TRUE(entries_here().empty());
}

// ---- Failures the system reports, through the fault seam ----

struct FaultCase {
  const char* name;
  char mode;  // of channel 5, open on "data.bin" before the fault is set
  FileCall call;
  int refusal;
  std::function<void(Channels&)> action;
  int error_number;
};

void open_other(Channels& c) { c.open_channel("other.bin", 'B', 6, 128); }
void open_other_for_output(Channels& c) { c.open_channel("other.txt", 'O', 6, 128); }

TEST(ChannelFaults, EachRefusalRaisesItsNumber) {
  const std::vector<FaultCase> cases = {
      {"open: access denied", 'B', FileCall::open, error::access_denied, open_other, 75},
      {"open: permission", 'B', FileCall::open, error::access_denied, open_other_for_output, 75},
      {"open: read-only file system", 'B', FileCall::open, error::write_protected, open_other, 70},
      {"open: too many files", 'B', FileCall::open, error::too_many_files, open_other, 67},
      {"open: too many in the system", 'O', FileCall::open, error::too_many_files, open_other_for_output, 67},
      {"open: missing path", 'B', FileCall::open, error::path_not_found, open_other, 76},
      {"open: bad name", 'B', FileCall::open, error::bad_file_name, open_other, 64},
      {"open: name too long", 'B', FileCall::open, error::bad_file_name, open_other, 64},
      {"open: no such device", 'B', FileCall::open, error::device_failure, open_other, 57},
      {"open: no medium", 'B', FileCall::open, error::drive_not_ready, open_other, 71},
      {"open: no memory", 'B', FileCall::open, error::out_of_memory, open_other, 7},
      {"open: disk full on create", 'O', FileCall::open, error::disk_full, open_other_for_output, 61},
      {"open: anything else", 'B', FileCall::open, error::other_failure, open_other, 51},
      {"open: examining the file", 'B', FileCall::status, error::media_error, open_other, 72},
      {"read bytes", 'B', FileCall::read, error::media_error, [](Channels& c) { c.read_channel_bytes(5, 1); }, 72},
      {"positioned read", 'B', FileCall::read, error::media_error,
       [](Channels& c) {
         std::array<char, 8> buffer{};
         c.take_read(5, c.positioned_reads(5).read_at(buffer, c.channel_position(5)));
       },
       72},
      {"write bytes", 'B', FileCall::write, error::write_protected, [](Channels& c) { c.write_channel_bytes(5, "x"); },
       70},
      {"write from", 'B', FileCall::write, error::media_error,
       [](Channels& c) { c.write_channel_from(5, std::string_view("x")); }, 72},
      {"write bytes: disk full", 'B', FileCall::write, error::disk_full,
       [](Channels& c) { c.write_channel_bytes(5, "x"); }, 61},
      {"write bytes: quota", 'B', FileCall::write, error::disk_full, [](Channels& c) { c.write_channel_bytes(5, "x"); },
       61},
      {"write bytes: file too big", 'B', FileCall::write, error::disk_full,
       [](Channels& c) { c.write_channel_bytes(5, "x"); }, 61},
      {"print text", 'O', FileCall::write, error::media_error, [](Channels& c) { c.print_channel_text(5, "x"); }, 72},
      {"print number", 'O', FileCall::write, error::disk_full, [](Channels& c) { c.print_channel_number(5, 12); }, 61},
      {"end line", 'O', FileCall::write, error::disk_full, [](Channels& c) { c.end_channel_line(5); }, 61},
      {"close", 'B', FileCall::close, error::media_error, [](Channels& c) { c.close_channel(5); }, 72},
      {"close: unknown", 'O', FileCall::close, error::other_failure, [](Channels& c) { c.close_channel(5); }, 51},
  };
  for (const FaultCase& row : cases) {
    SCOPED_TRACE(row.name);
    const WorkDirectory directory;
    write_file("data.bin", "0123456789");
    const std::ptrdiff_t descriptors_before = open_descriptor_count();
    LinuxFileSystem disk;
    FaultFileSystem files(disk);
    {
      Channels channels(files);
      channels.open_channel("data.bin", row.mode, 5, 128);
      files.fail_call(row.call, row.refusal);
      EXPECT_EQ(error_from([&] { row.action(channels); }), row.error_number);
      // A failed open leaves its number free; no other channel is touched.
      EXPECT_EQ(error_from([&] { channels.open_channel("free.bin", 'B', 6, 128); }), 0);
      if (row.mode == 'B' && row.call != FileCall::close) {
        EXPECT_EQ(channels.channel_length(5), 10U);
      }
    }
    EXPECT_EQ(open_descriptor_count(), descriptors_before);
  }
}

TEST(ChannelFaults, CreateFailingAfterTheNameIsResolvedCreatesNothing) {
  const WorkDirectory directory;
  LinuxFileSystem disk;
  FaultFileSystem files(disk);
  Channels channels(files);
  files.fail_call(FileCall::open, error::write_protected);
  EXPECT_EQ(error_from([&] { channels.open_channel("new.bin", 'B', 5, 128); }), 70);
  EXPECT_TRUE(entries_here().empty());
}

TEST(ChannelFaults, DeviceLengthComesFromItsEnd) {
  if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero here";
  LinuxFileSystem disk;
  struct Case {
    const char* name;
    int refusal;  // of the length query; 0 for none
    int error_number;
  };
  const Case cases[] = {
      {"positioned device", 0, 0},
      {"device that cannot be positioned has no length", error::access_denied, 75},
      {"failure asking for the length", error::media_error, 72},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FaultFileSystem files(disk);
    Channels channels(files);
    if (row.refusal != 0) files.fail_call(FileCall::end_offset, row.refusal);
    EXPECT_EQ(error_from([&] { channels.open_channel("/dev/zero", 'B', 5, 128); }), row.error_number);
    EXPECT_EQ(files.calls_made(FileCall::end_offset), 1);
    // A refused device is closed again at once.
    EXPECT_EQ(files.calls_made(FileCall::close), row.error_number == 0 ? 0 : 1);
  }
}

// ---- Short writes and full disks ----

TEST_F(ChannelsTest, ShortWriteIsContinuedUntilAllIsWritten) {
  open("data.bin", 'B', 5);
  files.shorten_write(2);
  channels.write_channel_bytes(5, "abcdef");
  EXPECT_EQ(files.calls_made(FileCall::write), 2);
  EXPECT_EQ(read_file("data.bin"), "abcdef");
  EXPECT_EQ(channels.channel_position(5), 6U);
  EXPECT_EQ(channels.channel_length(5), 6U);
}

struct ShortWriteCase {
  const char* name;
  char mode;
  std::function<void(Channels&)> write;
  int refusal;  // error number of the continuation; 0 when it takes nothing
  int error_number;
};

TEST(ChannelShortWrites, RefusedContinuationRaisesAndKeepsWhatWasWritten) {
  const auto write_bytes = [](Channels& c) { c.write_channel_bytes(5, "abcdef"); };
  const auto write_from = [](Channels& c) { c.write_channel_from(5, std::string_view("abcdef")); };
  const auto print_text = [](Channels& c) { c.print_channel_text(5, "abcdef"); };
  const auto print_number = [](Channels& c) { c.print_channel_number(5, 12345); };  // " 12345 "
  const auto end_line = [](Channels& c) { c.end_channel_line(5); };
  const std::vector<ShortWriteCase> cases = {
      {"bytes, disk full", 'B', write_bytes, error::disk_full, 61},
      {"bytes, quota", 'B', write_bytes, error::disk_full, 61},
      {"bytes, file too big", 'B', write_bytes, error::disk_full, 61},
      {"bytes, write takes nothing", 'B', write_bytes, 0, 61},
      {"bytes, media error", 'B', write_bytes, error::media_error, 72},
      {"from a buffer, disk full", 'B', write_from, error::disk_full, 61},
      {"text, disk full", 'O', print_text, error::disk_full, 61},
      {"text, write takes nothing", 'O', print_text, 0, 61},
      {"number, disk full", 'O', print_number, error::disk_full, 61},
      {"line end, disk full", 'O', end_line, error::disk_full, 61},
  };
  for (const ShortWriteCase& row : cases) {
    SCOPED_TRACE(row.name);
    const WorkDirectory directory;
    LinuxFileSystem disk;
    FaultFileSystem files(disk);
    Channels channels(files);
    channels.open_channel("data.bin", row.mode, 5, 128);
    files.shorten_write(1);
    if (row.refusal == 0) {
      files.shorten_write(0, 2);
    } else {
      files.fail_call(FileCall::write, row.refusal, 2);
    }
    EXPECT_EQ(error_from([&] { row.write(channels); }), row.error_number);
    EXPECT_EQ(files.calls_made(FileCall::write), 2);
    EXPECT_EQ(fs::file_size("data.bin"), 1U);
    if (row.mode == 'B') {
      EXPECT_EQ(channels.channel_position(5), 1U);
    }
  }
}

TEST_F(ChannelsTest, FileSizeLimitStopsWritesWith61AndKeepsWhatFits) {
  write_file("old.bin", "abc");
  open("dest.bin", 'B', 5);
  open("report.txt", 'O', 8);
  open("old.bin", 'B', 6);
  channels.seek_channel(6, 3);
  const std::string bytes(1500, 'x');
  int write_error = 0;
  int text_error = 0;
  int skip_error = 0;
  {
    const FileSizeLimit limit(1000);
    write_error = error_from([&] { channels.write_channel_bytes(5, bytes); });
    text_error = error_from([&] { channels.print_channel_text(8, bytes); });
    skip_error = error_from([&] {
      channels.skip_to(6, 20000);
      channels.settle_length(6);
    });
  }
  EXPECT_EQ(write_error, 61);
  EXPECT_EQ(read_file("dest.bin"), std::string(1000, 'x'));
  EXPECT_EQ(channels.channel_length(5), 1000U);
  EXPECT_EQ(text_error, 61);
  EXPECT_EQ(fs::file_size("report.txt"), 1000U);
  // Extending past the limit is refused, so zeros are written up to it.
  EXPECT_EQ(skip_error, 61);
  EXPECT_EQ(read_file("old.bin"), "abc" + std::string(997, '\0'));
}

// ---- Names ----

TEST_F(ChannelsTest, NameInAnyCaseOpensTheFileThatExists) {
  write_file("part1.dat", "first part");
  for (const char* typed : {"part1.dat", "PART1.DAT", "Part1.Dat"}) {
    SCOPED_TRACE(typed);
    open(typed, 'B', 6);
    EXPECT_EQ(channels.read_channel_bytes(6, 100), "first part");
    channels.close_channel(6);
  }
  EXPECT_EQ(entries_here(), std::vector<std::string>{"part1.dat"});
}

TEST_F(ChannelsTest, NameThatMatchesNothingIsCreatedAsTyped) {
  for (const char mode : {'B', 'O'}) {
    SCOPED_TRACE(mode);
    const std::string name = std::string("New-") + mode + ".dat";
    open(name, mode, 5);
    channels.close_channel(5);
  }
  EXPECT_EQ(entries_here(), (std::vector<std::string>{"New-B.dat", "New-O.dat"}));
}

TEST_F(ChannelsTest, ExactSpellingWinsAmongTwins) {
  for (const char* twin : {"DATA", "Data", "data"}) write_file(twin, std::string("I am ") + twin);
  for (const char* typed : {"data", "DATA", "Data"}) {
    SCOPED_TRACE(typed);
    open(typed, 'B', 6);
    EXPECT_EQ(channels.read_channel_bytes(6, 100), std::string("I am ") + typed);
    channels.close_channel(6);
  }
  open("dATA", 'B', 6);
  EXPECT_EQ(channels.read_channel_bytes(6, 100), "I am DATA") << "capitals when none is exact";
}

TEST(ChannelNames, ReportReplacesAnExistingReportOfAnyCase) {
  for (const char* existing : {"report.txt", "REPORT.TXT", "Report.Txt"}) {
    SCOPED_TRACE(existing);
    const WorkDirectory directory;
    write_file(existing, "an old report that is longer");
    LinuxFileSystem disk;
    Channels channels(disk);
    channels.open_channel("report.txt", 'O', 8, 128);
    EXPECT_EQ(fs::file_size(existing), 0U);
    channels.print_channel_text(8, "new");
    EXPECT_EQ(read_file(existing), "new");
    EXPECT_EQ(entries_here(), std::vector<std::string>{existing});
  }
}

TEST_F(ChannelsTest, MissingDirectoryRaises76AndCreatesNothing) {
  for (const char mode : {'B', 'O'}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(error_from([&] { channels.open_channel("nodir/file.dat", mode, 6, 128); }), 76);
    EXPECT_EQ(error_from([&] { channels.open_channel("free.dat", 'B', 6, 128); }), 0);
    channels.close_channel(6);
  }
  EXPECT_EQ(entries_here(), std::vector<std::string>{"free.dat"});
}

TEST_F(ChannelsTest, LongNameIsCutTo255Bytes) {
  open(std::string(255, 'a') + "-beyond", 'B', 5);
  EXPECT_EQ(entries_here(), std::vector<std::string>{std::string(255, 'a')});
}

// Names are UTF-8 and reach the disk byte for byte; only a to z fold when
// a name is found in another case.
TEST_F(ChannelsTest, NamesReachTheDiskAsTyped) {
  write_file("caf\u00E9.txt", "cafe");
  write_file("\u00C9T\u00C9.TXT", "capital accents");
  open("caf\u00E9.txt", 'B', 6);
  EXPECT_EQ(channels.read_channel_bytes(6, 100), "cafe");
  channels.close_channel(6);
  for (const char* name : {"price\u20AC.txt", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC.txt",
                           "\u65E5\u672C\u8A9E.txt", "\U0001F600.bin", "e\u0301.txt"}) {
    open(name, 'O', 8);
    channels.close_channel(8);
    EXPECT_TRUE(fs::exists(name)) << name;
  }
  // Small e acute is not capital E acute.
  open("\u00E9t\u00E9.txt", 'B', 5);
  channels.write_channel_from(5, std::string_view("new"));
  channels.close_channel(5);
  EXPECT_EQ(read_file("\u00C9T\u00C9.TXT"), "capital accents");
  EXPECT_EQ(entries_here().size(), 8U);
}

// A name is cut after its 255th character, never inside one; a component
// whose UTF-8 passes the file system's 255 bytes is a bad name.
TEST_F(ChannelsTest, NamesAreCutIn255CharactersAndTooLongOnesAreBadNames) {
  const std::string folder(127, 'A');
  fs::create_directory(folder);
  std::string accents;
  for (int i = 0; i < 127; ++i) accents += "\u00E9";
  open(std::string(127, 'a') + "/" + accents + "\u00E9", 'B', 5);
  channels.close_channel(5);
  EXPECT_TRUE(fs::exists(folder + "/" + accents)) << "cut to 127 + 1 + 127 characters";
  std::string long_name;
  for (int i = 0; i < 128; ++i) long_name += "\u00E9";
  EXPECT_EQ(error_from([&] { channels.open_channel(long_name, 'O', 8, 128); }), error::bad_file_name);
  EXPECT_EQ(entries_here().size(), 1U) << "nothing but the folder";
}

// ---- Devices ----

TEST_F(ChannelsTest, NullDeviceTakesEverythingAndHoldsNothing) {
  for (const char* name : {"NULL:", "null:", "NULL:anything after"}) {
    SCOPED_TRACE(name);
    open(name, 'B', 5);
    EXPECT_EQ(channels.channel_at_end(5), -1);
    channels.write_channel_bytes(5, "discarded");
    channels.write_channel_from(5, std::string_view("discarded"));
    channels.seek_channel(5, 100);
    EXPECT_EQ(channels.read_channel_bytes(5, 10), "");
    std::array<char, 4> buffer{};
    EXPECT_EQ(channels.take_read(5, channels.positioned_reads(5).read_at(buffer, 0)), 0U);
    channels.skip_to(5, 50);
    EXPECT_EQ(channels.channel_at_end(5), -1);
    EXPECT_EQ(channels.channel_position(5), 0U);
    EXPECT_EQ(channels.channel_length(5), 0U);
    EXPECT_EQ(channels.next_data_offset(5), 0U);
    open(name, 'O', 8);
    channels.print_channel_text(8, "text");
    channels.print_channel_number(8, 42);
    channels.end_channel_line(8);
    EXPECT_FALSE(channels.same_file(5, 8));
    channels.close_channel(5);
    channels.close_channel(8);
  }
  EXPECT_EQ(files.calls_made(FileCall::open), 0);
  EXPECT_EQ(files.calls_made(FileCall::write), 0);
  EXPECT_EQ(files.calls_made(FileCall::close), 0);
  EXPECT_TRUE(entries_here().empty());
}

TEST_F(ChannelsTest, OtherDeviceNamesRaise68AndTouchNothing) {
  for (const char* name : {"KYBD:", "SCRN:", "LPT1:", "LPT2:", "LPT3:", "COM1:", "COM2:", "com1:9600,n,8,1"}) {
    for (const char mode : {'B', 'O'}) {
      SCOPED_TRACE(std::string(name) + " " + mode);
      EXPECT_EQ(error_from([&] { channels.open_channel(name, mode, 5, 128); }), 68);
      EXPECT_EQ(error_from([&] { channels.channel_length(5); }), 54);
    }
  }
  EXPECT_EQ(files.calls_made(FileCall::open), 0);
  EXPECT_TRUE(entries_here().empty());
}

// ---- Opening in each mode ----

TEST_F(ChannelsTest, BinaryModeNeverShortensAnExistingFile) {
  write_file("dest.bin", "hello world");
  open("dest.bin", 'B', 5);
  EXPECT_EQ(channels.channel_length(5), 11U);
  EXPECT_EQ(channels.channel_position(5), 0U);
  EXPECT_EQ(read_file("dest.bin"), "hello world");
  channels.write_channel_bytes(5, "HE");
  channels.close_channel(5);
  EXPECT_EQ(read_file("dest.bin"), "HEllo world");
}

TEST_F(ChannelsTest, OutputModeEmptiesAnExistingFile) {
  write_file("report.txt", std::string(100, 'r'));
  open("report.txt", 'O', 8);
  EXPECT_EQ(fs::file_size("report.txt"), 0U);
  channels.print_channel_text(8, "NEW");
  EXPECT_EQ(read_file("report.txt"), "NEW");
}

TEST(ChannelCreation, MissingFileIsCreatedInOneCallWithTheUmask) {
  struct Case {
    mode_t umask;
    unsigned permissions;
  };
  const Case cases[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
  for (const Case& row : cases) {
    for (const char mode : {'B', 'O'}) {
      SCOPED_TRACE(std::to_string(row.permissions) + " " + mode);
      const WorkDirectory directory;
      LinuxFileSystem disk;
      FaultFileSystem files(disk);
      Channels channels(files);
      {
        const Umask mask(row.umask);
        channels.open_channel("new.bin", mode, 5, 128);
      }
      EXPECT_EQ(files.calls_made(FileCall::open), 1);
      EXPECT_EQ(permission_bits("new.bin"), row.permissions);
      EXPECT_EQ(fs::file_size("new.bin"), 0U);
    }
  }
}

TEST_F(ChannelsTest, DescriptorsAreCloseOnExec) {
  open("data.bin", 'B', 5);
  open("report.txt", 'O', 8);
  for (const char* name : {"data.bin", "report.txt"}) {
    SCOPED_TRACE(name);
    const int descriptor = descriptor_open_on(name);
    ASSERT_GE(descriptor, 0);
    EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0);
  }
}

// ---- Transfers ----

TEST_F(ChannelsTest, TextOutputWritesEachPieceInOneCall) {
  open("report.txt", 'O', 8);
  channels.print_channel_text(8, "NAME:");
  channels.print_channel_text(8, "");
  EXPECT_EQ(files.calls_made(FileCall::write), 1);
  channels.print_channel_number(8, 42);
  channels.end_channel_line(8);
  EXPECT_EQ(files.calls_made(FileCall::write), 3);
  EXPECT_EQ(read_file("report.txt"), "NAME: 42 \r\n");
}

TEST_F(ChannelsTest, TextOutputChecksTheChannelBeforeTheNumber) {
  open("data.bin", 'B', 5);
  EXPECT_EQ(error_from([&] { channels.print_channel_number(5, std::numeric_limits<long double>::quiet_NaN()); }), 54);
}

TEST_F(ChannelsTest, ReadGivesWhatIsThereInOneCall) {
  write_file("data.bin", "0123456789");
  open("data.bin", 'B', 6);
  EXPECT_EQ(channels.read_channel_bytes(6, 4), "0123");
  EXPECT_EQ(channels.channel_position(6), 4U);
  EXPECT_EQ(channels.read_channel_bytes(6, 10), "456789");
  EXPECT_EQ(channels.read_channel_bytes(6, 10), "");
  EXPECT_EQ(channels.read_channel_bytes(6, 0), "");
  EXPECT_EQ(files.calls_made(FileCall::read), 4);
  EXPECT_EQ(channels.channel_position(6), 10U);
  EXPECT_EQ(error_from([&] { channels.read_channel_bytes(6, -1); }), 5);
}

TEST_F(ChannelsTest, WriteMovesPositionAndRaisesLengthInOneCall) {
  write_file("data.bin", "0123456789");
  open("data.bin", 'B', 5);
  channels.seek_channel(5, 8);
  channels.write_channel_bytes(5, "abcd");
  EXPECT_EQ(files.calls_made(FileCall::write), 1);
  EXPECT_EQ(channels.channel_position(5), 12U);
  EXPECT_EQ(channels.channel_length(5), 12U);
  channels.seek_channel(5, 1);
  channels.write_channel_bytes(5, "X");
  EXPECT_EQ(channels.channel_length(5), 12U);
  EXPECT_EQ(read_file("data.bin"), "0X234567abcd");
}

TEST_F(ChannelsTest, EndOfFileTestFollowsThePosition) {
  write_file("empty.bin", "");
  open("empty.bin", 'B', 6);
  EXPECT_EQ(channels.channel_at_end(6), -1);
  channels.close_channel(6);
  write_file("three.bin", "abc");
  open("three.bin", 'B', 6);
  std::string copied;
  while (channels.channel_at_end(6) == 0) copied += channels.read_channel_bytes(6, 1);
  EXPECT_EQ(copied, "abc");
  channels.seek_channel(6, 2);
  EXPECT_EQ(channels.channel_at_end(6), 0);
  channels.seek_channel(6, 3);
  EXPECT_EQ(channels.channel_at_end(6), -1);
  // The disk is not asked: a file grown behind the channel's back is not seen.
  write_file("three.bin", "abcdef");
  EXPECT_EQ(channels.channel_at_end(6), -1);
}

TEST_F(ChannelsTest, SeekPastTheEndIsAcceptedAndReadsNothing) {
  write_file("data.bin", "abc");
  open("data.bin", 'B', 6);
  channels.seek_channel(6, 1000);
  EXPECT_EQ(channels.channel_at_end(6), -1);
  EXPECT_EQ(channels.read_channel_bytes(6, 1), "");
  EXPECT_EQ(channels.channel_length(6), 3U);
  EXPECT_EQ(fs::file_size("data.bin"), 3U);
}

TEST_F(ChannelsTest, SeekRoundsToTheNearestTiesToEven) {
  open("data.bin", 'B', 5);
  struct Case {
    long double position;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {0.0L, 0},
      {1.4L, 1},
      {1.5L, 2},
      {2.5L, 2},
      {3.5L, 4},
      {2.6L, 3},
      {-0.4L, 0},
      {-0.5L, 0},
      {4.5L * static_cast<long double>(gibibyte), 9 * gibibyte / 2},
      {9223372036854775807.0L, std::numeric_limits<std::int64_t>::max()},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(static_cast<double>(row.position));
    channels.seek_channel(5, row.position);
    EXPECT_EQ(channels.channel_position(5), row.offset);
  }
}

TEST_F(ChannelsTest, SeekToAPositionNoOffsetCanHoldRaises6) {
  open("data.bin", 'B', 5);
  channels.seek_channel(5, 7);
  const long double cases[] = {
      -1.0L,
      -0.6L,
      std::numeric_limits<long double>::quiet_NaN(),
      std::numeric_limits<long double>::infinity(),
      -std::numeric_limits<long double>::infinity(),
      9223372036854775808.0L,  // 2^63
      1e30L,
  };
  for (const long double position : cases) {
    SCOPED_TRACE(static_cast<double>(position));
    EXPECT_EQ(error_from([&] { channels.seek_channel(5, position); }), 6);
    EXPECT_EQ(channels.channel_position(5), 7U);
  }
}

// Offsets past 2^53, where a double has no odd numbers, stay exact.
TEST_F(ChannelsTest, SettingThePositionKeepsEveryOffsetExact) {
  open("data.bin", 'B', 5);
  constexpr std::uint64_t two_to_53 = std::uint64_t{1} << 53;
  for (const std::uint64_t position : {std::uint64_t{0}, std::uint64_t{1}, 5 * gibibyte + 3, two_to_53 + 1,
                                       two_to_53 * 3 + 7, (std::uint64_t{1} << 63) - 1}) {
    SCOPED_TRACE(position);
    channels.set_channel_position(5, position);
    EXPECT_EQ(channels.channel_position(5), position);
    EXPECT_EQ(channels.channel_length(5), 0U) << "the length does not follow";
  }
}

TEST_F(ChannelsTest, SettingThePositionPastWhatAnOffsetCanHoldRaises6) {
  open("data.bin", 'B', 5);
  channels.set_channel_position(5, 7);
  for (const std::uint64_t position : {std::uint64_t{1} << 63, std::numeric_limits<std::uint64_t>::max()}) {
    SCOPED_TRACE(position);
    EXPECT_EQ(error_from([&] { channels.set_channel_position(5, position); }), 6);
    EXPECT_EQ(channels.channel_position(5), 7U);
  }
}

// ---- Closing ----

TEST_F(ChannelsTest, ClosingANumberNotOpenDoesNothing) {
  EXPECT_EQ(error_from([&] { channels.close_channel(7); }), 0);
  open("data.bin", 'B', 7);
  channels.close_channel(7);
  EXPECT_EQ(error_from([&] { channels.close_channel(7); }), 0);
  EXPECT_EQ(files.calls_made(FileCall::close), 1);
}

TEST_F(ChannelsTest, FailedCloseRaisesAndTheChannelIsGone) {
  open("data.bin", 'B', 5);
  const std::ptrdiff_t descriptors_open = open_descriptor_count();
  files.fail_call(FileCall::close, error::media_error);
  EXPECT_EQ(error_from([&] { channels.close_channel(5); }), 72);
  EXPECT_EQ(error_from([&] { channels.channel_at_end(5); }), 54);
  EXPECT_EQ(open_descriptor_count(), descriptors_open - 1);
  open("data.bin", 'B', 5);
}

// Notes the file each closed descriptor was open on, in order.
class CloseRecorder : public FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  CallResult close(int descriptor) override {
    closed.push_back(fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor)).filename());
    return FaultFileSystem::close(descriptor);
  }
  std::vector<std::string> closed;
};

TEST(ChannelCloseAll, ClosesInOpeningOrderAndReturnsTheFirstRefusal) {
  const WorkDirectory directory;
  const std::ptrdiff_t descriptors_before = open_descriptor_count();
  LinuxFileSystem disk;
  CloseRecorder files(disk);
  Channels channels(files);
  channels.open_channel("c.txt", 'O', 8, 128);
  channels.open_channel("a.bin", 'B', 5, 128);
  channels.open_channel("NULL:", 'B', 3, 128);
  channels.open_channel("b.bin", 'B', 6, 128);
  files.fail_call(FileCall::close, error::media_error, 1);
  files.fail_call(FileCall::flush, error::disk_full, 2);
  std::optional<CloseFailure> refused;
  EXPECT_EQ(error_from([&] { refused = channels.close_all_channels(); }), 0);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->channel, 8);
  EXPECT_EQ(refused->error_number, 72);
  EXPECT_EQ(files.closed, (std::vector<std::string>{"c.txt", "a.bin", "b.bin"}));
  EXPECT_EQ(files.calls_made(FileCall::flush), 3) << "each file it made, the null device never";
  EXPECT_EQ(open_descriptor_count(), descriptors_before);
  for (const int number : {8, 5, 3, 6}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(error_from([&] { channels.open_channel("again.bin", 'B', number, 128); }), 0);
  }
}

// ---- Flushing at the close ----

TEST(ChannelFlush, AChannelThatChangedItsFileFlushesItOnceAtItsClose) {
  const std::string piece = "xyz";
  const Operation cases[] = {
      {"existing file read only", [](Channels& c, int n) { c.read_channel_bytes(n, 2); }},
      {"existing file written", [&](Channels& c, int n) { c.write_channel_bytes(n, piece); }},
      {"existing file extended",
       [](Channels& c, int n) {
         c.skip_to(n, 100);
         c.settle_length(n);
       }},
      {"existing file copied onto",
       [](Channels& c, int n) {
         c.open_channel("other.bin", 'B', 6, 128);
         c.copy_between_channels(6, n, 3);
       }},
      {"missing file created", [](Channels& c, int n) { c.open_channel("new.bin", 'B', n + 1, 128); }},
      {"existing file cut by output mode", [](Channels& c, int n) { c.open_channel("other.bin", 'O', n + 1, 128); }},
      {"null device written", [](Channels& c, int n) { c.open_channel("NULL:", 'B', n + 1, 128); }},
  };
  const int flushes[] = {0, 1, 1, 1, 1, 1, 0};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const WorkDirectory directory;
    write_file("old.bin", "abc");
    write_file("other.bin", "def");
    LinuxFileSystem disk;
    FaultFileSystem files(disk);
    Channels channels(files);
    channels.open_channel("old.bin", 'B', 5, 128);
    cases[i].run(channels, 5);
    EXPECT_EQ(files.calls_made(FileCall::flush), 0) << "nothing before the close";
    channels.close_all_channels();
    EXPECT_EQ(files.calls_made(FileCall::flush), flushes[i]);
  }
}

TEST_F(ChannelsTest, FailedFlushRaisesItsNumberAndTheFileIsClosedAnyway) {
  struct Case {
    const char* what;
    int flush_refusal;
    int close_refusal;  // 0: the close succeeds
    int raised;
  };
  const Case cases[] = {
      {"medium failed", error::media_error, 0, 72},
      {"medium full", error::disk_full, 0, 61},
      {"the flush's refusal before the close's", error::disk_full, error::media_error, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open("data.bin", 'B', 5);
    channels.write_channel_bytes(5, "abc");
    const std::ptrdiff_t descriptors_open = open_descriptor_count();
    files.fail_call(FileCall::flush, c.flush_refusal);
    if (c.close_refusal != 0) files.fail_call(FileCall::close, c.close_refusal);
    EXPECT_EQ(error_from([&] { channels.close_channel(5); }), c.raised);
    EXPECT_EQ(open_descriptor_count(), descriptors_open - 1);
    EXPECT_EQ(error_from([&] { channels.channel_at_end(5); }), 54);
  }
  EXPECT_EQ(read_file("data.bin"), "abc") << "what was written stays";
}

// Notes every range set on its way to the medium.
class WriteBackRecorder : public FaultFileSystem {
 public:
  using FaultFileSystem::FaultFileSystem;
  CallResult start_write_back(int descriptor, std::uint64_t offset, std::uint64_t count) override {
    ranges.push_back({offset, count});
    return FaultFileSystem::start_write_back(descriptor, offset, count);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
};

TEST(ChannelWriteBack, WrittenBytesAreSetOnTheirWayEveryStep) {
  constexpr std::uint64_t step = Channels::write_back_step;
  const WorkDirectory directory;
  LinuxFileSystem disk;
  WriteBackRecorder files(disk);
  Channels channels(files);
  channels.open_channel("big.bin", 'B', 5, 128);
  channels.open_channel("report.txt", 'O', 8, 128);
  const std::string piece(step / 4 + 1, 'x');
  for (int i = 0; i < 9; ++i) {
    channels.write_channel_bytes(5, piece);
    channels.print_channel_text(8, "a line");
  }
  using Range = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(files.ranges, (std::vector<Range>{{0, 4 * piece.size()}, {4 * piece.size(), 4 * piece.size()}}))
      << "none for the small report";
  // Bytes written again over earlier ones count once: the piece still
  // waiting and a step from the start are one range.
  files.ranges.clear();
  channels.seek_channel(5, 0);
  const std::string whole(step, 'y');
  channels.write_channel_from(5, whole);
  EXPECT_EQ(files.ranges, (std::vector<Range>{{0, 9 * piece.size()}}));
  // A kernel copy onto the channel counts as its writes do.
  files.ranges.clear();
  write_file("source.bin", std::string(step, 'z'));
  channels.open_channel("source.bin", 'B', 6, 128);
  std::uint64_t moved = 0;
  while (const auto more = channels.copy_between_channels(6, 5, step - moved)) {
    if (*more == 0) break;
    moved += *more;
  }
  EXPECT_EQ(moved, step);
  EXPECT_EQ(files.ranges, (std::vector<Range>{{step, step}}));
}

TEST_F(ChannelsTest, FailedWriteBackRaisesAtTheWriteThatSetItGoing) {
  open("big.bin", 'B', 5);
  files.fail_call(FileCall::start_write_back, error::media_error);
  EXPECT_EQ(error_from([&] { channels.write_channel_from(5, std::string(Channels::write_back_step, 'x')); }), 72);
  EXPECT_EQ(channels.channel_position(5), Channels::write_back_step) << "the bytes were written";
}

// The bytes written are waited for a stretch at a time, a stop able to come
// between; a sparse file's far-apart bytes in few stretches; a refusal
// raises its number.
TEST_F(ChannelsTest, WriteOutWaitsForWhatWasWrittenAStretchAtATime) {
  struct Case {
    const char* label;
    std::uint64_t far;  // where a second write lands; 0: none
    std::uint64_t least_stretches;
    std::uint64_t most_stretches;
  };
  const Case cases[] = {
      {"1000 bytes in stretches of 64", 0, 16, 16},
      {"and 3 bytes a terabyte on", std::uint64_t{1} << 40, 2, Channels::most_write_out_stretches},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    open("out.bin", 'B', 5);
    channels.write_channel_from(5, std::string(1000, 'x'));
    if (row.far > 0) {
      channels.set_channel_position(5, row.far);
      channels.write_channel_from(5, std::string("end"));
    }
    std::uint64_t stretches = 0;
    channels.write_out_channel(5, 64, [&] { ++stretches; });
    EXPECT_GE(stretches, row.least_stretches);
    EXPECT_LE(stretches, row.most_stretches);
    channels.close_channel(5);
    fs::remove("out.bin");
  }
  open("out.bin", 'B', 5);
  channels.write_channel_from(5, std::string(100, 'x'));
  files.fail_call(FileCall::write_out, error::media_error);
  EXPECT_EQ(error_from([&] { channels.write_out_channel(5, 64, [] {}); }), 72);
}

// ---- Files that cannot be channels ----

TEST(ChannelKinds, FifoDirectoryAndSocketRaise75WithoutBlocking) {
  const WorkDirectory directory;
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  fs::create_directory("folder");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, "socket", sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  for (const char* name : {"pipe", "folder", "socket"}) {
    for (const char mode : {'B', 'O'}) {
      SCOPED_TRACE(std::string(name) + " " + mode);
      // No process holds the FIFO's other end: a blocking open would wait.
      EXPECT_EQ(exit_status_in_child([&] {
                  LinuxFileSystem disk;
                  Channels channels(disk);
                  return error_from([&] { channels.open_channel(name, mode, 5, 128); });
                }),
                75);
    }
  }
  close(listener);
}

// ---- Limits of the real system ----

TEST_F(ChannelsTest, TooManyOpenFilesRaises67) {
  int refusal = 0;
  int opened = 0;
  {
    const OpenFileLimit limit(static_cast<rlim_t>(open_descriptor_count() + 4));
    while (refusal == 0 && opened < 100) {
      refusal = error_from([&] { channels.open_channel("file" + std::to_string(opened), 'B', opened, 128); });
      if (refusal == 0) ++opened;
    }
  }
  EXPECT_EQ(refusal, 67);
  EXPECT_GT(opened, 0);
  EXPECT_LT(opened, 100);
  channels.close_all_channels();
}

TEST(ChannelPermissions, ReadOnlyFileRaises75ForAnOrdinaryUser) {
  const WorkDirectory directory;
  write_file("locked.dat", "keep me");
  fs::permissions("locked.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(directory.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  write_file("free.dat", "");
  fs::permissions("free.dat", fs::perms::all);
  constexpr int could_not_drop = 200;
  constexpr int refused_a_free_file = 201;
  for (const char mode : {'B', 'O'}) {
    SCOPED_TRACE(mode);
    const int status = exit_status_in_child([&] {
      // Root is never refused, so the child gives up root first.
      constexpr uid_t nobody = 65534;
      if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                             setresuid(nobody, nobody, nobody) != 0)) {
        return could_not_drop;
      }
      LinuxFileSystem disk;
      Channels channels(disk);
      // The same user can open a file that is not read-only, so the refusal
      // below is the read-only file's own.
      if (error_from([&] { channels.open_channel("free.dat", mode, 5, 128); }) != 0) return refused_a_free_file;
      return error_from([&] { channels.open_channel("locked.dat", mode, 6, 128); });
    });
    if (status == could_not_drop) GTEST_SKIP() << "cannot leave root here";
    EXPECT_EQ(status, 75);
  }
  EXPECT_EQ(read_file("locked.dat"), "keep me");
}

TEST(ChannelReadOnlyMedium, ReadsAsUsualAndRefusesEveryWriteWith70) {
  const WorkDirectory directory;
  fs::create_directory("media");
  write_file("media/data.bin", "0123456789");
  const testing::ReadOnlyView view("media", "view");
  if (!view.mounted()) GTEST_SKIP() << view.why_not();
  write_file("source.bin", "abc");
  LinuxFileSystem disk;
  FaultFileSystem files(disk);
  Channels channels(files);
  channels.open_channel("view/DATA.BIN", 'B', 5, 128);
  channels.open_channel("source.bin", 'B', 6, 128);
  EXPECT_EQ(channels.read_channel_bytes(5, 4), "0123");
  channels.seek_channel(5, 10);
  const std::vector<Operation> writes = {
      {"write_channel_bytes", [](Channels& c, int n) { c.write_channel_bytes(n, "x"); }},
      {"write_channel_from", [](Channels& c, int n) { c.write_channel_from(n, std::string_view("x")); }},
      {"skip_to past the end", [](Channels& c, int n) { c.skip_to(n, 100); }},
  };
  for (const Operation& write : writes) {
    SCOPED_TRACE(write.name);
    EXPECT_EQ(error_from([&] { write.run(channels, 5); }), 70);
    EXPECT_EQ(channels.channel_position(5), 10U);
    EXPECT_EQ(channels.channel_length(5), 10U);
  }
  EXPECT_EQ(channels.copy_between_channels(6, 5, 3), std::nullopt);
  EXPECT_EQ(channels.channel_position(6), 0U);
  EXPECT_EQ(
      files.calls_made(FileCall::write) + files.calls_made(FileCall::copy) + files.calls_made(FileCall::set_length), 0);
  EXPECT_EQ(error_from([&] { channels.write_channel_bytes(5, ""); }), 0) << "nothing to write";
  channels.close_channel(5);
  EXPECT_EQ(files.calls_made(FileCall::flush), 0) << "nothing changed";
  EXPECT_EQ(read_file("media/data.bin"), "0123456789");
  // Nothing may be created there.
  for (const char mode : {'B', 'O'}) {
    EXPECT_EQ(error_from([&] { channels.open_channel("view/new.bin", mode, 5, 128); }), 70);
  }
  EXPECT_EQ(error_from([&] { channels.open_channel("view/data.bin", 'O', 5, 128); }), 70) << "nor cut";
  EXPECT_EQ(read_file("media/data.bin"), "0123456789");
}

TEST_F(ChannelsTest, FileBeyond4GiBKeepsItsExactLengthAndPositions) {
  const std::uint64_t five_gib = 5 * gibibyte;
  const std::uint64_t marker_at = 9 * gibibyte / 2;
  write_file("huge.bin", "");
  fs::resize_file("huge.bin", five_gib);
  {
    std::fstream marking("huge.bin", std::ios::binary | std::ios::in | std::ios::out);
    marking.seekp(static_cast<std::streamoff>(marker_at));
    marking << "MARK";
  }
  open("huge.bin", 'B', 6);
  EXPECT_EQ(channels.channel_length(6), five_gib);
  channels.seek_channel(6, static_cast<long double>(marker_at));
  EXPECT_EQ(channels.channel_at_end(6), 0);
  EXPECT_EQ(channels.read_channel_bytes(6, 4), "MARK");
  EXPECT_EQ(channels.channel_position(6), marker_at + 4);
  channels.seek_channel(6, static_cast<long double>(4 * gibibyte));
  EXPECT_EQ(channels.next_data_offset(6), marker_at);
  channels.seek_channel(6, static_cast<long double>(five_gib));
  EXPECT_EQ(channels.channel_at_end(6), -1);
  channels.write_channel_bytes(6, "END");
  EXPECT_EQ(channels.channel_length(6), five_gib + 3);
  EXPECT_EQ(fs::file_size("huge.bin"), five_gib + 3);
}

// ---- Bulk primitives ----

TEST_F(ChannelsTest, ReadsTakenAndWritesMoveThePositions) {
  write_file("source.bin", "0123456789");
  open("source.bin", 'B', 6);
  open("dest.bin", 'B', 5);
  std::array<char, 4> buffer{};
  const auto read_next = [&] {
    return channels.take_read(6, channels.positioned_reads(6).read_at(buffer, channels.channel_position(6)));
  };
  for (const char* expected : {"0123", "4567", "89"}) {
    const std::size_t got = read_next();
    EXPECT_EQ(std::string(buffer.data(), got), expected);
    channels.write_channel_from(5, std::span<const char>(buffer.data(), got));
  }
  EXPECT_EQ(read_next(), 0U);
  EXPECT_EQ(channels.channel_position(6), 10U);
  EXPECT_EQ(channels.channel_position(5), 10U);
  EXPECT_EQ(channels.channel_length(5), 10U);
  EXPECT_EQ(read_file("dest.bin"), "0123456789");
  EXPECT_EQ(files.calls_made(FileCall::read), 4);
  EXPECT_EQ(files.calls_made(FileCall::write), 3);
}

TEST_F(ChannelsTest, CopyBetweenChannelsMovesBytesInTheKernel) {
  write_file("source.bin", "0123456789");
  write_file("dest.bin", "abcdefghijklmnop");
  open("source.bin", 'B', 6);
  open("dest.bin", 'B', 5);
  channels.seek_channel(6, 2);
  channels.seek_channel(5, 1);
  EXPECT_EQ(channels.copy_between_channels(6, 5, 5), std::optional<std::uint64_t>(5));
  EXPECT_EQ(channels.channel_position(6), 7U);
  EXPECT_EQ(channels.channel_position(5), 6U);
  EXPECT_EQ(channels.channel_length(5), 16U);
  EXPECT_EQ(read_file("dest.bin"), "a23456ghijklmnop");
  channels.seek_channel(5, 14);
  EXPECT_EQ(channels.copy_between_channels(6, 5, 100), std::optional<std::uint64_t>(3));
  EXPECT_EQ(channels.channel_length(5), 17U);
  EXPECT_EQ(channels.copy_between_channels(6, 5, 100), std::optional<std::uint64_t>(0));
  EXPECT_EQ(read_file("dest.bin"), "a23456ghijklmn789");
  EXPECT_EQ(files.calls_made(FileCall::copy), 3);
}

TEST_F(ChannelsTest, CopyBetweenChannelsDeclinesWhatItCannotDo) {
  write_file("source.bin", "0123456789");
  open("source.bin", 'B', 6);
  open("dest.bin", 'B', 5);
  open("report.txt", 'O', 8);
  open("NULL:", 'B', 3);
  struct Case {
    const char* name;
    int from;
    int to;
    int refusal;  // error number of the copy; 0 for none
  };
  const Case cases[] = {
      {"across file systems", 6, 5, error::not_same_device},
      {"not supported", 6, 5, error::other_failure},
      {"disk full", 6, 5, error::disk_full},
      {"source not open", 9, 5, 0},
      {"destination not open", 6, 9, 0},
      {"output channel", 6, 8, 0},
      {"null device", 6, 3, 0},
      {"from the null device", 3, 5, 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.refusal != 0) files.fail_call(FileCall::copy, row.refusal);
    std::optional<std::uint64_t> moved = 1;
    EXPECT_EQ(error_from([&] { moved = channels.copy_between_channels(row.from, row.to, 4); }), 0);
    EXPECT_FALSE(moved.has_value());
  }
  EXPECT_EQ(channels.channel_position(6), 0U);
  EXPECT_EQ(channels.channel_position(5), 0U);
  EXPECT_EQ(channels.channel_length(5), 0U);
  EXPECT_EQ(files.calls_made(FileCall::copy), 3);
}

TEST_F(ChannelsTest, NextDataOffsetFindsDataAfterAHole) {
  constexpr std::uint64_t mebibyte = 1 << 20;
  {
    std::ofstream sparse("sparse.bin", std::ios::binary);
    sparse << "head";
    sparse.seekp(static_cast<std::streamoff>(mebibyte));
    sparse << "tail";
  }
  fs::resize_file("sparse.bin", 3 * mebibyte);
  open("sparse.bin", 'B', 6);
  struct Case {
    const char* name;
    std::uint64_t position;
    std::uint64_t next_data;
  };
  const Case cases[] = {
      {"inside data", 2, 2},
      {"inside the hole", 64 * 1024, mebibyte},
      {"only a hole remains", 2 * mebibyte, 3 * mebibyte},
      {"past the end", 5 * mebibyte, 5 * mebibyte},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    channels.seek_channel(6, static_cast<long double>(row.position));
    EXPECT_EQ(channels.next_data_offset(6), row.next_data);
  }
  channels.seek_channel(6, 64 * 1024);
  files.fail_call(FileCall::next_data, error::other_failure);
  EXPECT_EQ(channels.next_data_offset(6), 64U * 1024U);
}

TEST_F(ChannelsTest, NextHoleOffsetFindsWhereDataEnds) {
  constexpr std::uint64_t mebibyte = 1 << 20;
  {
    std::ofstream sparse("sparse.bin", std::ios::binary);
    sparse << "head";
    sparse.seekp(static_cast<std::streamoff>(mebibyte));
    sparse << "tail";
  }
  open("sparse.bin", 'B', 6);
  const std::uint64_t end = mebibyte + 4;
  // The head's data runs to the end of its block, wherever that is.
  channels.seek_channel(6, 2);
  const std::uint64_t after_head = channels.next_hole_offset(6);
  EXPECT_GT(after_head, 2U);
  EXPECT_LE(after_head, mebibyte);
  struct Case {
    const char* name;
    std::uint64_t position;
    std::uint64_t next_hole;
  };
  const Case cases[] = {
      {"inside the hole", 64 * 1024, 64 * 1024},
      {"inside the last data", mebibyte + 1, end},
      {"past the end", 5 * mebibyte, end},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    channels.seek_channel(6, static_cast<long double>(row.position));
    EXPECT_EQ(channels.next_hole_offset(6), row.next_hole);
  }
  channels.seek_channel(6, 2);
  files.fail_call(FileCall::next_hole, error::other_failure);
  EXPECT_EQ(channels.next_hole_offset(6), end) << "no hole known before the end";
}

TEST_F(ChannelsTest, SkipToExtendsTheFileAtItsSettlingWithoutWriting) {
  write_file("dest.bin", "abc");
  open("dest.bin", 'B', 5);
  channels.seek_channel(5, 3);
  channels.skip_to(5, 100);
  EXPECT_EQ(channels.channel_position(5), 100U);
  EXPECT_EQ(channels.channel_length(5), 100U);
  EXPECT_EQ(files.calls_made(FileCall::set_length), 0) << "nothing asked of the file system yet";
  EXPECT_EQ(read_file("dest.bin"), "abc");
  channels.settle_length(5);
  EXPECT_EQ(files.calls_made(FileCall::set_length), 1);
  EXPECT_EQ(files.calls_made(FileCall::write), 0);
  EXPECT_EQ(read_file("dest.bin"), "abc" + std::string(97, '\0'));
  channels.settle_length(5);
  EXPECT_EQ(files.calls_made(FileCall::set_length), 1) << "settled once";
  EXPECT_EQ(channels.channel_position(5), 100U);
}

TEST_F(ChannelsTest, WriteAfterASkipExtendsTheFileItself) {
  write_file("dest.bin", "abc");
  open("dest.bin", 'B', 5);
  channels.seek_channel(5, 3);
  channels.skip_to(5, 50);
  // Standing past the end already.
  channels.seek_channel(5, 150);
  channels.skip_to(5, 200);
  EXPECT_EQ(channels.channel_length(5), 200U);
  channels.write_channel_bytes(5, "X");
  channels.settle_length(5);
  EXPECT_EQ(files.calls_made(FileCall::set_length), 0);
  EXPECT_EQ(read_file("dest.bin"), "abc" + std::string(197, '\0') + "X");
}

TEST_F(ChannelsTest, SkipToWritesZerosWhenExtendingIsRefused) {
  constexpr std::uint64_t far = 200 * 1024 + 5;
  write_file("dest.bin", "abc");
  open("dest.bin", 'B', 5);
  channels.seek_channel(5, 3);
  files.fail_call(FileCall::set_length, error::access_denied);
  channels.skip_to(5, far);
  channels.settle_length(5);
  EXPECT_EQ(channels.channel_position(5), far);
  EXPECT_EQ(channels.channel_length(5), far);
  EXPECT_EQ(read_file("dest.bin"), "abc" + std::string(far - 3, '\0'));
  EXPECT_GT(files.calls_made(FileCall::write), 0);
}

TEST_F(ChannelsTest, SkipToFailsAsAWriteWouldWhenZerosDoNotFit) {
  write_file("dest.bin", "abc");
  open("dest.bin", 'B', 5);
  channels.seek_channel(5, 3);
  files.fail_call(FileCall::set_length, error::disk_full);
  files.shorten_write(7);
  files.fail_call(FileCall::write, error::disk_full, 2);
  EXPECT_EQ(error_from([&] {
              channels.skip_to(5, 1000);
              channels.settle_length(5);
            }),
            61);
  EXPECT_EQ(channels.channel_length(5), 10U);
  EXPECT_EQ(read_file("dest.bin"), "abc" + std::string(7, '\0'));
}

TEST_F(ChannelsTest, FileEndCountsWhatEveryChannelWrote) {
  write_file("report.txt", "abc");
  open("report.txt", 'B', 5);
  open("REPORT.TXT", 'O', 8);
  channels.print_channel_text(8, "a longer report");
  EXPECT_EQ(channels.channel_length(5), 3U) << "the channel's own idea";
  EXPECT_EQ(channels.file_end(5), 15U);
  channels.seek_channel(5, 20);
  channels.write_channel_bytes(5, "!");
  EXPECT_EQ(channels.file_end(5), 21U);
  files.fail_call(FileCall::status, error::media_error);
  EXPECT_EQ(error_from([&] { channels.file_end(5); }), 72);
  open("NULL:", 'B', 3);
  EXPECT_EQ(channels.file_end(3), 0U);
}

TEST_F(ChannelsTest, MayHaveHolesWhenItTookLessRoomThanItsLengthAtTheOpen) {
  write_file("dense.bin", std::string(1 << 20, 'd'));
  testing::make_sparse_file("sparse.bin", 64 << 20, "end");
  if (testing::allocated_bytes("sparse.bin") >= (1 << 20)) GTEST_SKIP() << "this file system writes holes out";
  open("dense.bin", 'B', 5);
  open("sparse.bin", 'B', 6);
  open("NULL:", 'B', 3);
  EXPECT_FALSE(channels.may_have_holes(5));
  EXPECT_TRUE(channels.may_have_holes(6));
  EXPECT_FALSE(channels.may_have_holes(3));
  // Told by the examination at the open: nothing is asked again.
  files.fail_call(FileCall::status, error::media_error);
  EXPECT_FALSE(channels.may_have_holes(5));
  EXPECT_TRUE(channels.may_have_holes(6));
}

TEST_F(ChannelsTest, SameFileTellsChannelsOnOneFile) {
  write_file("data.bin", "x");
  write_file("other.bin", "x");
  fs::create_hard_link("data.bin", "link.bin");
  open("data.bin", 'B', 5);
  open("DATA.BIN", 'B', 6);
  open("link.bin", 'O', 7);
  open("other.bin", 'B', 8);
  open("NULL:", 'B', 3);
  open("null:", 'B', 4);
  EXPECT_TRUE(channels.same_file(5, 6));
  EXPECT_TRUE(channels.same_file(5, 7));
  EXPECT_FALSE(channels.same_file(5, 8));
  EXPECT_FALSE(channels.same_file(3, 4));
  EXPECT_FALSE(channels.same_file(3, 5));
}

}  // namespace
}  // namespace linkweft
