#pragma once
// How many rounds a test runs whose work is a count: as many as fit in a
// budget of wall time, never fewer than a floor nor more than a ceiling, so
// that a loaded machine runs fewer rounds instead of running out of time.

#include <chrono>
#include <ostream>

namespace linkweft::testing {

class RoundBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RoundBudget(int least, int most, Clock::duration budget)
      : least_(least), most_(most), until_(Clock::now() + budget) {}

  // Whether to start another round; counts it when so.
  bool another() {
    const bool wanted = done_ < least_ || (done_ < most_ && Clock::now() < until_);
    if (wanted) ++done_;
    return wanted;
  }

  // The rounds started so far.
  int done() const { return done_; }

 private:
  int least_;
  int most_;
  Clock::time_point until_;
  int done_ = 0;
};

inline std::ostream& operator<<(std::ostream& out, const RoundBudget& budget) {
  return out << budget.done() << " rounds";
}

}  // namespace linkweft::testing
