#pragma once
// A long copy's progress: how far the copy of one source has got, shown
// outside the screen's grid wherever the host has room for it (a line below
// the grid, a window's title). The pacing is the same on every host: nothing
// in the copy's first second, then at most four times a second.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace linkweft {

// The seam a host fills to show a copy's progress.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;

  // Shows that `copied` of the `total` bytes of the source `name` (UTF-8,
  // as the report names it) are copied, `seconds_elapsed` seconds after the
  // copy's first report, in place of what it showed before. Returns whether
  // it was shown: a process in the background shows nothing, and is asked
  // again at the next report.
  virtual bool show_progress(std::string_view name, std::uint64_t copied, std::uint64_t total,
                             double seconds_elapsed) = 0;

  // Takes away what show_progress showed. Called once at the end of a copy
  // that showed something, and only then.
  virtual void end_progress() = 0;
};

// The progress of one copy, paced.
class CopyProgress {
 public:
  using Clock = std::chrono::steady_clock;
  // Where the time comes from; the steady clock but in tests.
  using Now = std::function<Clock::time_point()>;

  static constexpr Clock::duration first_shown_after = std::chrono::seconds(1);
  static constexpr Clock::duration shown_every = std::chrono::milliseconds(250);

  // The copy of the source `name`; `display` must outlive its progress.
  CopyProgress(ProgressDisplay& display, std::string_view name, Now now = Clock::now);
  // Takes away what was shown, however the copy ends.
  ~CopyProgress();
  CopyProgress(const CopyProgress&) = delete;
  CopyProgress& operator=(const CopyProgress&) = delete;

  // `copied` of `total` bytes are copied. The first report starts the copy's
  // clock; a report is shown once first_shown_after has passed since then
  // and shown_every since the last one shown.
  void report(std::uint64_t copied, std::uint64_t total);

 private:
  ProgressDisplay& display_;
  std::string name_;
  Now now_;
  std::optional<Clock::time_point> started_;
  std::optional<Clock::time_point> shown_;
};

}  // namespace linkweft
