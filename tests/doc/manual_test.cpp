// The manual page: it renders cleanly, names the version, explains every
// error number the program has, and is found after an install as the README
// says.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "doc/shell_commands.h"
#include "host/shared/command_line.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

const std::string manual = LINKWEFT_SOURCE_DIR "/doc/linkweft.1";

using testing::contents_of;
using testing::have;
using testing::run_command;
using CommandResult = testing::CommandResult;

// The text of section `name`, up to the next section.
std::string section(const std::string& page, const std::string& name) {
  const std::string heading = ".SH " + name + "\n";
  const std::size_t start = page.find(heading);
  if (start == std::string::npos) return "";
  const std::size_t end = page.find("\n.SH ", start + heading.size());
  return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every error number the program defines, read from its source.
std::set<int> defined_error_numbers() {
  const std::string header = contents_of(LINKWEFT_SOURCE_DIR "/frame/fatal_error.h");
  const std::regex constant(R"(inline constexpr int \w+ = (\d+);)");
  std::set<int> numbers;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), constant); it != std::sregex_iterator(); ++it) {
    numbers.insert(std::stoi((*it)[1]));
  }
  return numbers;
}

TEST(Manual, RendersWithoutWarnings) {
  if (!have("groff")) GTEST_SKIP() << "groff is not installed";
  const CommandResult rendered = run_command("groff -man -ww -z '" + manual + "'");
  EXPECT_EQ(rendered.status, 0);
  EXPECT_EQ(rendered.output, "");
}

TEST(Manual, NamesTheProgramsVersion) {
  const std::string page = contents_of(manual);
  const std::string title = page.substr(0, page.find('\n'));
  EXPECT_NE(title.find("\"linkweft " LINKWEFT_PROJECT_VERSION "\""), std::string::npos) << title;
}

TEST(Manual, ExplainsEveryErrorNumber) {
  const std::string errors = section(contents_of(manual), "ERRORS");
  ASSERT_NE(errors, "");
  const std::set<int> numbers = defined_error_numbers();
  ASSERT_GE(numbers.size(), 15U) << "the error numbers were not found in the source";
  for (const int number : numbers) {
    const std::regex mentioned("(^|[^0-9])" + std::to_string(number) + "([^0-9]|$)");
    EXPECT_TRUE(std::regex_search(errors, mentioned)) << "error " << number << " is not explained";
  }
}

TEST(Manual, DescribesTheOptionsTheLastReplyAndHowARunEnds) {
  const std::string page = contents_of(manual);
  for (const char* said : {"output=", "the destination question", "stands for the whole split", "status 2"}) {
    EXPECT_NE(section(page, "OPTIONS").find(said), std::string::npos) << said;
  }
  EXPECT_NE(section(page, "THE LAST REPLY").find("1E+39"), std::string::npos);
  EXPECT_NE(section(page, "ENDING A RUN").find("Ctrl+C"), std::string::npos);
}

// The statuses of a table, each written without blanks or quotes, "to"
// and "-" alike: "5 to 76" and "5-76" both read "5-76".
std::string status_written(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '"'; });
  if (const std::size_t to = text.find("to"); to != std::string::npos) text.replace(to, 2, 1, '-');
  return text;
}

std::vector<std::string> manual_statuses() {
  std::istringstream lines(section(contents_of(manual), "EXIT STATUS"));
  std::vector<std::string> statuses;
  for (std::string line; std::getline(lines, line);) {
    if (line != ".TP" || !std::getline(lines, line)) continue;
    statuses.push_back(status_written(line.substr(line.find(' ') + 1)));
  }
  return statuses;
}

std::vector<std::string> readme_statuses() {
  std::istringstream lines(contents_of(LINKWEFT_README));
  std::vector<std::string> statuses;
  std::string line;
  while (std::getline(lines, line) && line != "| Status | Meaning |") {
  }
  std::getline(lines, line);  // the rule under the heading
  while (std::getline(lines, line) && line.starts_with("| ")) {
    statuses.push_back(status_written(line.substr(2, line.find(" |", 2) - 2)));
  }
  return statuses;
}

std::vector<std::string> help_statuses() {
  const std::vector<std::string> arguments = {"--help"};
  std::istringstream lines(*read_command_line(arguments, HostSystem::posix).answer);
  std::vector<std::string> statuses;
  std::string line;
  while (std::getline(lines, line) && line != "Exit status:") {
  }
  while (std::getline(lines, line) && !line.empty()) {
    if (line.starts_with("  ") && line[2] != ' ')
      statuses.push_back(status_written(line.substr(2, line.find("  ", 2) - 2)));
  }
  return statuses;
}

// One table of exit statuses, the same in the manual, the README and the
// help: what a script can test.
TEST(Manual, TheExitStatusesAreOneTableInTheManualTheReadmeAndTheHelp) {
  const std::vector<std::string> expected = {"0", "1", "2", "3", "5-76", "129", "130", "143", "128+n"};
  EXPECT_EQ(manual_statuses(), expected);
  EXPECT_EQ(readme_statuses(), expected);
  EXPECT_EQ(help_statuses(), expected);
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
  const CommandResult found = run_command("MANPATH='" + prefix + "/share/man:' man -w linkweft");
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.output, page + "\n");
  const CommandResult shown = run_command("man -l '" + page + "' | grep -c 'terminal too small'");
  EXPECT_EQ(shown.status, 0) << shown.output;
}

}  // namespace
}  // namespace linkweft
