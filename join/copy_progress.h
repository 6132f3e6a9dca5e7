#pragma once
// A long copy's progress: how far the copy of one source, or of a set's
// parts, has got, shown outside the screen's grid wherever the host has room
// for it (a line below the grid, a window's title). The pacing is the same
// on every host: nothing in a copy's first 0.3 s, then at most four times
// a second; a set's part shown as it starts, so that quick parts show too.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace linkweft {

// What a copy's progress says: the source being copied (UTF-8, as the report
// names it) and the bytes copied of its total; for a part of a set that a
// pattern took, its place in the set (from 1) and the number of parts, the
// counts then being those of the whole set.
struct Progress {
  std::string_view name;
  std::uint64_t copied = 0;
  std::uint64_t total = 0;
  double seconds_elapsed = 0;  // since the copy's (or the set's) first report
  std::size_t part = 0;        // 0 for a source of its own
  std::size_t parts = 0;
  // A break came: the join stops after this source (or part), and a second
  // one stops it now.
  bool stopping = false;
  // Not a copy but the mend of this many damaged slices, the first of them
  // in `name`; `copied` of `total` is the share of it done.
  std::size_t mending = 0;
  // Bytes a second over the last recent_window (CopyProgress fills them), and the seconds left at
  // that rate; none (0 and -1) until a quarter second has been timed.
  double recent_rate = 0;
  double seconds_left = -1;
};

// The seam a host fills to show a copy's progress.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;

  // Shows `progress` in place of what it showed before. Returns whether it
  // was shown: a process in the background shows nothing, and is asked
  // again at the next report.
  virtual bool show_progress(const Progress& progress) = 0;

  // Takes away what show_progress showed. Called once at the end of a copy
  // (or of a set's) that showed something, and only then.
  virtual void end_progress() = 0;

  // Told of every report, shown or not, before it is paced: a display that
  // ends on the copy's last state keeps it.
  virtual void note_progress(const Progress& /*progress*/) {}
};

// The progress of one copy, or of every part of a set, paced. Its rate is
// the recent one, so that parts read from the cache at first do not make
// the time left a promise that the disk then breaks; and the time left
// shown never rises by more than the time passed since it was last shown.
class CopyProgress {
 public:
  using Clock = std::chrono::steady_clock;
  // Where the time comes from; the steady clock but in tests.
  using Now = std::function<Clock::time_point()>;

  static constexpr Clock::duration first_shown_after = std::chrono::milliseconds(300);
  static constexpr Clock::duration shown_every = std::chrono::milliseconds(250);
  static constexpr Clock::duration recent_window = std::chrono::seconds(30);

  // `display` must outlive the progress.
  explicit CopyProgress(ProgressDisplay& display, Now now = Clock::now);
  // Takes away what was shown, however the copy ends.
  ~CopyProgress();
  CopyProgress(const CopyProgress&) = delete;
  CopyProgress& operator=(const CopyProgress&) = delete;

  // The copy stands as `progress` says (its time aside). The first report
  // starts the clock; a report is shown once first_shown_after has passed
  // since then and shown_every since the last one shown, and at once when
  // it is the first of a set's part or the first to be `stopping`.
  void report(Progress progress);

 private:
  ProgressDisplay& display_;
  Now now_;
  std::optional<Clock::time_point> started_;
  std::optional<Clock::time_point> shown_;
  bool stopping_shown_ = false;
  std::size_t part_shown_ = 0;  // the set's part last shown
  // The bytes copied by each time, a quarter second apart at least, from
  // the last before the recent window on.
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
  double left_shown_ = -1;
};

}  // namespace linkweft
