#pragma once
// The text form of a number as numeric output writes it: a sign character
// (blank or "-"), the body, one blank.

#include <string>

namespace linkweft {

// Returns the number text of `value`: whole numbers below 2^52 digit for digit,
// anything else to 16 significant digits in fixed or exponent form.
// A NaN or an infinity has no number text: raises error 6 (overflow).
std::string format_number(long double value);

}  // namespace linkweft
