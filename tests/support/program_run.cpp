#include "support/program_run.h"

#include "frame/pending_break.h"

namespace linkweft::testing {

ProgramRun::ProgramRun() {
  survey.system_major_version = 6;
  survey.memory_available = 1u << 30;
}

int ProgramRun::run() {
  const int status = run_program(host_with(keys, files));
  clear_pending_break();
  return status;
}

ProgramHost ProgramRun::host_with(KeySource& chosen_keys, FileSystem& chosen_files,
                                  const BreakStatuses& break_statuses) {
  return ProgramHost{display, progress,     chosen_keys, chosen_files,  threads,
                     digests, failure_line, survey,      break_statuses};
}

std::string ProgramRun::screen_text() const {
  std::string text;
  std::string pending;
  for (int r = 1; r <= Grid::rows; ++r) {
    std::string line = row(r);
    line.erase(line.find_last_not_of(' ') + 1);
    pending += line + "\n";
    if (!line.empty()) {
      text += pending;
      pending.clear();
    }
  }
  return text;
}

}  // namespace linkweft::testing
