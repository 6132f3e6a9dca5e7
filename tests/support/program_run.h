#pragma once
// Runs the whole program in-process on the scripted keyboard, a recording
// display and the real file system (optionally through a fault injector),
// in a fresh working directory.

#include <string>

#include "join/program.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/scripted_host.h"
#include "support/work_directory.h"

namespace linkweft::testing {

class ProgramRun {
 public:
  ProgramRun();

  // Runs the program once with the keys scripted so far; returns its status.
  int run();

  std::string row(int r) const { return row_text(display.shown, r); }
  // The rows of the final screen, trailing blanks cut, down to the last
  // non-blank one.
  std::string screen_text() const;

  WorkDirectory directory;
  HostFileSystem real_files;
  FaultFileSystem files{real_files};
  RecordingDisplay display;
  ScriptedKeys keys;
  MachineSurvey survey;
};

}  // namespace linkweft::testing
