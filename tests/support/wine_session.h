#pragma once
// Running a Windows build's linkweft.exe under Wine: on a pseudo-terminal,
// as the terminal tests run linkweft, where Wine's console draws on the
// terminal; or without any terminal, where the program has no console.
// Either goes through wine-run --direct, which starts the program again
// when Wine itself fails to start it.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/plain_run.h"
#include "support/pty_session.h"

namespace linkweft::testing {

struct WineSetup {
  std::filesystem::path program;   // linkweft.exe, or another Windows program
  std::filesystem::path prefix;    // the Wine prefix to run in
  std::filesystem::path wine_run;  // tests/host/windows/wine-run
};

// Starts Wine's server and services off any terminal (wine-run without a
// program), so that none of them holds a test's terminal open. Fails the
// test when that cannot be done.
void start_wine_off_terminals(const WineSetup& wine);

// Options for `wine.program` with `arguments` under Wine on a terminal of
// `rows` x `columns`, in the current directory.
PtyOptions windows_program_on(const WineSetup& wine, int rows, int columns, std::vector<std::string> arguments = {},
                              std::vector<std::pair<std::string, std::string>> environment = {});

// Waits until Wine's console reads the terminal's keys one by one. It puts
// the terminal into raw input only a moment after the program has drawn its
// first screen; keys typed before that are echoed and held back by the
// terminal itself, which no Windows console does.
bool wait_for_raw_input(PtySession& session);

// Options for running `wine.program` under Wine with no terminal at all,
// so that it has no console (after start_wine_off_terminals).
PlainRunOptions windows_program_without_console(const WineSetup& wine);

}  // namespace linkweft::testing
