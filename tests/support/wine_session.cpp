#include "support/wine_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace linkweft::testing {

namespace {

// The environment a Windows program of the tests gets, besides the
// terminal session's own. Wine names Linux files, and draws its console on
// the terminal, in the locale's character set: UTF-8, as a Windows volume
// holds any name.
std::vector<std::pair<std::string, std::string>> wine_environment(const WineSetup& setup) {
  return {{"WINEPREFIX", setup.prefix.string()}, {"WINEDEBUG", "-all"}, {"LANG", "C.UTF-8"}};
}

int wait_status_of(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

void start_wine_off_terminals(const WineSetup& setup) {
  const pid_t child = fork();
  if (child < 0) FAIL() << "fork failed";
  if (child == 0) {
    // Its own session, on /dev/null: no terminal of the test's at all.
    setsid();
    const int nothing = open("/dev/null", O_RDWR);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(nothing, fd);
    setenv("WINEPREFIX", setup.prefix.c_str(), 1);
    execl("/bin/sh", "sh", setup.wine_run.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const int status = wait_status_of(child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wine-run failed: " << status;
  // Wine's console on a terminal is slow to come the first time, and on a
  // busy machine the first program on it could end before the console had
  // given the terminal back: one short run on a terminal of its own first.
  PtySession warm_up(windows_program_on(setup, 25, 80, {"--version"}));
  warm_up.wait_exit(std::chrono::seconds(30));
}

PtyOptions windows_program_on(const WineSetup& setup, int rows, int columns, std::vector<std::string> arguments,
                              std::vector<std::pair<std::string, std::string>> environment) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  options.command = {"/bin/sh", setup.wine_run.string(), "--direct", setup.program.string()};
  options.command.insert(options.command.end(), arguments.begin(), arguments.end());
  options.environment = wine_environment(setup);
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

bool wait_for_raw_input(PtySession& session) {
  return session.wait_until([&session] { return (session.termios_now().c_lflag & (ICANON | ECHO)) == 0; });
}

PlainRunOptions windows_program_without_console(const WineSetup& setup) {
  PlainRunOptions options;
  options.command = {"/bin/sh", setup.wine_run.string(), "--direct", setup.program.string()};
  options.environment = wine_environment(setup);
  return options;
}

}  // namespace linkweft::testing
