#pragma once
// How a copy's progress reaches the user, chosen by --progress= or
// LINKWEFT_PROGRESS: shown by the host as it is by default; drawn nowhere
// (quiet); shown only at each part and each tenth of the way, without the
// rate and the time left that would change at every update (milestones),
// for a terminal that is read aloud or in braille; or written as lines to a
// descriptor for another program (fd:N), each
//   <percent> <copied> <total> <part> <parts>
// the percentage never going back within a copy, and a last line at its end.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "join/copy_progress.h"

namespace linkweft {

struct ProgressMode {
  enum class Kind { shown, quiet, milestones, lines };
  Kind kind = Kind::shown;
  int descriptor = -1;  // for lines
};

// "quiet", "milestones" or "fd:N" (N a descriptor number); nothing for any
// other text.
std::optional<ProgressMode> progress_mode_of(std::string_view text);

// The seam a host fills to take the lines of fd:N.
class ProgressLines {
 public:
  virtual ~ProgressLines() = default;
  // Writes `line` and its line feed whole; false once the descriptor takes
  // nothing more (the program reading it went away).
  virtual bool write_line(std::string_view line) = 0;
};

// The line of `progress` for fd:N, with `percent` as the stream has it.
std::string progress_line(const Progress& progress, int percent);

// Shows nothing, and says it did so the pacing goes on.
class QuietProgress final : public ProgressDisplay {
 public:
  bool show_progress(const Progress&) override { return true; }
  void end_progress() override {}
};

// Passes on to `shown` a report at each new part and each tenth of the way,
// in the wording of its bytes alone.
class MilestoneProgress final : public ProgressDisplay {
 public:
  explicit MilestoneProgress(ProgressDisplay& shown) : shown_(shown) {}
  bool show_progress(const Progress& progress) override;
  void end_progress() override;

 private:
  ProgressDisplay& shown_;
  bool any_shown_ = false;
  std::size_t part_ = 0;
  int tenth_ = -1;
  bool stopping_ = false;
};

// Writes a line to `lines` at each report it is asked to show, and one of
// the copy's last state at its end.
class LineProgress final : public ProgressDisplay {
 public:
  explicit LineProgress(ProgressLines& lines) : lines_(lines) {}
  bool show_progress(const Progress& progress) override;
  void end_progress() override;
  void note_progress(const Progress& progress) override;

 private:
  void write(const Progress& progress);

  ProgressLines& lines_;
  bool open_ = true;  // until the descriptor takes no more
  int percent_ = 0;
  Progress last_;  // its numbers; the name is not kept
};

// The display `mode` asks for, over the host's own `shown`; `lines` takes
// fd:N's lines (nothing where the host gives none: shown then).
class ChosenProgress {
 public:
  ChosenProgress(const ProgressMode& mode, ProgressDisplay& shown, ProgressLines* lines);
  ChosenProgress(const ChosenProgress&) = delete;
  ChosenProgress& operator=(const ChosenProgress&) = delete;
  ProgressDisplay& display() { return *chosen_; }

 private:
  QuietProgress quiet_;
  MilestoneProgress milestones_;
  std::optional<LineProgress> lines_;
  ProgressDisplay* chosen_;
};

}  // namespace linkweft
