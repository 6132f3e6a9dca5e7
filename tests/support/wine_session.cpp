#include "support/wine_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace linkweft::testing {

namespace {

using Clock = std::chrono::steady_clock;

const char* const wine = "/usr/lib/wine/wine64";

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// The environment a Windows program of the tests gets, besides the
// terminal session's own.
std::vector<std::pair<std::string, std::string>> wine_environment(const WineSetup& setup) {
  return {{"WINEPREFIX", setup.prefix.string()}, {"WINEDEBUG", "-all"}};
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
}

PtyOptions windows_program_on(const WineSetup& setup, int rows, int columns, std::vector<std::string> arguments,
                              std::vector<std::pair<std::string, std::string>> environment) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  options.command = {wine, setup.program.string()};
  options.command.insert(options.command.end(), arguments.begin(), arguments.end());
  options.environment = wine_environment(setup);
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  return options;
}

bool wait_for_raw_input(PtySession& session) {
  return session.wait_until([&session] { return (session.termios_now().c_lflag & (ICANON | ECHO)) == 0; });
}

DetachedRun run_without_console(const WineSetup& setup, const std::string& input, std::chrono::milliseconds timeout) {
  DetachedRun run;
  std::array<int, 2> to_child{}, from_child{};
  if (pipe2(to_child.data(), O_CLOEXEC) != 0 || pipe2(from_child.data(), O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return run;
  }
  if (child == 0) {
    setsid();
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    const int nothing = open("/dev/null", O_WRONLY);
    dup2(nothing, STDERR_FILENO);
    for (const auto& [name, value] : wine_environment(setup)) setenv(name.c_str(), value.c_str(), 1);
    execl(wine, wine, setup.program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  close(from_child[1]);
  // The keys all at once, then the end of the input.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(to_child[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    ADD_FAILURE() << "could not write the keys";
  close(to_child[1]);
  const Clock::time_point deadline = Clock::now() + timeout;
  std::array<char, 4096> buffer;
  for (;;) {
    pollfd ready{from_child[0], POLLIN, 0};
    if (poll(&ready, 1, milliseconds_until(deadline)) <= 0) {
      ADD_FAILURE() << "the program did not end in time";
      kill(child, SIGKILL);
      break;
    }
    const ssize_t got = read(from_child[0], buffer.data(), buffer.size());
    if (got <= 0) break;
    run.output.append(buffer.data(), static_cast<std::size_t>(got));
  }
  close(from_child[0]);
  const int status = wait_status_of(child);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

}  // namespace linkweft::testing
