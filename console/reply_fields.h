#pragma once
// Taking fields out of a typed reply line, in UTF-8. Each take reads from
// the front of `rest` (the reply line from the read point to its end) and
// moves the read point past the field and its separator; what is left is
// never an error.

#include <string>
#include <string_view>

namespace linkweft {

// The next field as text, 0 to 255 characters: blanks skipped, then either a
// double-quoted value or everything up to the first comma. A longer value is
// cut to its first 255 characters; the read point still passes all of it.
std::string take_text_field(std::string_view& rest);

// The next field as a number in extended precision: a based integer after "&"
// or a decimal number; 0 when nothing there reads as a number. Every digit of
// a decimal significand counts toward its limit of 18, leading zeros too. A
// number that gives 0 because it is refused (too many digits, an exponent
// without digits or out of range, a based value past 16 bits) still moves the
// read point past all the characters read as part of it.
long double take_number_field(std::string_view& rest);

}  // namespace linkweft
