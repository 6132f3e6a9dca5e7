// The number text of any double or extended bit pattern.
//
// Input: 8 or 9 bytes give a double's bit pattern (the first 8), 10 or more
// an x87 extended value's (the first 10); shorter inputs are skipped.
// Extended patterns whose explicit integer bit disagrees with the exponent
// (pseudo-denormals, unnormals, pseudo-infinities and pseudo-NaNs) come out
// of no arithmetic, so that bit is set to agree first.
//
// Values beyond double's range keep every check but one: their exponent can
// take four digits, so their text may be 25 characters long instead of 24.

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "files/number_text.h"
#include "frame/fatal_error.h"
#include "fuzz_check.h"

namespace linkweft::fuzz {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended long double");

constexpr std::size_t double_bytes = 8;
constexpr std::size_t extended_bytes = 10;
constexpr std::size_t integer_bit_byte = 7;
constexpr std::uint8_t integer_bit = 0x80;
constexpr long double two_to_52 = 4503599627370496.0L;
// Half a unit in the sixteenth significant digit is at most 5E-16 of the
// value. The powers of ten that scale it to sixteen digits add their own
// rounding, more the larger the exponent: about 2E-18 of the value at most
// within double's range, 2E-17 beyond it, so a value that close to a tie may
// round either way.
constexpr long double half_unit_in_sixteenth_digit = 5e-16L;
constexpr long double double_scaling_room = 1e-17L;
constexpr long double extended_scaling_room = 1e-16L;
constexpr std::size_t shortest_text = 3;
constexpr std::size_t longest_double_text = 24;
constexpr std::size_t longest_extended_text = 25;

double double_from(const std::uint8_t* bytes) {
  double value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

long double extended_from(const std::uint8_t* bytes) {
  std::array<std::uint8_t, sizeof(long double)> pattern{};
  std::memcpy(pattern.data(), bytes, extended_bytes);
  const bool exponent_zero = pattern[8] == 0 && (pattern[9] & 0x7F) == 0;
  if (exponent_zero)
    pattern[integer_bit_byte] &= static_cast<std::uint8_t>(~integer_bit);
  else
    pattern[integer_bit_byte] |= integer_bit;
  long double value = 0;
  std::memcpy(&value, pattern.data(), sizeof value);
  return value;
}

bool within_double_range(long double magnitude) {
  return magnitude == 0 || (magnitude >= std::numeric_limits<double>::denorm_min() && magnitude <= DBL_MAX);
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

void check_body(const std::string& body, long double magnitude) {
  check(!body.empty() && body.find(' ') == std::string::npos, "body without blanks");
  char* end = nullptr;
  const long double read_back = std::strtold(body.c_str(), &end);
  check(*end == '\0', "body reads back as a number");
  const long double tolerance =
      half_unit_in_sixteenth_digit + (within_double_range(magnitude) ? double_scaling_room : extended_scaling_room);
  // A denormal extended value reads back to the nearest representable one.
  const long double error_allowed = tolerance * magnitude + std::numeric_limits<long double>::denorm_min();
  // Rounded to sixteen digits, the largest extended values read back past
  // the largest long double.
  const bool rounded_past_largest = std::isinf(read_back) && magnitude >= LDBL_MAX * (1 - tolerance);
  check(rounded_past_largest || std::fabs(read_back - magnitude) <= error_allowed, "body reads back to sixteen digits");
  if (magnitude < two_to_52 && magnitude == std::trunc(magnitude)) {
    check(all_digits(body) && read_back == magnitude, "whole numbers below 2^52 read back exactly");
  }
}

void check_text(const std::string& text, long double value) {
  const long double magnitude = std::fabs(value);
  const std::size_t longest = within_double_range(magnitude) ? longest_double_text : longest_extended_text;
  check(text.size() >= shortest_text && text.size() <= longest, "text length within its limits");
  check(text.back() == ' ', "text ends in a blank");
  if (value == 0) {
    check(text == " 0 ", "zero of either sign is \" 0 \"");
    return;
  }
  check(text.front() == (std::signbit(value) ? '-' : ' '), "sign character matches the sign");
  check_body(text.substr(1, text.size() - 2), magnitude);
}

void check_number_text(long double value) {
  std::string text;
  try {
    text = format_number(value);
  } catch (const FatalError& failure) {
    check(!std::isfinite(value), "finite values have a number text");
    check(failure.error_number == error::overflow, "NaN and infinity raise error 6");
    return;
  }
  check(std::isfinite(value), "NaN and infinity have no number text");
  check_text(text, value);
}

}  // namespace
}  // namespace linkweft::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace linkweft::fuzz;
  if (size >= extended_bytes)
    check_number_text(extended_from(data));
  else if (size >= double_bytes)
    check_number_text(double_from(data));
  return 0;
}
