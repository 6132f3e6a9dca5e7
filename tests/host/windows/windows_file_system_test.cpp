// The file system seam over the real Win32 calls, in a fresh directory.

#include "host/windows/windows_file_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "frame/fatal_error.h"
#include "host/windows/read_only.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::read_file;
using testing::write_file;

// Another process's hold on a file, through a handle of its own.
class OtherHandle {
 public:
  // The file must exist, since OPEN_EXISTING creates nothing. With `sharing` 0 other opens of the
  // file fail for as long as this handle lives. A failed open is not reported here; the tests ask
  // valid().
  OtherHandle(const char* name, DWORD access, DWORD sharing)
      : handle_(CreateFileA(name, access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OtherHandle() {
    if (valid()) CloseHandle(handle_);
  }
  // A copy would close the same handle a second time.
  OtherHandle(const OtherHandle&) = delete;
  OtherHandle& operator=(const OtherHandle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Returns at most the first 256 bytes. The zeroed OVERLAPPED makes the read start at offset 0
  // wherever the handle's own position is; a failed read gives an empty string.
  std::string read_all() const {
    std::array<char, 256> bytes{};
    DWORD got = 0;
    OVERLAPPED start{};
    ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &got, &start);
    return std::string(bytes.data(), got);
  }

 private:
  HANDLE handle_;
};

// Files and folders of the current directory, not of those below it. They are sorted because
// directory_iterator promises no order.
std::vector<std::string> entries_here() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A view, not a copy. In bytes_of("ab") the temporary string lives until the end of the full
// expression, so the result can go straight into a call but must not be kept in a variable.
std::span<const char> bytes_of(const std::string& text) { return {text.data(), text.size()}; }

// The tests use relative names in the working directory. Members are destroyed in reverse order,
// so `files` goes before `directory`.
class WindowsFiles : public ::testing::Test {
 protected:
  // A negative result is a failure carrying its error number, printed here with the sign turned.
  // EXPECT does not stop the test, so after a failed open the caller goes on with a negative
  // descriptor.
  int opened(const std::string& path, OpenMode mode) {
    const CallResult descriptor = files.open(path, mode);
    EXPECT_GE(descriptor, 0) << path << " failed with " << -descriptor;
    return static_cast<int>(descriptor);
  }
  // Returns just the bytes that were read: the buffer starts with `count` zeros and is cut to the
  // result. A failed read marks the test as failed and gives an empty string, since the maximum
  // with 0 keeps the negative result out of resize.
  std::string read_at(int descriptor, std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    const CallResult got = files.read_at(descriptor, bytes, offset);
    EXPECT_GE(got, 0);
    bytes.resize(static_cast<std::size_t>(std::max<CallResult>(got, 0)));
    return bytes;
  }

  testing::WorkDirectory directory;
  WindowsFileSystem files;
};

TEST_F(WindowsFiles, ReadWriteOpenCreatesAMissingFileEmpty) {
  const int descriptor = opened("NEW.DAT", OpenMode::read_write_create);
  EXPECT_EQ(files.end_offset(descriptor), 0);
  EXPECT_EQ(files.close(descriptor), 0);
  EXPECT_EQ(entries_here(), std::vector<std::string>{"NEW.DAT"});
  EXPECT_EQ(read_file("NEW.DAT"), "");
}

// The two bytes written replace "01" and the other eight stay. Opening "old" reaches the file OLD.
TEST_F(WindowsFiles, ReadWriteOpenNeverShortens) {
  write_file("OLD", "0123456789");
  const int descriptor = opened("old", OpenMode::read_write_create);
  EXPECT_EQ(files.write_at(descriptor, bytes_of("ab"), 0), 2);
  EXPECT_EQ(files.close(descriptor), 0);
  EXPECT_EQ(read_file("OLD"), "ab23456789");
}

// The existing entry is emptied, not replaced by a new one, which is why its lower-case name
// survives the open as REPORT.TXT.
TEST_F(WindowsFiles, OutputOpenCutsToNothingAndKeepsTheSpelling) {
  write_file("report.txt", "an older, longer report");
  const int descriptor = opened("REPORT.TXT", OpenMode::create_truncate);
  EXPECT_EQ(files.end_offset(descriptor), 0);
  EXPECT_EQ(files.write_at(descriptor, bytes_of("new"), 0), 3);
  EXPECT_EQ(files.close(descriptor), 0);
  EXPECT_EQ(entries_here(), std::vector<std::string>{"report.txt"});
  EXPECT_EQ(read_file("report.txt"), "new");
}

TEST_F(WindowsFiles, OthersMayReadAndWriteWhileAChannelHoldsTheFile) {
  write_file("SHARED", "before");
  const int descriptor = opened("SHARED", OpenMode::read_write_create);
  ASSERT_EQ(files.write_at(descriptor, bytes_of("during"), 0), 6);
  // Windows checks sharing in both directions: the channel's handle must allow this one to read
  // and write, and this one must allow the access the channel already has.
  const OtherHandle reader("SHARED", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(reader.valid()) << GetLastError();
  EXPECT_EQ(reader.read_all(), "during");
  EXPECT_EQ(files.close(descriptor), 0);
}

TEST_F(WindowsFiles, PositionsAndLengthsBeyondFourGib) {
  // 5 GiB + 7 is 5368709127, which needs more than 32 bits. Cut to 32 bits it would be 1073741831,
  // a position inside the same file, and the checks of length and content below would tell.
  const std::uint64_t beyond = (std::uint64_t{5} << 30) + 7;
  const int descriptor = opened("BIG", OpenMode::read_write_create);
  ASSERT_EQ(files.write_at(descriptor, bytes_of("far"), beyond), 3);
  EXPECT_EQ(files.end_offset(descriptor), static_cast<CallResult>(beyond + 3));
  // Ten bytes are asked for but only four are there: the last byte of the unwritten gap, which
  // reads as zero, and "far".
  EXPECT_EQ(read_at(descriptor, beyond - 1, 10), std::string(1, '\0') + "far");
  FileStatus status;
  ASSERT_EQ(files.status(descriptor, status), 0);
  EXPECT_EQ(status.type, FileType::regular);
  EXPECT_EQ(status.size, beyond + 3);
  EXPECT_EQ(files.set_length(descriptor, 4), 0);
  EXPECT_EQ(files.end_offset(descriptor), 4);
  EXPECT_EQ(files.close(descriptor), 0);
}

// From offset 1 of "abc" only two of the ten bytes asked for remain. A read at the end or beyond
// it gives zero bytes and is no failure.
TEST_F(WindowsFiles, ReadsShortAtTheEndAndNothingPastIt) {
  write_file("S", "abc");
  const int descriptor = opened("S", OpenMode::read_write_create);
  EXPECT_EQ(read_at(descriptor, 1, 10), "bc");
  EXPECT_EQ(read_at(descriptor, 3, 10), "");
  EXPECT_EQ(read_at(descriptor, 1000, 10), "");
  EXPECT_EQ(files.close(descriptor), 0);
}

// The three old bytes stay and the 99'997 after them read as zeros.
TEST_F(WindowsFiles, LongerLengthReadsAsZeros) {
  write_file("S", "abc");
  const int descriptor = opened("S", OpenMode::read_write_create);
  EXPECT_EQ(files.set_length(descriptor, 100'000), 0);
  EXPECT_EQ(files.close(descriptor), 0);
  EXPECT_EQ(read_file("S"), "abc" + std::string(100'000 - 3, '\0'));
}

// Two opens of one file under different spellings give equal identities, so a caller can tell that
// two names mean the same file without comparing the names.
TEST_F(WindowsFiles, IdentityTellsOneFileFromAnother) {
  write_file("A", "a");
  write_file("B", "b");
  const int a = opened("A", OpenMode::read_write_create);
  const int again = opened("a", OpenMode::read_write_create);
  const int b = opened("B", OpenMode::read_write_create);
  FileStatus first, second, other;
  ASSERT_EQ(files.status(a, first), 0);
  ASSERT_EQ(files.status(again, second), 0);
  ASSERT_EQ(files.status(b, other), 0);
  EXPECT_EQ(first.identity, second.identity);
  EXPECT_NE(first.identity, other.identity);
  for (const int descriptor : {a, again, b}) EXPECT_EQ(files.close(descriptor), 0);
}

// The number freed by a close goes to the next open. A descriptor kept after its close may
// therefore stand for another file later; until then each use of it fails. 99 was never handed
// out.
TEST_F(WindowsFiles, DescriptorsAreReusedAndCloseReleasesOnce) {
  const int first = opened("ONE", OpenMode::read_write_create);
  EXPECT_EQ(files.close(first), 0);
  EXPECT_LT(files.close(first), 0) << "closed twice";
  const int second = opened("TWO", OpenMode::read_write_create);
  EXPECT_EQ(second, first);
  EXPECT_EQ(files.close(second), 0);
  FileStatus status;
  EXPECT_LT(files.status(second, status), 0);
  EXPECT_LT(files.read_at(99, std::span<char>(), 0), 0);
}

TEST_F(WindowsFiles, RefusalsGiveTheirErrorNumbers) {
  std::filesystem::create_directory("DIR");
  write_file("LOCKED", "x");
  struct RefusalCase {
    const char* path;
    OpenMode mode;
    int error_number;
  };
  // The byte FF cannot occur in UTF-8, and Windows allows neither ? nor * in a file name. The
  // folder DIR gives access_denied in both modes, as the locked file does.
  const RefusalCase refusal_table[] = {
      {"NOWHERE/FILE", OpenMode::read_write_create, error::path_not_found},
      {"NOWHERE\\FILE", OpenMode::create_truncate, error::path_not_found},
      {"DIR", OpenMode::read_write_create, error::access_denied},
      {"DIR", OpenMode::create_truncate, error::access_denied},
      {"LOCKED", OpenMode::read_write_create, error::access_denied},
      {"LOCKED", OpenMode::create_truncate, error::access_denied},
      {"BAD\xFF", OpenMode::read_write_create, error::bad_file_name},
      {"WHAT?", OpenMode::read_write_create, error::bad_file_name},
      {"A*B", OpenMode::create_truncate, error::bad_file_name},
  };
  {
    // Sharing 0 shuts out the opens below even though they come from the same process. The block
    // ends before LOCKED is read back, because that read would be refused too.
    const OtherHandle exclusive("LOCKED", GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_TRUE(exclusive.valid());
    for (const RefusalCase& row : refusal_table) {
      EXPECT_EQ(files.open(row.path, row.mode), failure_of(row.error_number)) << row.path;
    }
  }
  EXPECT_EQ(read_file("LOCKED"), "x") << "a refused output open cuts nothing";
  EXPECT_EQ(entries_here(), (std::vector<std::string>{"DIR", "LOCKED"}));
}

TEST_F(WindowsFiles, ReadOnlyFileIsAccessDenied) {
  write_file("RO", "x");
  ASSERT_NE(SetFileAttributesA("RO", FILE_ATTRIBUTE_READONLY), 0);
  // Asks the system first, since the refusals below can be expected only where the mark has an
  // effect. The mark is taken off on both ways out; DeleteFile refuses a file that still has it.
  if (!testing::read_only_is_enforced("RO")) {
    SetFileAttributesA("RO", FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "read-only files can be written here (Wine as root keeps the attribute as permission bits, "
                    "which root passes)";
  }
  EXPECT_EQ(files.open("RO", OpenMode::read_write_create), failure_of(error::access_denied));
  EXPECT_EQ(files.open("ro", OpenMode::create_truncate), failure_of(error::access_denied));
  SetFileAttributesA("RO", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(read_file("RO"), "x") << "a refused output open cuts nothing";
}

// The name is judged before the folder: "DIR\\COM2" gives device_unavailable although there is no
// DIR. The empty directory at the end shows that no ordinary file was made under one of these
// names.
TEST_F(WindowsFiles, DeviceNamesOtherThanNulAreRefusedUntouched) {
  for (const char* name :
       {"CON", "con.txt", "AUX", "PRN.LOG", "COM1", "com3.dat", "LPT1", "lpt2.txt", "CONOUT$", "DIR\\COM2"}) {
    for (const OpenMode mode : {OpenMode::read_write_create, OpenMode::create_truncate}) {
      EXPECT_EQ(files.open(name, mode), failure_of(error::device_unavailable)) << name;
    }
  }
  EXPECT_TRUE(entries_here().empty());
}

TEST_F(WindowsFiles, NulTakesEverythingAndHoldsNothing) {
  // "NOWHERE\\NUL" opens although that folder does not exist, as the last component alone makes it
  // the device.
  for (const char* name : {"NUL", "nul.txt", "Nul.dat", "NOWHERE\\NUL"}) {
    SCOPED_TRACE(name);
    for (const OpenMode mode : {OpenMode::read_write_create, OpenMode::create_truncate}) {
      const int descriptor = opened(name, mode);
      FileStatus status;
      ASSERT_EQ(files.status(descriptor, status), 0);
      EXPECT_EQ(status.type, FileType::character_device);
      EXPECT_EQ(files.end_offset(descriptor), 0);
      // The write reports all four bytes as taken, as a file would, though nothing can be read
      // back.
      EXPECT_EQ(files.write_at(descriptor, bytes_of("gone"), 0), 4);
      // A create_truncate descriptor is open for writing only, so reading is tried in the other
      // mode alone.
      if (mode == OpenMode::read_write_create) {
        EXPECT_EQ(read_at(descriptor, 0, 10), "");
      }
      EXPECT_EQ(files.set_length(descriptor, 1000), 0);
      EXPECT_EQ(files.close(descriptor), 0);
    }
  }
  EXPECT_TRUE(entries_here().empty());
}

TEST_F(WindowsFiles, CopyMovesBytesBetweenPositions) {
  const std::string source = testing::pattern(3'000'000);
  write_file("A", source);
  write_file("B", "0123456789");
  const int a = opened("A", OpenMode::read_write_create);
  const int b = opened("B", OpenMode::read_write_create);
  // `moved` is the result expected from the call, which may be less than `count`. The second row
  // asks for 2'000'000 bytes and gets 1 << 20, or 1'048'576; the third starts ten bytes before the
  // end of the source and gets 10.
  struct CopyCase {
    std::uint64_t from, to, count;
    CallResult moved;
  };
  // At most a megabyte a call; nothing from the end on.
  const CopyCase copy_table[] = {
      {0, 4, 6, 6},         {100, 10, 2'000'000, 1 << 20}, {2'999'990, 5'000, 100, 10},
      {3'000'000, 0, 5, 0}, {9'000'000, 0, 5, 0},
  };
  // A model of B in memory, changed row by row as the file should be. The rows build on each
  // other: after the first it is "0123" and six source bytes, after the second it is 1'048'586
  // bytes long, and the third writes into the middle.
  std::string expected = "0123456789";
  for (const CopyCase& row : copy_table) {
    EXPECT_EQ(files.copy_range(a, row.from, b, row.to, row.count), row.moved) << row.from;
    // substr throws for a start beyond the end, so 9'000'000 is brought down to the source's size,
    // where it gives an empty string.
    const std::string moved = source.substr(static_cast<std::size_t>(std::min<std::uint64_t>(row.from, source.size())),
                                            static_cast<std::size_t>(row.moved));
    // Grows the model first, so that replace has a valid position even for a write beyond the
    // present end.
    if (expected.size() < row.to + moved.size()) expected.resize(static_cast<std::size_t>(row.to) + moved.size(), '\0');
    expected.replace(static_cast<std::size_t>(row.to), moved.size(), moved);
  }
  EXPECT_EQ(files.close(a), 0);
  EXPECT_EQ(files.close(b), 0);
  // Compared inside EXPECT_TRUE, so that a mismatch does not print a megabyte of bytes.
  EXPECT_TRUE(read_file("B") == expected);
}

TEST_F(WindowsFiles, CopyFailsAsItsReadOrWriteDoes) {
  write_file("A", "abc");
  const int a = opened("A", OpenMode::read_write_create);
  // create_truncate gives no right to read, so this descriptor works as the target of a copy but
  // not as its source.
  const int written_only = opened("W", OpenMode::create_truncate);
  EXPECT_EQ(files.copy_range(written_only, 0, a, 0, 3), failure_of(error::access_denied)) << "no reading there";
  EXPECT_EQ(files.copy_range(99, 0, a, 0, 3), failure_of(error::other_failure));
  EXPECT_EQ(files.copy_range(a, 0, 99, 0, 3), failure_of(error::other_failure));
  EXPECT_EQ(files.close(a), 0);
  EXPECT_EQ(files.close(written_only), 0);
  EXPECT_EQ(read_file("A"), "abc");
}

// A null root path means the volume of the current directory, which is where the tests' files are.
// If the query fails, the volume counts as one without holes.
bool volume_keeps_holes() {
  DWORD flags = 0;
  return GetVolumeInformationW(nullptr, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0 &&
         (flags & FILE_SUPPORTS_SPARSE_FILES) != 0;
}

TEST_F(WindowsFiles, HolesAreFoundWhereTheVolumeKeepsThem) {
  const std::uint64_t size = 8u << 20;
  testing::make_sparse_file("HOLEY", size, "end");
  const int descriptor = opened("HOLEY", OpenMode::read_write_create);
  if (!volume_keeps_holes()) {
    // Then neither can be told, and the copy treats the file as all data.
    EXPECT_LT(files.next_data(descriptor, 0), 0);
    EXPECT_LT(files.next_hole(descriptor, 0), 0);
    EXPECT_EQ(files.close(descriptor), 0);
    GTEST_SKIP() << "this volume keeps no holes (Wine reports none for its drives)";
  }
  const CallResult data = files.next_data(descriptor, 0);
  // Data is kept in whole blocks, so it may be found somewhat before the text "end", but no later
  // than its first byte at size - 3.
  EXPECT_GT(data, 0);
  EXPECT_LE(data, static_cast<CallResult>(size - 3));
  // Offset 0 lies in a hole already, so the answer is that offset itself. From the last byte,
  // which is data, the end of the file counts as the next hole; from the end on there is none and
  // the call fails.
  EXPECT_EQ(files.next_hole(descriptor, 0), 0);
  EXPECT_EQ(files.next_hole(descriptor, size - 1), static_cast<CallResult>(size));
  EXPECT_LT(files.next_hole(descriptor, size), 0);
  EXPECT_EQ(files.close(descriptor), 0);
}

TEST_F(WindowsFiles, ExtendingKeepsTheNewPartAHoleWhereTheVolumeKeepsThem) {
  if (!volume_keeps_holes()) GTEST_SKIP() << "this volume keeps no holes (Wine reports none for its drives)";
  const std::uint64_t size = 256u << 20;
  const int descriptor = opened("GROWN", OpenMode::read_write_create);
  ASSERT_EQ(files.write_at(descriptor, bytes_of("head"), 0), 4);
  EXPECT_EQ(files.set_length(descriptor, size), 0);
  EXPECT_EQ(files.close(descriptor), 0);
  // Four bytes were written and the length was set to 256 MiB. Filling the new part with real
  // zeros would take about that much space; the limit of 16 MiB leaves room for the blocks a
  // volume sets aside.
  EXPECT_LT(testing::allocated_bytes("GROWN"), std::uint64_t{16} << 20);
}

TEST_F(WindowsFiles, ListsADirectorysEntriesButDotAndDotDot) {
  std::filesystem::create_directory("Sub");
  write_file("Sub/Lower.txt", "");
  write_file("Sub/UPPER", "");
  std::vector<std::string> names;
  ASSERT_EQ(files.list_directory("Sub", names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Lower.txt", "UPPER"}));
  // `names` still holds the two files from the listing before, so this also shows that a listing
  // replaces the contents and does not add to them.
  ASSERT_EQ(files.list_directory(".", names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"Sub"});
  std::vector<std::string> untouched{"kept"};
  EXPECT_EQ(files.list_directory("MISSING", untouched), failure_of(error::path_not_found));
  EXPECT_EQ(untouched, std::vector<std::string>{"kept"});
}

TEST_F(WindowsFiles, StatusTellsWhetherTheOpenCreatedTheFile) {
  write_file("OLD.DAT", "x");
  // The order of the rows matters: the first creates NEW.DAT and the second finds it as new.dat,
  // so `created` is false there. Cutting an existing file does not count as creating it.
  for (const auto& [name, mode, created] : {std::tuple{"NEW.DAT", OpenMode::read_write_create, true},
                                            {"new.dat", OpenMode::read_write_create, false},
                                            {"OLD.DAT", OpenMode::create_truncate, false},
                                            {"CUT.DAT", OpenMode::create_truncate, true}}) {
    SCOPED_TRACE(name);
    const int descriptor = opened(name, mode);
    FileStatus status;
    ASSERT_EQ(files.status(descriptor, status), 0);
    EXPECT_EQ(status.created, created);
    EXPECT_EQ(files.close(descriptor), 0);
  }
}

// The device accepts the same calls as a file and returns 0 for both kinds of flushing, so a
// caller need not treat it apart.
TEST_F(WindowsFiles, FlushTakesWrittenBytesAndNulHasNothingToFlush) {
  for (const char* name : {"DATA.BIN", "NUL"}) {
    SCOPED_TRACE(name);
    const int descriptor = opened(name, OpenMode::read_write_create);
    ASSERT_EQ(files.write_at(descriptor, std::string_view("abc"), 0), 3);
    EXPECT_EQ(files.start_write_back(descriptor, 0, 3), 0);
    EXPECT_EQ(files.flush(descriptor), 0);
    EXPECT_EQ(files.close(descriptor), 0);
  }
  EXPECT_EQ(testing::read_file("DATA.BIN"), "abc");
}

TEST_F(WindowsFiles, EntryStatusTellsTheTypeSizeAndIdentityOfAName) {
  std::filesystem::create_directory("Sub");
  write_file("Sub/Data.bin", "12345");
  const int descriptor = opened("Sub/Data.bin", OpenMode::read_write_create);
  FileStatus open_status;
  ASSERT_EQ(files.status(descriptor, open_status), 0);
  // The name may use either slash and any case; the identity matches that of the file opened
  // above.
  for (const char* name : {"Sub/Data.bin", "SUB\\DATA.BIN"}) {
    FileStatus status;
    ASSERT_EQ(files.entry_status(name, status), 0) << name;
    EXPECT_EQ(status.type, FileType::regular);
    EXPECT_EQ(status.size, 5u);
    EXPECT_EQ(status.identity, open_status.identity) << "the same file as the open one";
  }
  EXPECT_EQ(files.close(descriptor), 0);
  FileStatus status;
  ASSERT_EQ(files.entry_status("Sub", status), 0);
  EXPECT_EQ(status.type, FileType::directory);
  EXPECT_NE(status.identity, open_status.identity);
  // A marker value: the four failing calls below must leave it alone.
  status.size = 77;
  EXPECT_EQ(files.entry_status("Sub/missing", status), failure_of(error::file_not_found));
  // Even nul is refused here, although open accepts it.
  for (const char* device : {"nul", "CON", "Sub\\aux.txt"}) {
    EXPECT_EQ(files.entry_status(device, status), failure_of(error::device_unavailable)) << device;
  }
  EXPECT_EQ(status.size, 77u) << "untouched on failure";
  EXPECT_EQ(files.directory_separators(), "\\/:");
}

TEST_F(WindowsFiles, LooksUpAnEntryInAnyCase) {
  std::filesystem::create_directory("Sub");
  write_file("Sub/Lower.txt", "");
  EXPECT_EQ(files.look_up("Sub/Lower.txt"), 0);
  EXPECT_EQ(files.look_up("SUB\\LOWER.TXT"), 0);
  EXPECT_EQ(files.look_up("Sub"), 0);
  // A missing last component is file_not_found; a missing folder on the way to it is
  // path_not_found.
  EXPECT_EQ(files.look_up("Sub/missing"), failure_of(error::file_not_found));
  EXPECT_EQ(files.look_up("Missing/Lower.txt"), failure_of(error::path_not_found));
}

}  // namespace
}  // namespace linkweft
