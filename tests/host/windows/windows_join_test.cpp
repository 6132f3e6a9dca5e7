// The whole program in-process on the Windows file system: the files and
// the report byte for byte, and what Windows adds (names without case,
// device names, files another process holds).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/windows/read_only.h"
#include "support/program_run.h"

namespace linkweft {
namespace {

using testing::pattern;
using testing::read_file;
using testing::write_file;

std::string header(const std::string& destination) {
  return "NAME OF DESTINATION FILE:" + destination + "\r\nFILES APPENDED:\r\n";
}

std::string error_line(int number, int program_counter) {
  return "Error " + std::to_string(number) + "  at pgm-ctr: " + std::to_string(program_counter) + " ";
}

std::vector<std::string> entries_here() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class WindowsJoin : public ::testing::Test {
 protected:
  int join(const std::string& destination, std::initializer_list<std::string> sources) {
    program.keys.line(destination);
    for (const std::string& source : sources) program.keys.line(source);
    program.keys.line("").line("");
    return program.run();
  }
  // The row the error line stands on, from its first column.
  std::string error_row() const { return program.row(program.display.cursor.row).substr(0, 26); }

  testing::ProgramRun program;
};

TEST_F(WindowsJoin, WholeDialogueGivesExactFiles) {
  const std::string part1 = pattern(300'000), part2 = pattern(1'500'000, 3);
  write_file("part1.dat", part1);
  write_file("Part2.Dat", part2);
  EXPECT_EQ(join("joined.bin", {"PART1.DAT", "part2.dat", "new.txt"}), 0);
  EXPECT_EQ(read_file("REPORT.TXT"), header("joined.bin") +
                                         "PART1.DAT 300000 bytes\r\npart2.dat 1500000 bytes\r\n"
                                         "new.txt 0 bytes\r\n");
  EXPECT_TRUE(read_file("joined.bin") == part1 + part2);
  // Names keep the spelling they were found in; new ones are made as typed.
  EXPECT_EQ(entries_here(),
            (std::vector<std::string>{"Part2.Dat", "joined.bin", "new.txt", "part1.dat", "report.txt"}));
}

TEST_F(WindowsJoin, ReportOfAnyCaseIsReplaced) {
  write_file("Report.Txt", "an older report, longer than the new one will be");
  EXPECT_EQ(join("d", {}), 0);
  EXPECT_EQ(entries_here(), (std::vector<std::string>{"Report.Txt", "d"}));
  EXPECT_EQ(read_file("Report.Txt"), header("d"));
}

TEST_F(WindowsJoin, LongerDestinationKeepsItsTail) {
  write_file("D", "0123456789");
  write_file("A", "xy");
  EXPECT_EQ(join("d", {"a", "d"}), 0);
  EXPECT_EQ(read_file("REPORT.TXT"), header("d") + "a 2 bytes\r\nd 10 bytes\r\n");
  EXPECT_EQ(read_file("D"), "xyxyxyxyxyxy");
}

TEST_F(WindowsJoin, NulAsDestinationOrSourceMakesNoFile) {
  write_file("S", "abc");
  EXPECT_EQ(join("nul", {"s", "NUL.txt"}), 0);
  EXPECT_EQ(read_file("REPORT.TXT"), header("nul") + "s 3 bytes\r\nNUL.txt 0 bytes\r\n");
  EXPECT_EQ(entries_here(), (std::vector<std::string>{"S", "report.txt"}));
}

TEST_F(WindowsJoin, OtherDeviceNamesEndTheRunUntouched) {
  struct DeviceCase {
    const char* destination;
    const char* source;
    int program_counter;
  };
  for (const DeviceCase& row : {DeviceCase{"con", "", 136}, DeviceCase{"d", "aux.txt", 311},
                                DeviceCase{"d", "Com1", 311}, DeviceCase{"LPT1.out", "", 136}}) {
    SCOPED_TRACE(row.destination + std::string(" ") + row.source);
    testing::ProgramRun run;
    run.keys.line(row.destination).line(row.source).line("").line("");
    EXPECT_EQ(run.run(), 68);
    EXPECT_EQ(run.row(run.display.cursor.row).substr(0, 26), error_line(68, row.program_counter));
  }
}

TEST_F(WindowsJoin, MissingDirectoryEndsTheRunWith76) {
  EXPECT_EQ(join("d", {"nowhere\\part.dat"}), 76);
  EXPECT_EQ(error_row(), error_line(76, 311));
  EXPECT_EQ(read_file("REPORT.TXT"), header("d") + "nowhere\\part.dat");
  EXPECT_EQ(entries_here(), (std::vector<std::string>{"d", "report.txt"}));
}

// A pattern in a folder named with either slash: each part as if typed,
// in natural order; the destination among them left out.
TEST_F(WindowsJoin, PatternJoinsEveryPartInNaturalOrder) {
  std::filesystem::create_directory("Parts");
  std::string expected;
  std::string lines;
  for (int part = 1; part <= 12; ++part) {
    const std::string name = "x." + std::to_string(part);
    write_file("Parts/" + name, pattern(100 + part, static_cast<unsigned>(part)));
    expected += pattern(100 + part, static_cast<unsigned>(part));
    lines += "parts\\" + name + " " + std::to_string(100 + part) + " bytes\r\n";
  }
  EXPECT_EQ(join("Parts\\x.all", {"parts\\X.*"}), 0);
  EXPECT_EQ(read_file("Parts/x.all"), expected);
  EXPECT_EQ(read_file("REPORT.TXT"), header("Parts\\x.all") + lines);
}

TEST_F(WindowsJoin, PatternMatchingNothingEndsWith53AndCreatesNothing) {
  EXPECT_EQ(join("d", {"x.*"}), 53);
  EXPECT_EQ(error_row(), error_line(53, 311));
  EXPECT_EQ(read_file("REPORT.TXT"), header("d") + "x.*");
  EXPECT_EQ(entries_here(), (std::vector<std::string>{"d", "report.txt"}));
}

// A folder completes with a backslash; what follows completes inside it.
TEST_F(WindowsJoin, TabCompletesWithTheFoldersBackslash) {
  std::filesystem::create_directory("Sub");
  write_file("Sub/Inner.bin", "inner");
  program.keys.line("d").type("s").press(tab_key).press(tab_key).enter();
  program.keys.type("SUB/i").press(tab_key).enter().line("").line("");
  EXPECT_EQ(program.run(), 0);
  EXPECT_EQ(read_file("REPORT.TXT"), header("d") + "Sub\\Inner.bin 5 bytes\r\nSUB/Inner.bin 5 bytes\r\n");
}

TEST_F(WindowsJoin, FileHeldByAnotherProcessIsAccessDenied) {
  write_file("HELD", "x");
  const HANDLE held = CreateFileA("HELD", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(join("held", {}), 75);
  CloseHandle(held);
  EXPECT_EQ(error_row(), error_line(75, 136));
  ASSERT_TRUE(program.failure_line.told.has_value());
  EXPECT_EQ(program.failure_line.told->words, "cannot open: In use by another program");
  EXPECT_FALSE(testing::file_exists("REPORT.TXT")) << "the report comes after the destination";
}

// The same cause in the same words as on every host: a folder is refused
// as a folder, whichever file it was to be; a held file as in use.
TEST_F(WindowsJoin, EachCauseIsSaidAsEveryHostSaysIt) {
  struct Case {
    const char* label;
    std::initializer_list<std::string> replies;
    int status;
    std::string subject;
    std::string words;
  };
  const Case cases[] = {
      {"a folder as the destination", {"folder"}, 75, "folder", "cannot open: Is a directory"},
      {"a folder as a source", {"d", "FOLDER"}, 75, "FOLDER", "cannot open: Is a directory"},
      {"a pattern that fits nothing", {"d", "x.*"}, 53, "x.*", "no file fits the pattern"},
      {"a folder that is not there",
       {"d", "nowhere\\part.dat"},
       76,
       "nowhere\\part.dat",
       "cannot open: No such file or directory"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    testing::ProgramRun run;
    std::filesystem::create_directory("Folder");
    for (const std::string& reply : row.replies) run.keys.line(reply);
    run.keys.line("").line("");
    EXPECT_EQ(run.run(), row.status);
    ASSERT_TRUE(run.failure_line.told.has_value());
    EXPECT_EQ(run.failure_line.told->subject, row.subject);
    EXPECT_EQ(run.failure_line.told->words, row.words);
  }
}

// A part dropped on linkweft.exe: the program starts in a folder of no
// concern to the parts, so report.txt goes beside the join and says so;
// typed or given from a shell, it stays in the current folder.
TEST_F(WindowsJoin, ADroppedPartsReportGoesBesideTheJoin) {
  for (const bool dropped : {true, false}) {
    SCOPED_TRACE(dropped ? "dropped" : "given from a shell");
    testing::ProgramRun run;
    std::filesystem::create_directory("Parts");
    write_file("Parts/film.mkv.001", "first ");
    write_file("Parts/film.mkv.002", "last");
    ProgramHost host = run.host_with(run.keys, run.files);
    host.given = GivenReplies{std::nullopt, {"parts\\film.mkv.001"}, dropped};
    run.keys.line("");
    ASSERT_EQ(run_program(host), 0);
    EXPECT_EQ(read_file("Parts/film.mkv"), "first last");
    const std::string report =
        header("parts\\film.mkv") + "parts\\film.mkv.001 6 bytes\r\nparts\\film.mkv.002 4 bytes\r\n";
    EXPECT_EQ(read_file(dropped ? "Parts/report.txt" : "report.txt"), report);
    EXPECT_EQ(testing::file_exists(dropped ? "report.txt" : "Parts/report.txt"), false);
    EXPECT_EQ(run.screen_text().find("parts\\report.txt: written beside the destination") != std::string::npos, dropped)
        << run.screen_text();
  }
}

TEST_F(WindowsJoin, ReadOnlyReportIsAccessDenied) {
  write_file("REPORT.TXT", "kept");
  ASSERT_NE(SetFileAttributesA("REPORT.TXT", FILE_ATTRIBUTE_READONLY), 0);
  if (!testing::read_only_is_enforced("REPORT.TXT")) {
    SetFileAttributesA("REPORT.TXT", FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "read-only files can be written here (Wine as root keeps the attribute as permission bits, "
                    "which root passes)";
  }
  EXPECT_EQ(join("d", {}), 75);
  SetFileAttributesA("REPORT.TXT", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(error_row(), error_line(75, 161));
  EXPECT_EQ(read_file("REPORT.TXT"), "kept");
  EXPECT_EQ(read_file("D"), "") << "the destination was created before";
}

// Reading is all a source needs: a read-only one is joined, and kept so.
TEST_F(WindowsJoin, ReadOnlySourceIsJoined) {
  write_file("RO.BIN", "read-only bytes");
  ASSERT_NE(SetFileAttributesA("RO.BIN", FILE_ATTRIBUTE_READONLY), 0);
  const int status = join("d", {"ro.bin"});
  const DWORD attributes = GetFileAttributesA("RO.BIN");
  SetFileAttributesA("RO.BIN", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(status, 0);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0U);
  EXPECT_EQ(read_file("D"), "read-only bytes");
  EXPECT_EQ(read_file("REPORT.TXT"), header("d") + "ro.bin 15 bytes\r\n");
}

}  // namespace
}  // namespace linkweft
