// The manual page: it renders cleanly, names the version, explains every
// error number the program has, and is found after an install as the README
// says.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "doc/shell_commands.h"
#include "host/shared/command_line.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

// The macro is a string literal joined to the path at compile time, so a build that does not
// define it fails to compile.
const std::string manual = LINKWEFT_SOURCE_DIR "/doc/linkweft.1";

using testing::contents_of;
using testing::have;
using testing::run_command;
using CommandResult = testing::CommandResult;

// The text of section `name`, up to the next section.
std::string section(const std::string& page, const std::string& name) {
  // The newline keeps a heading from matching a longer one that begins with the same words.
  const std::string heading = ".SH " + name + "\n";
  const std::size_t start = page.find(heading);
  if (start == std::string::npos) return "";
  // The last section has no heading after it and runs to the end of the page. A missing section
  // gives an empty string, in which no phrase is found.
  const std::size_t end = page.find("\n.SH ", start + heading.size());
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every error number the program defines, read from its source.
std::set<int> defined_error_numbers() {
  const std::string header = contents_of(LINKWEFT_SOURCE_DIR "/frame/fatal_error.h");
  // Sees constants written in exactly this form, in decimal. The test that uses the set demands at
  // least 15, so a change of style cannot leave it empty unnoticed.
  const std::regex constant(R"(inline constexpr int \w+ = (\d+);)");
  std::set<int> numbers;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), constant); it != std::sregex_iterator(); ++it) {
    numbers.insert(std::stoi((*it)[1]));
  }
  return numbers;
}

TEST(Manual, RendersWithoutWarnings) {
  if (!have("groff")) GTEST_SKIP() << "groff is not installed";
  // With -z no page is printed, so whatever comes out is a diagnostic. The output is compared as
  // well because warnings alone need not change the status.
  const CommandResult rendered = run_command("groff -man -ww -z '" + manual + "'");
  EXPECT_EQ(rendered.status, 0);
  EXPECT_EQ(rendered.output, "");
}

TEST(Manual, NamesTheProgramsVersion) {
  const std::string page = contents_of(manual);
  const std::string title = page.substr(0, page.find('\n'));
  // The closing quote belongs to the search: version 1.2 is not found in a title that says 1.2.3.
  EXPECT_NE(title.find("\"linkweft " LINKWEFT_PROJECT_VERSION "\""), std::string::npos) << title;
}

TEST(Manual, ExplainsEveryErrorNumber) {
  const std::string errors = section(contents_of(manual), "ERRORS");
  ASSERT_NE(errors, "");
  const std::set<int> numbers = defined_error_numbers();
  ASSERT_GE(numbers.size(), 15U) << "the error numbers were not found in the source";
  for (const int number : numbers) {
    // The neighbours must not be digits, so error 5 is not taken as explained by a mention of 57
    // or 75.
    const std::regex mentioned("(^|[^0-9])" + std::to_string(number) + "([^0-9]|$)");
    EXPECT_TRUE(std::regex_search(errors, mentioned)) << "error " << number << " is not explained";
  }
}

TEST(Manual, DescribesTheOptionsTheLastReplyAndHowARunEnds) {
  const std::string page = contents_of(manual);
  for (const char* said : {"output=", "the destination question", "stands for the whole split", "status 2",
                           "mend\\-memory=", "progress=", "milestones", "resume"}) {
    EXPECT_NE(section(page, "OPTIONS").find(said), std::string::npos) << said;
  }
  EXPECT_NE(section(page, "THE LAST REPLY").find("1E+39"), std::string::npos);
  EXPECT_NE(section(page, "ENDING A RUN").find("Ctrl+C"), std::string::npos);
}

// The statuses of a table, each written without blanks or quotes, "to"
// and "-" alike: "5 to 76" and "5-76" both read "5-76".
std::string status_written(std::string text) {
  // Blanks go first: "5 to 76" becomes "5to76", and the two letters then give way to one dash.
  std::erase_if(text, [](char c) { return c == ' ' || c == '"'; });
  if (const std::size_t to = text.find("to"); to != std::string::npos) text.replace(to, 2, 1, '-');
  return text;
}

std::vector<std::string> manual_statuses() {
  std::istringstream lines(section(contents_of(manual), "EXIT STATUS"));
  std::vector<std::string> statuses;
  for (std::string line; std::getline(lines, line);) {
    // The line after .TP holds the status behind a macro name, which is dropped. Without a blank,
    // npos + 1 is 0 and the whole line is kept.
    if (line != ".TP" || !std::getline(lines, line)) continue;
    statuses.push_back(status_written(line.substr(line.find(' ') + 1)));
  }
  return statuses;
}

std::vector<std::string> readme_statuses() {
  std::istringstream lines(contents_of(LINKWEFT_README));
  std::vector<std::string> statuses;
  std::string line;
  // Without the heading this runs to the end of the file, the reads below fail and the list stays
  // empty.
  while (std::getline(lines, line) && line != "| Status | Meaning |") {
  }
  std::getline(lines, line);  // the rule under the heading
  while (std::getline(lines, line) && line.starts_with("| ")) {
    // In "| 5 to 76 | ..." the cell ends at index 9, so 7 characters are taken from index 2.
    statuses.push_back(status_written(line.substr(2, line.find(" |", 2) - 2)));
  }
  return statuses;
}

