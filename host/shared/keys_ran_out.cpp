/*
 * Writes the message to standard error and returns the exit status, without ending the program
 * itself.
 */
#include "host/shared/keys_ran_out.h"

#include <cstdio>

#include "frame/ways_out.h"

namespace linkweft {

int report_keys_ran_out(bool after_a_screen) {
  if (after_a_screen) std::fputc('\n', stderr);
  std::fputs("linkweft: standard input ended before the dialogue did\n", stderr);
  return keys_ran_out_status;
}

}  // namespace linkweft
