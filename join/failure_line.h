#pragma once
// The seam through which the program tells its host how a run failed, so
// that the host can say it in words on standard error once the screen is
// given back; the screen keeps its own error line, as it was.

#include <string>

#include "frame/fatal_error.h"

namespace linkweft {

class FailureLine {
 public:
  virtual ~FailureLine() = default;

  // Told once, as a failed run ends, of its fatal error.
  virtual void tell(const FatalError& failure) = 0;

  // Told once, as a run broken off before DONE! ends, where it stopped.
  virtual void tell_stop(const std::string& words) = 0;

  // Told, before anything is drawn, what the command line's replies could
  // not do as given (a set's name that a file has already): said first.
  virtual void tell_remark(const std::string& words) = 0;
};

}  // namespace linkweft
