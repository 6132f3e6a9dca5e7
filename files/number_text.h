#pragma once
// The text form of a number as numeric output writes it: a sign character
// (blank or "-"), the body, one blank.

#include <cstdint>
#include <string>

namespace linkweft {

// Returns the number text of `value`: whole numbers below 2^52 digit for digit,
// anything else to 16 significant digits in fixed or exponent form.
// A NaN or an infinity has no number text: raises error 6 (overflow).
std::string format_number(long double value);

// Returns the number text of a count of bytes: a blank, its decimal digits, a
// blank, at any size. Below 2^52 it is the same text as format_number's.
std::string format_count(std::uint64_t count);

}  // namespace linkweft
