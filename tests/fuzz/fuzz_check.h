#pragma once
// How a fuzz target reports a broken invariant: one line naming it, then a
// trap, which libFuzzer records as a crash and saves the input for.

#include <cstdio>

namespace linkweft::fuzz {

inline void check(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "broken invariant: %s\n", invariant);
  __builtin_trap();
}

}  // namespace linkweft::fuzz
