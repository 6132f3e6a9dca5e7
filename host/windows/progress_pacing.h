#pragma once
// When a long copy's progress is worth showing: not in its first second,
// then a few times a second.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace linkweft {

class ProgressPacing {
 public:
  // Whether progress reported now is to be shown; the first call starts the
  // copy's clock.
  bool due();

  // Seconds since the copy's first report.
  double seconds_elapsed() const;

  // Ends the copy; whether any progress was shown.
  bool end();

 private:
  using Clock = std::chrono::steady_clock;

  std::optional<Clock::time_point> started_;
  std::optional<Clock::time_point> shown_;
};

// One line telling how far a copy has got: "copied 5000000 of 10000000
// bytes  50%", then the rate once time has passed ("  12.5 MB/s").
std::string progress_text(std::uint64_t copied, std::uint64_t total, double seconds_elapsed);

}  // namespace linkweft