std::string help_of(HostSystem host) {
  const std::vector<std::string> arguments = {"--help"};
  return *read_command_line(arguments, host).answer;
}

// A status line's status: up to two blanks or its first parenthesis.
std::string status_of_line(const std::string& line, std::size_t from) {
  const std::size_t end = std::min(line.find("  ", from), line.find(" (", from));
  return status_written(line.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

std::vector<std::string> help_statuses(HostSystem host) {
  std::istringstream lines(help_of(host));
  std::vector<std::string> statuses;
  std::string line;
  while (std::getline(lines, line) && line != "Exit status:") {
  }
  while (std::getline(lines, line) && !line.empty()) {
    if (line.starts_with("  ") && line[2] != ' ') statuses.push_back(status_of_line(line, 2));
  }
  return statuses;
}

const std::string windows_readme = LINKWEFT_SOURCE_DIR "/packaging/windows/README.txt";

// The table of README.txt, beside linkweft.exe: four blanks before each
// status.
std::vector<std::string> windows_readme_statuses() {
  std::istringstream lines(contents_of(windows_readme));
  std::vector<std::string> statuses;
  std::string line;
  while (std::getline(lines, line) && line != "The exit code tells a script how the run ended:") {
  }
  while (std::getline(lines, line) && line.starts_with("    ")) {
    if (line[4] != ' ') statuses.push_back(status_of_line(line, 4));
  }
  return statuses;
}

// One table of exit statuses in the four documents: the manual, the
// README and the help on Linux; README.txt and the help on Windows, where
// a break ends the run with Windows' own status.
TEST(Manual, TheExitStatusesAreOneTableInEveryDocument) {
  const std::vector<std::string> every_host = {"0", "1", "2", "3", "5-76"};
  std::vector<std::string> linux_statuses = every_host;
  linux_statuses.insert(linux_statuses.end(), {"129", "130", "143", "128+n"});
  std::vector<std::string> windows_statuses = every_host;
  windows_statuses.push_back("-1073741510");
  EXPECT_EQ(manual_statuses(), linux_statuses);
  EXPECT_EQ(readme_statuses(), linux_statuses);
  EXPECT_EQ(help_statuses(HostSystem::posix), linux_statuses);
  EXPECT_EQ(help_statuses(HostSystem::windows), windows_statuses);
  EXPECT_EQ(windows_readme_statuses(), windows_statuses);
}

// `text` with its markup and line breaks gone, as a reader reads it.
std::string as_read(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\-") == 0) continue;  // roff's minus sign: the '-' follows
    const char c = text[i];
    if (c == '`' || c == '"') continue;
    const char blank = c == '\n' || c == '\t' ? ' ' : c;
    if (blank == ' ' && !out.empty() && out.back() == ' ') continue;
    out += blank;
  }
  return out;
}

// What each line after DONE! says is in every document.
TEST(Manual, EveryLineAfterDoneIsInEveryDocument) {
  const std::pair<std::string, std::string> documents[] = {
      {"the manual", contents_of(manual)},
      {"the README", contents_of(LINKWEFT_README)},
      {"the help", help_of(HostSystem::posix)},
      {"README.txt", contents_of(windows_readme)},
  };
  for (const auto& [name, text] : documents) {
    const std::string read = as_read(text);
    for (const char* said :
         {"not found, created empty", "older bytes", "remain past the", "cut to the", "left out beside the set", ": OK",
          "unreadable", "says nothing of", "not checked", "signature not checked", "damaged slices mended from",
          "missing, rebuilt from", "more recovery slices"}) {
      EXPECT_NE(read.find(said), std::string::npos) << name << " leaves out \"" << said << "\"";
    }
  }
}

// As the README has it: under a prefix of one's own, MANPATH finds the page.
TEST(Manual, IsFoundAfterAnInstallUnderAnyPrefix) {
  if (!have("man")) GTEST_SKIP() << "man is not installed";
  testing::WorkDirectory directory;
  const std::string prefix = directory.path() + "/prefix";
  const CommandResult installed =
      run_command("'" CMAKE_COMMAND_PATH "' --install '" LINKWEFT_BUILD_DIR "' --prefix '" + prefix + "'");
  ASSERT_EQ(installed.status, 0) << installed.output;
  const std::string page = prefix + "/share/man/man1/linkweft.1";
  EXPECT_EQ(contents_of(page), contents_of(manual));
  // The colon at the end keeps the system's own manual path after the prefix, and -w prints where
  // the page lies instead of showing it.
  const CommandResult found = run_command("MANPATH='" + prefix + "/share/man:' man -w linkweft");
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.output, page + "\n");
  // The status is grep's, which is nonzero when no line matches.
  const CommandResult shown = run_command("man -l '" + page + "' | grep -c 'terminal too small'");
  EXPECT_EQ(shown.status, 0) << shown.output;
}

}  // namespace
}  // namespace linkweft
