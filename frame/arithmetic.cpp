#include "frame/arithmetic.h"

#include <cmath>

#include "frame/fatal_error.h"

namespace linkweft {

float store_single(long double value) {
  const auto single = static_cast<float>(value);
  if (std::isinf(single) && !std::isinf(value)) raise_fatal_error(error::overflow);
  return single;
}

}  // namespace linkweft
