#pragma once
// The arithmetic check for stores into single precision.

namespace linkweft {

// Rounds `value` to single precision. A magnitude that rounds beyond the
// largest finite single (from 2^128 - 2^103 up) overflows: raises error 6.
// Values too small for single precision become 0 or a denormal, silently.
float store_single(long double value);

}  // namespace linkweft
