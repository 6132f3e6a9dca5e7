#include "files/number_text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "frame/fatal_error.h"

namespace linkweft {

namespace {

constexpr int significant_digits = 16;
constexpr long double log10_of_2 = 0.301029995663981195213738894724493027L;

// Exact in double precision, so scaling by one of these keeps exact values exact.
constexpr double small_powers_of_ten[] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18,
};
constexpr int largest_small_power = 18;

// Ten to the power `exponent` (at least 0).
long double power_of_ten(int exponent) {
  if (exponent <= largest_small_power) {
    return small_powers_of_ten[exponent];
  }
  long double power = 1.0L;
  long double square = 10.0L;
  while (true) {
    if (exponent % 2 != 0) {
      power *= square;
    }
    exponent /= 2;
    if (exponent == 0) {
      return power;
    }
    square *= square;
  }
}

// `magnitude` times ten to the power `exponent` (at least 0). Past the
// largest finite power of ten, which only the tiniest extended values need,
// it scales in two steps.
long double times_power_of_ten(long double magnitude, int exponent) {
  if (exponent <= std::numeric_limits<long double>::max_exponent10) {
    return magnitude * power_of_ten(exponent);
  }
  return magnitude * power_of_ten(exponent / 2) * power_of_ten(exponent - exponent / 2);
}

// The power of ten near `magnitude`, estimated from its binary exponent:
// log10(magnitude) lies from this minus 0.5 up to this plus 0.81.
int decimal_exponent_estimate(long double magnitude) {
  return static_cast<int>(std::lround(std::ilogb(magnitude) * log10_of_2));
}

struct Significand {
  std::string digits;       // 16, or 17 when rounding carried to 10^16
  int last_digit_exponent;  // value = digits * 10^last_digit_exponent
};

// Scales `magnitude` to a 16-digit whole number and rounds it, ties to even.
Significand round_to_significant_digits(long double magnitude) {
  int last_digit_exponent = decimal_exponent_estimate(magnitude) - (significant_digits - 1);
  long double scaled = last_digit_exponent < 0 ? times_power_of_ten(magnitude, -last_digit_exponent)
                                               : magnitude / power_of_ten(last_digit_exponent);
  // The estimate puts `scaled` from 10^14.5 up to 10^15.81, so it can only
  // fall short of 16 digits, never exceed them.
  if (scaled < power_of_ten(significant_digits - 1)) {
    scaled *= 10.0L;
    --last_digit_exponent;
  }
  const auto rounded = static_cast<std::uint64_t>(std::nearbyint(scaled));
  return {std::to_string(rounded), last_digit_exponent};
}

std::string three_digit_exponent(int exponent) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (digits.size() < 3) {
    digits.insert(0, 3 - digits.size(), '0');
  }
  return (exponent < 0 ? "E-" : "E+") + digits;
}

void drop_trailing_fraction_zeros(std::string& mantissa) {
  if (mantissa.find('.') == std::string::npos) {
    return;
  }
  mantissa.erase(mantissa.find_last_not_of('0') + 1);
  if (mantissa.back() == '.') {
    mantissa.pop_back();
  }
}

std::string exponent_form(const Significand& significand) {
  const int digit_count = static_cast<int>(significand.digits.size());
  std::string mantissa = significand.digits.substr(0, 1) + "." + significand.digits.substr(1);
  drop_trailing_fraction_zeros(mantissa);
  return mantissa + three_digit_exponent(significand.last_digit_exponent + digit_count - 1);
}

// No leading 0: a value below 1 starts with the point.
std::string fixed_form(const Significand& significand) {
  std::string body = significand.digits;
  if (significand.last_digit_exponent < 0) {
    body.insert(body.size() - static_cast<std::size_t>(-significand.last_digit_exponent), 1, '.');
  }
  drop_trailing_fraction_zeros(body);
  return body;
}

std::string scaled_body(long double magnitude) {
  const Significand significand = round_to_significant_digits(magnitude);
  const bool fits_fixed_form =
      significand.last_digit_exponent >= -significant_digits && significand.last_digit_exponent <= 0;
  return fits_fixed_form ? fixed_form(significand) : exponent_form(significand);
}

std::string nonzero_body(long double magnitude) {
  const int estimate = decimal_exponent_estimate(magnitude);
  const bool whole_below_2_to_52 =
      estimate >= 0 && estimate <= significant_digits - 1 && std::trunc(magnitude) == magnitude;
  if (whole_below_2_to_52) {
    return std::to_string(static_cast<std::uint64_t>(magnitude));
  }
  return scaled_body(magnitude);
}

}  // namespace

std::string format_number(long double value) {
  if (!std::isfinite(value)) {
    raise_fatal_error(error::overflow);
  }
  if (value == 0.0L) {
    return " 0 ";
  }
  const char sign = std::signbit(value) ? '-' : ' ';
  return sign + nonzero_body(std::fabs(value)) + ' ';
}

std::string format_count(std::uint64_t count) { return ' ' + std::to_string(count) + ' '; }

}  // namespace linkweft
