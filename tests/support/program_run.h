#pragma once
// Runs the whole program in-process on the scripted keyboard, a recording
// display and the real file system (optionally through a fault injector),
// in a fresh working directory.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/shared/library_digests.h"
#include "join/copy_progress.h"
#include "join/failure_line.h"
#include "join/program.h"
#include "join/thread_starter.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/scripted_host.h"
#include "support/work_directory.h"

namespace linkweft::testing {

// A copy's progress as it was asked to be shown.
struct Shown {
  std::string name;
  std::uint64_t copied;
  std::uint64_t total;
  double seconds_elapsed;
  std::size_t part = 0;
  std::size_t parts = 0;
  bool operator==(const Shown&) const = default;
};

// Notes what it is asked to show; shows it unless told to refuse, as a
// process in the background does.
class RecordingProgress : public ProgressDisplay {
 public:
  bool show_progress(const Progress& progress) override {
    asked.push_back(Shown{std::string(progress.name), progress.copied, progress.total, progress.seconds_elapsed,
                          progress.part, progress.parts});
    seconds_left.push_back(progress.seconds_left);
    return !refusing;
  }
  void end_progress() override { ++ends; }

  std::vector<Shown> asked;
  std::vector<double> seconds_left;  // of each asked
  bool refusing = false;
  int ends = 0;
};

// Starts each thread as it is and counts them.
class CountingThreads : public ThreadStarter {
 public:
  std::thread start_thread(std::function<void()> body) override {
    ++started;
    return std::thread(std::move(body));
  }
  std::atomic<int> started = 0;
};

// A clock that moves only when the test moves it.
struct TestClock {
  CopyProgress::Clock::time_point now{};
  CopyProgress::Now reader() {
    return [this] { return now; };
  }
};

// Keeps the failure it is told of.
class RecordingFailureLine : public FailureLine {
 public:
  void tell(const FatalError& failure) override { told = failure; }
  void tell_stop(const std::string& words) override { stop = words; }
  void tell_remark(const std::string& words) override { remarks.push_back(words); }
  std::optional<FatalError> told;
  std::optional<std::string> stop;
  std::vector<std::string> remarks;
};

class ProgramRun {
 public:
  ProgramRun();

  // Runs the program once with the keys scripted so far; returns its status.
  int run();

  // This run's host, but for the keys, the file system and the break
  // statuses given.
  ProgramHost host_with(KeySource& keys, FileSystem& files, const BreakStatuses& break_statuses = shell_break_statuses);

  std::string row(int r) const { return row_text(display.shown, r); }
  // The rows of the final screen, trailing blanks cut, down to the last
  // non-blank one.
  std::string screen_text() const;

  WorkDirectory directory;
  HostFileSystem real_files;
  FaultFileSystem files{real_files};
  RecordingDisplay display;
  RecordingProgress progress;
  ScriptedKeys keys;
  CountingThreads threads;
  LibraryDigests digests;
  RecordingFailureLine failure_line;
  MachineSurvey survey;
};

}  // namespace linkweft::testing
