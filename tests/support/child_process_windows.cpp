// Windows has no fork: the child is the test program itself again, run for
// the current test alone. It replays the test up to the call whose turn it
// is, skipping the checks of the calls before it, runs that call's checks
// and ends there, as a forked child would.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/child_process.h"

namespace linkweft::testing {

namespace {

constexpr const char* turn_variable = "LINKWEFT_CHILD_CHECKS";

std::string current_test_name() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test->test_suite_name()) + "." + test->name();
}

// Which call of the current test this is, from 1.
int next_call() {
  static std::string test;
  static int calls = 0;
  if (current_test_name() != test) {
    test = current_test_name();
    calls = 0;
  }
  return ++calls;
}

// Runs this program for the current test with the call `turn` to check;
// its exit code, or -1 when it could not be run.
long run_child(int turn) {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_filter=";
  for (const char c : current_test_name()) command.push_back(static_cast<wchar_t>(c));
  SetEnvironmentVariableA(turn_variable, std::to_string(turn).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  SetEnvironmentVariableA(turn_variable, nullptr);
  if (!started) return -1;
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return static_cast<long>(code);
}

}  // namespace

void expect_in_child_process(const std::function<void()>& checks) {
  const int call = next_call();
  if (const char* turn = std::getenv(turn_variable)) {
    if (std::atoi(turn) != call) return;
    checks();
    std::fflush(nullptr);
    ExitProcess(::testing::Test::HasFailure() ? 1 : 0);
  }
  std::fflush(nullptr);
  EXPECT_EQ(run_child(call), 0) << "a check in the child process failed";
}

}  // namespace linkweft::testing
