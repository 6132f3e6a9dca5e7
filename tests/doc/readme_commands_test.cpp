// The README's set-up commands are the ones this checkout runs: its first
// command is the script that builds and starts the program, its test
// command is the one continuous integration calls, and each package list
// it gives is the one packaging/prerequisites installs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "doc/shell_commands.h"
#include "support/work_directory.h"

namespace linkweft {
namespace {

using testing::contents_of;
using testing::run_command;

const std::string source_dir = LINKWEFT_SOURCE_DIR;

// The README from `heading` to the next heading of its level.
std::string readme_section(const std::string& heading) {
  const std::string readme = contents_of(LINKWEFT_README);
  const std::size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return "";
  const std::size_t end = readme.find("\n## ", start + heading.size() + 1);
  return readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The commands of a section: each line indented four blanks, in order.
std::vector<std::string> commands_of(const std::string& section) {
  std::istringstream lines(section);
  std::vector<std::string> commands;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("    ")) commands.push_back(line.substr(4));
  }
  return commands;
}

// The words of the first `quoted` run after `lead` in `text`, the lines
// it spans joined: "the packages `cmake g++`" gives {"cmake", "g++"}.
std::vector<std::string> listed_after(const std::string& text, const std::string& lead) {
  const std::size_t start = text.find(lead + "`");
  if (start == std::string::npos) return {};
  const std::size_t from = start + lead.size() + 1;
  std::istringstream words(text.substr(from, text.find('`', from) - from));
  std::vector<std::string> listed;
  for (std::string word; words >> word;) listed.push_back(word);
  return listed;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream lines(text);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  return all;
}

// What the prerequisites list holds for `work`, packages and scripts apart.
struct Needs {
  std::vector<std::string> packages;
  std::vector<std::string> scripts;
};

Needs needs_of(const std::string& work) {
  const testing::CommandResult listed = run_command("bash '" + source_dir + "/packaging/prerequisites' --list " + work);
  EXPECT_EQ(listed.status, 0) << listed.output;
  Needs needs;
  for (const std::string& need : lines_of(listed.output)) {
    (need.starts_with("packaging/") ? needs.scripts : needs.packages).push_back(need);
  }
  return needs;
}

TEST(ReadmeCommands, TheFirstBuildsAndStartsTheProgramAndTheSecondIsWhatIntegrationRuns) {
  const std::vector<std::string> commands = commands_of(readme_section("## On a fresh Debian machine"));
  ASSERT_GE(commands.size(), 3U);
  EXPECT_EQ(commands[0], "./run");
  EXPECT_EQ(access((source_dir + "/run").c_str(), X_OK), 0) << "run is not executable";
  // The plain CMake lines build what ./run builds.
  EXPECT_EQ(commands[1],
            "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLINKWEFT_TESTS=OFF && cmake --build build "
            "-j\"$(nproc)\" && ./build/linkweft");
  const std::string run = contents_of(source_dir + "/run");
  EXPECT_NE(run.find("-DCMAKE_BUILD_TYPE=Release -DLINKWEFT_TESTS=OFF"), std::string::npos);
  EXPECT_NE(run.find("exec \"$build/linkweft\" \"$@\""), std::string::npos);
  EXPECT_EQ(commands[2], "./run-tests");
  const std::vector<std::string> integration = lines_of(contents_of(source_dir + "/.ci/run"));
  EXPECT_NE(std::find(integration.begin(), integration.end(), "./run-tests"), integration.end());
}

// Each list the README gives is the one that is installed: for the plain
// build beside ./run, and for the release command.
TEST(ReadmeCommands, EveryPackageListIsTheOneThePrerequisitesInstall) {
  const Needs build = needs_of("build");
  ASSERT_FALSE(build.packages.empty());
  EXPECT_EQ(listed_after(readme_section("## On a fresh Debian machine"), "once the packages "), build.packages);
  EXPECT_TRUE(build.scripts.empty());

  const std::string install = readme_section("## Install");
  const Needs release = needs_of("release");
  EXPECT_EQ(listed_after(install, "the packages "), release.packages);
  ASSERT_FALSE(release.scripts.empty());
  for (const std::string& script : release.scripts) {
    EXPECT_NE(install.find("`" + script + "`"), std::string::npos) << script << " is not named";
  }
  const std::vector<std::string> commands = commands_of(install);
  EXPECT_NE(std::find(commands.begin(), commands.end(),
                      "packaging/prerequisites release && cmake --workflow --preset release"),
            commands.end());
}

// A copy of ./run on a machine without cmake, as a user who is not root:
// it says what to install and stops, building nothing and printing nothing
// on standard output.
TEST(ReadmeCommands, RunWithoutTheBuildsPackagesPrintsTheLineToRunAndBuildsNothing) {
  testing::WorkDirectory directory;
  ASSERT_EQ(chmod(directory.path().c_str(), 0755), 0);
  std::filesystem::create_directories("checkout/packaging");
  std::filesystem::copy_file(source_dir + "/run", "checkout/run");
  std::filesystem::copy_file(source_dir + "/packaging/prerequisites", "checkout/packaging/prerequisites");
  // Every tool the scripts use but cmake.
  std::filesystem::create_directory("bin");
  for (const char* tool : {"bash", "dirname", "id", "sed", "g++", "make"}) {
    const testing::CommandResult found = run_command(std::string("command -v ") + tool);
    ASSERT_EQ(found.status, 0) << tool;
    std::filesystem::create_symlink(found.output.substr(0, found.output.find('\n')), std::string("bin/") + tool);
  }
  const std::string as_user = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const testing::CommandResult ran =
      run_command("{ " + as_user + "env PATH='" + directory.path() + "/bin' checkout/run >stdout.txt </dev/null; }");
  if (!as_user.empty() && ran.output.starts_with("setpriv")) GTEST_SKIP() << "cannot leave root here";
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(contents_of("stdout.txt"), "");
  const std::vector<std::string> said = lines_of(ran.output);
  ASSERT_EQ(said.size(), 2U) << ran.output;
  EXPECT_EQ(said[0], "The build needs what this machine lacks; as root, run:");
  EXPECT_EQ(said[1], "  sudo apt-get install -y cmake");
  EXPECT_FALSE(std::filesystem::exists("checkout/build"));
}

}  // namespace
}  // namespace linkweft
