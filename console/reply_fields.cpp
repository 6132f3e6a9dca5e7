#include "console/reply_fields.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "frame/utf8.h"

namespace linkweft {

namespace {

constexpr std::size_t max_text_length = 255;
constexpr int max_significand_digits = 18;
constexpr int max_written_exponent = 324;
constexpr int max_effective_exponent = 306;
// 10^27 = 2^27 * 5^27, and 5^27 still fits the 64-bit significand.
constexpr int max_exact_power = 27;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

void skip_blanks(std::string_view& rest) {
  while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
}

// Passes the next character if it is one of `choices`.
bool take_one_of(std::string_view& rest, std::string_view choices) {
  if (rest.empty() || choices.find(rest.front()) == std::string_view::npos) return false;
  rest.remove_prefix(1);
  return true;
}

// Passes an optional sign; true for a minus.
bool take_minus(std::string_view& rest) {
  if (take_one_of(rest, "-")) return true;
  take_one_of(rest, "+");
  return false;
}

std::string_view take_quoted_text(std::string_view& rest) {
  const std::string_view value = rest.substr(0, rest.find('"'));
  rest.remove_prefix(value.size());
  take_one_of(rest, "\"");
  skip_blanks(rest);
  return value;
}

std::string_view take_unquoted_text(std::string_view& rest) {
  const std::string_view value = rest.substr(0, rest.find(','));
  rest.remove_prefix(value.size());
  return value;
}

// ---- based integers ----

// The base chosen by the letter after "&", passing the letter; any other
// character stays and means octal.
int take_base(std::string_view& rest) {
  if (take_one_of(rest, "Hh")) return 16;
  if (take_one_of(rest, "Bb")) return 2;
  take_one_of(rest, "OoQq");
  return 8;
}

// The value of `c` as a digit of `base`, or nothing.
std::optional<unsigned> digit_value(char c, int base) {
  std::optional<unsigned> value;
  if (is_decimal_digit(c)) value = static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') value = static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') value = static_cast<unsigned>(c - 'a' + 10);
  if (!value || *value >= static_cast<unsigned>(base)) return std::nullopt;
  return value;
}

long double take_based_integer(std::string_view& rest) {
  const int base = take_base(rest);
  std::uint32_t value = 0;
  bool any_digit = false;
  bool too_large = false;
  for (; !rest.empty(); rest.remove_prefix(1)) {
    const std::optional<unsigned> digit = digit_value(rest.front(), base);
    if (!digit) break;
    any_digit = true;
    // Once too large the value no longer matters, but its digits are still read.
    if (!too_large) value = value * static_cast<unsigned>(base) + *digit;
    too_large = too_large || value > 0xFFFF;
  }
  if (!any_digit || too_large) return 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// ---- decimal numbers ----

struct Significand {
  std::uint64_t value = 0;
  int digits = 0;  // every digit, leading zeros too
  int digits_after_point = 0;
};

Significand take_significand(std::string_view& rest) {
  Significand significand;
  bool after_point = false;
  for (; !rest.empty(); rest.remove_prefix(1)) {
    const char c = rest.front();
    if (c == '.' && !after_point) {
      after_point = true;
      continue;
    }
    if (!is_decimal_digit(c)) break;
    // Past 18 digits the number is refused, so the value need not grow.
    if (significand.digits < max_significand_digits) {
      significand.value = significand.value * 10 + static_cast<unsigned>(c - '0');
    }
    ++significand.digits;
    if (after_point) ++significand.digits_after_point;
  }
  return significand;
}

// The written exponent, 0 without an exponent letter; nothing when no digit
// follows the letter and its sign, or when the exponent passes 324.
std::optional<int> take_written_exponent(std::string_view& rest) {
  if (!take_one_of(rest, "EeDd")) return 0;
  const bool negative = take_minus(rest);
  int magnitude = 0;
  bool any_digit = false;
  for (; !rest.empty() && is_decimal_digit(rest.front()); rest.remove_prefix(1)) {
    any_digit = true;
    if (magnitude <= max_written_exponent) magnitude = magnitude * 10 + (rest.front() - '0');
  }
  if (!any_digit || magnitude > max_written_exponent) return std::nullopt;
  return negative ? -magnitude : magnitude;
}

long double exact_power_of_ten(int exponent) {
  long double power = 1.0L;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// A power of ten past 10^27 is not exact in long double. Carried as the
// unevaluated sum high + low it keeps about twice that precision, so the one
// multiply or divide by it still rounds the result only once in effect.
struct PowerOfTen {
  long double high;
  long double low;
};

PowerOfTen times(PowerOfTen a, PowerOfTen b) {
  const long double high = a.high * b.high;
  const long double low = std::fma(a.high, b.high, -high) + (a.high * b.low + a.low * b.high);
  const long double sum = high + low;
  return {sum, low - (sum - high)};
}

PowerOfTen power_of_ten(int exponent) {
  const PowerOfTen step{exact_power_of_ten(max_exact_power), 0.0L};
  PowerOfTen power{exact_power_of_ten(exponent % max_exact_power), 0.0L};
  for (int steps = exponent / max_exact_power; steps > 0; --steps) power = times(power, step);
  return power;
}

long double multiply(long double digits, PowerOfTen power) {
  const long double product = digits * power.high;
  return product + (std::fma(digits, power.high, -product) + digits * power.low);
}

long double divide(long double digits, PowerOfTen power) {
  const long double quotient = digits / power.high;
  const long double remainder = std::fma(-quotient, power.high, digits);
  return quotient + (remainder - quotient * power.low) / power.high;
}

long double scale_by_power_of_ten(std::uint64_t significand, int exponent) {
  // Exact: at most 18 decimal digits fit the 64-bit significand.
  const auto digits = static_cast<long double>(significand);
  const int size = std::abs(exponent);
  if (size <= max_exact_power) {
    const long double power = exact_power_of_ten(size);
    return exponent < 0 ? digits / power : digits * power;
  }
  const PowerOfTen power = power_of_ten(size);
  return exponent < 0 ? divide(digits, power) : multiply(digits, power);
}

long double take_decimal(std::string_view& rest) {
  const bool negative = take_minus(rest);
  const Significand significand = take_significand(rest);
  const std::optional<int> written_exponent = take_written_exponent(rest);
  if (significand.digits == 0 || significand.digits > max_significand_digits) return 0;
  if (!written_exponent) return 0;
  const int exponent = *written_exponent - significand.digits_after_point;
  if (std::abs(exponent) > max_effective_exponent) return 0;
  const long double magnitude = scale_by_power_of_ten(significand.value, exponent);
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::string take_text_field(std::string_view& rest) {
  skip_blanks(rest);
  const std::string_view value = take_one_of(rest, "\"") ? take_quoted_text(rest) : take_unquoted_text(rest);
  take_one_of(rest, ",");
  return std::string(first_characters(value, max_text_length));
}

long double take_number_field(std::string_view& rest) {
  skip_blanks(rest);
  const long double value = take_one_of(rest, "&") ? take_based_integer(rest) : take_decimal(rest);
  skip_blanks(rest);
  take_one_of(rest, ",");
  skip_blanks(rest);
  return value;
}

}  // namespace linkweft
