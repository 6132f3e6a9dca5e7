#include "support/plain_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "support/child_environment.h"

namespace linkweft::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto guard = std::chrono::seconds(10);

struct Ends {
  int read = -1;
  int write = -1;
};

Ends make_pipe() {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
  return Ends{ends[0], ends[1]};
}

void write_all(int descriptor, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    done += static_cast<std::size_t>(count);
  }
}

// Reads both descriptors to their ends; false on the guard's timeout.
bool read_to_end(int output, int errors, std::string& output_text, std::string& error_text,
                 Clock::time_point deadline) {
  std::array<pollfd, 2> watched = {{{output, POLLIN, 0}, {errors, POLLIN, 0}}};
  std::array<std::string*, 2> texts = {&output_text, &error_text};
  while (watched[0].fd >= 0 || watched[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (poll(watched.data(), watched.size(), static_cast<int>(left)) < 0 && errno != EINTR) return false;
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t count = read(watched[i].fd, chunk, sizeof chunk);
      if (count > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(count));
      } else if (!(count < 0 && errno == EINTR)) {
        watched[i].fd = -1;
      }
    }
  }
  return true;
}

}  // namespace

PlainRun run_plainly(const PlainRunOptions& options) {
  std::vector<std::string> arguments = options.command;
  if (arguments.empty()) arguments.push_back(LINKWEFT_BINARY);
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment = child_environment(options.environment);
  const Ends input = make_pipe();
  const Ends output = make_pipe();
  const Ends errors = make_pipe();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
  if (options.output_file.empty()) {
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_adddup2(&actions, errors.write, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
  if (options.own_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);

  pid_t child = -1;
  const int spawned = posix_spawn(&child, arguments[0].c_str(), &actions, &attributes, pointers_to(arguments).data(),
                                  pointers_to(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  for (const int end : {input.read, output.write, errors.write}) close(end);
  PlainRun run;
  if (spawned != 0) {
    ADD_FAILURE() << "posix_spawn: " << std::strerror(spawned);
    for (const int end : {input.write, output.read, errors.read}) close(end);
    return run;
  }
  // A program that ends before taking all of it must not end the test.
  const sighandler_t pipe_action = signal(SIGPIPE, SIG_IGN);
  write_all(input.write, options.input);
  close(input.write);
  signal(SIGPIPE, pipe_action);
  if (!read_to_end(output.read, errors.read, run.output, run.errors, Clock::now() + guard)) {
    ADD_FAILURE() << "the program did not end; its output so far:\n" << run.output;
    kill(child, SIGKILL);
  }
  close(output.read);
  close(errors.read);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

std::string encoded_by_iconv(const std::string& text, const std::string& encoding) {
  PlainRunOptions options;
  options.command = {"/usr/bin/iconv", "-f", "UTF-8", "-t", encoding};
  options.input = text;
  const PlainRun run = run_plainly(options);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  return run.output;
}

}  // namespace linkweft::testing
