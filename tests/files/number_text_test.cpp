/*
 * Checks how numbers and counts are turned into text: a sign character (blank or minus), a body of
 * at most sixteen significant digits, and a closing blank. Tables of fixed values go through
 * expect_bodies, which frames one expected body for both signs. Large samples are instead stripped
 * by body_of, parsed again and compared with the value they came from. Counts have a writer of
 * their own, compared with the number writer over the range where the two agree.
 */
#include "files/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frame/fatal_error.h"

namespace linkweft {
namespace {

constexpr std::uint64_t two_to_52 = std::uint64_t{1} << 52;

// Labels a failing case. Twenty-one significant digits tell any two x87 extended values apart, so
// neighbours one step apart do not look alike in the trace; a quadruple-precision value would need
// more.
std::string describe(long double value) {
  std::ostringstream text;
  text << "value " << std::setprecision(21) << value;
  return text.str();
}

struct TextCase {
  long double value;
  std::string text;
};

struct BodyCase {
  long double value;  // positive; its negation is checked as well
  std::string body;
};

// Both signs: the body must not depend on the sign.
void expect_bodies(const std::vector<BodyCase>& cases) {
  // Zero does not belong in these tables: negative zero is written with a blank, so the second
  // expectation would fail.
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(describe(c.value));
    EXPECT_EQ(format_number(c.value), " " + c.body + " ");
    EXPECT_EQ(format_number(-c.value), "-" + c.body + " ");
  }
}

// The body of a number text, after checking the sign character and final blank.
std::string body_of(const std::string& text, char sign) {
  EXPECT_GE(text.size(), 3u);
  // The longest text for a value in double's range is 24 characters, as in "
  // 4.940656458412465E-324 ": a sign, 17 characters of significand, five of exponent and a blank.
  // The four-digit exponents of tinier values would exceed this.
  EXPECT_LE(text.size(), 24u);
  EXPECT_EQ(text.front(), sign);
  EXPECT_EQ(text.back(), ' ');
  // The size is unsigned, so without the guard a text of one character would make size() - 2 wrap
  // round to a huge length.
  return text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
}

TEST(NumberText, WorkedExamples) {
  const std::vector<TextCase> cases = {
      {0.0L, " 0 "},
      {1.0L, " 1 "},
      {12.0L, " 12 "},
      {1234567.0L, " 1234567 "},
      {9999999.0L, " 9999999 "},
      {10000000.0L, " 10000000 "},
      {16777216.0L, " 16777216 "},
      {100000000.0L, " 100000000 "},
      {-1.0L, "-1 "},
      {0.5L, " .5 "},
      {-0.5L, "-.5 "},
      {1.5L, " 1.5 "},
      {123.25L, " 123.25 "},
      {static_cast<long double>(0.1f), " .1000000014901161 "},
      {std::ldexp(1.0L, -10), " 9.765625E-004 "},
      {static_cast<long double>(1e20f), " 1.000000020040877E+020 "},
      {std::ldexp(1.0L, 60), " 1.152921504606847E+018 "},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(describe(c.value));
    EXPECT_EQ(format_number(c.value), c.text);
  }
}

TEST(NumberText, ZeroOfEitherSignIsPlain) {
  EXPECT_EQ(format_number(0.0L), " 0 ");
  EXPECT_EQ(format_number(-0.0L), " 0 ");
}

TEST(NumberText, WholeNumbersBelow2To52AreWrittenInFull) {
  expect_bodies({
      {999999999999999.0L, "999999999999999"},
      {1000000000000000.0L, "1000000000000000"},
      {4503599627370495.0L, "4503599627370495"},
  });
}

TEST(NumberText, WholeNumbersFrom2To52TakeSixteenDigits) {
  // Sixteen digits is the limit of the plain form: 2^53 still fits, while 1E16 has seventeen and
  // goes over to an exponent. In 2^54 + 3 = 18014398509481987 the seventeenth digit, 7, rounds
  // ...8198 up to ...8199.
  expect_bodies({
      {std::ldexp(1.0L, 52), "4503599627370496"},
      {std::ldexp(1.0L, 52) + 1.0L, "4503599627370497"},
      {std::ldexp(1.0L, 53), "9007199254740992"},
      {1e16L, "1E+016"},
      {12345678901234567.0L, "1.234567890123457E+016"},
      {std::ldexp(1.0L, 54) + 3.0L, "1.801439850948199E+016"},
  });
}

struct CountCase {
  std::uint64_t count;
  std::string text;
};

// A count has no sixteen-digit limit and no exponent: 10^16 is written out here, where
// format_number gives 1E+016.
TEST(CountText, EveryCountDigitForDigit) {
  const std::vector<CountCase> cases = {
      {0, " 0 "},
      {1, " 1 "},
      {16777216, " 16777216 "},
      {two_to_52 - 1, " 4503599627370495 "},
      {two_to_52, " 4503599627370496 "},
      {two_to_52 + 1, " 4503599627370497 "},
      {10'000'000'000'000'000, " 10000000000000000 "},
      {12'345'678'901'234'567, " 12345678901234567 "},
      {std::uint64_t{1} << 60, " 1152921504606846976 "},
      {std::uint64_t{1} << 63, " 9223372036854775808 "},
      {std::numeric_limits<std::uint64_t>::max(), " 18446744073709551615 "},
  };
  for (const CountCase& row : cases) {
    SCOPED_TRACE(row.count);
    EXPECT_EQ(format_count(row.count), row.text);
  }
}

TEST(CountText, BelowTwoTo52AgreesWithTheNumberText) {
  std::mt19937_64 random(10);
  for (int i = 0; i < 10'000; ++i) {
    // The shift runs from 12 to 63, leaving at most 52 bits down to a single one, so the count
    // stays below 2^52 and every magnitude gets its turn.
    const std::uint64_t count = random() >> (12 + i % 52);
    SCOPED_TRACE(count);
    ASSERT_EQ(format_count(count), format_number(static_cast<long double>(count)));
  }
}

TEST(NumberText, RoundsHalfToEven) {
  // Each value lies exactly halfway between two sixteen-digit results. 2^54 + 1 =
  // 18014398509481985 ends in 5 after an even 8, so it stays at ...8198. That value needs the long
  // double arithmetic, since a double would round it to 2^54 before the call.
  expect_bodies({
      {1000000000000000.5L, "1000000000000000"},
      {1000000000000001.5L, "1000000000000002"},
      {1000000000000002.5L, "1000000000000002"},
      {4503599627370495.5L, "4503599627370496"},
      {std::ldexp(1.0L, 54) + 1.0L, "1.801439850948198E+016"},
  });
}

TEST(NumberText, ShortScaledValueGainsADigit) {
  // The neighbours are taken in double on purpose. The double below 1 is about .99999999999999989,
  // which rounds to sixteen nines; the long double below 1 is so close that it rounds to 1.
  expect_bodies({
      {999999999999999.5L, "999999999999999.5"},
      {std::nextafter(1.0, 0.0), ".9999999999999999"},
      {std::nextafter(0.1, 0.0), "9.999999999999999E-002"},
  });
}

// Just below a power of ten, the rounding carries into a seventeenth digit.
TEST(NumberText, RoundingUpToSeventeenDigits) {
  expect_bodies({
      {std::nextafter(1.0L, 0.0L), "1"},
      {std::nextafter(1000.0L, 0.0L), "1000"},
      {std::nextafter(1e20L, 0.0L), "1E+020"},
  });
}

TEST(NumberText, TrailingFractionZerosAndBarePointAreDropped) {
  // The double nearest 123.00000000000001 is about 123.0000000000000142. Its sixteen digits are
  // 123 and thirteen zeros, so the zeros go first and then the point left bare.
  expect_bodies({
      {100.5L, "100.5"},
      {123.00000000000001, "123"},
      {0.25L, ".25"},
      {0.1, ".1"},
      {0.05, "5E-002"},
      {1.25e-5, "1.25E-005"},
      {2.5e20L, "2.5E+020"},
  });
}

TEST(NumberText, FixedFormWithoutPointKeepsItsZeros) {
  // These zeros are places of the whole number, not of a fraction; dropping them would change its
  // size.
  expect_bodies({
      {1000000000000000.25L, "1000000000000000"},
      {1200000000000000.5L, "1200000000000000"},
  });
}

TEST(NumberText, ExponentHasThreeDigits) {
  expect_bodies({
      {1e-5, "1E-005"},
      {1e-16, "1E-016"},
      {1e-300, "1E-300"},
      {1e300, "1E+300"},
      {std::numeric_limits<double>::denorm_min(), "4.940656458412465E-324"},
      {DBL_MAX, "1.797693134862316E+308"},
  });
}

// Below about 1E-4917 the power of ten that scales a value up to sixteen
// digits is past the largest long double. The tiniest one is x87's 80-bit
// extended value on x86-64, and a quadruple-precision one on aarch64.
TEST(NumberText, TiniestExtendedValuesTakeFourExponentDigits) {
  const bool x87_extended = std::numeric_limits<long double>::digits == 64;
  expect_bodies({
      {1e-4920L, "1E-4920"},
      {std::numeric_limits<long double>::denorm_min(),
       x87_extended ? "3.645199531882475E-4951" : "6.475175119438025E-4966"},
  });
}

TEST(NumberText, NotANumberOrInfinityRaisesOverflow) {
  const std::vector<long double> values = {
      std::numeric_limits<long double>::quiet_NaN(),
      -std::numeric_limits<long double>::quiet_NaN(),
      std::numeric_limits<long double>::infinity(),
      -std::numeric_limits<long double>::infinity(),
  };
  // The value set here must come back in each error's program_counter. It is set once, so it also
  // has to survive the errors raised earlier in the loop.
  enter_statement(0x1234);
  for (long double value : values) {
    SCOPED_TRACE(describe(value));
    try {
      format_number(value);
      ADD_FAILURE() << "no error raised";
    } catch (const FatalError& failure) {
      EXPECT_EQ(failure.error_number, error::overflow);
      EXPECT_EQ(failure.program_counter, 0x1234u);
    }
  }
}

// Every digit length, plus the edges around powers of two and of ten.
std::vector<std::uint64_t> whole_number_sample() {
  std::vector<std::uint64_t> sample;
  for (std::uint64_t power = 1; power < two_to_52; power *= 10) {
    // The first power is 1, so the sample contains 0, which callers must allow for. The last is
    // 10^15, keeping power + 1 below 2^52.
    sample.insert(sample.end(), {power - 1, power, power + 1});
  }
  for (int bit = 0; bit < 52; ++bit) {
    const std::uint64_t power = std::uint64_t{1} << bit;
    sample.insert(sample.end(), {power - 1, power, power + 1});
  }
  std::mt19937_64 generator(20240611);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = generator() & (two_to_52 - 1);
    // Without the shift about 78 in 100 values would have sixteen digits, and short numbers would
    // hardly occur.
    sample.push_back(bits >> (generator() % 52));
  }
  return sample;
}

TEST(NumberText, WholeNumbersBelow2To52ReadBackExactly) {
  for (std::uint64_t number : whole_number_sample()) {
    // Zero has "0" as its body and no minus sign when negated, so it would fail the checks below.
    if (number == 0) {
      continue;
    }
    SCOPED_TRACE("number " + std::to_string(number));
    const auto value = static_cast<long double>(number);
    const std::string body = body_of(format_number(value), ' ');
    ASSERT_FALSE(body.empty());
    EXPECT_NE(body.front(), '0');
    std::uint64_t read_back = 0;
    const auto [end, failure] = std::from_chars(body.data(), body.data() + body.size(), read_back);
    EXPECT_EQ(failure, std::errc());
    // from_chars stops at the first character that is no digit and still reports success; only the
    // end position shows that the body has no point or exponent.
    EXPECT_EQ(end, body.data() + body.size()) << "body " << body;
    EXPECT_EQ(read_back, number);
    EXPECT_EQ(body_of(format_number(-value), '-'), body);
  }
}

// Half a unit in the sixteenth significant digit, with room for the
// extended-precision scaling.
constexpr long double sixteen_digit_tolerance = 5.01e-16L;

int significand_digit_count(const std::string& body) {
  int count = 0;
  // Without an 'E', find returns npos and substr takes the whole body.
  for (char c : body.substr(0, body.find('E'))) {
    count += c >= '0' && c <= '9' ? 1 : 0;
  }
  return count;
}

TEST(NumberText, ScaledValuesReadBackToSixteenDigits) {
  std::mt19937_64 generator(19830101);
  std::uniform_real_distribution<double> significand(1.0, 2.0);
  std::uniform_int_distribution<int> binary_exponent(-1074, 1023);
  for (int i = 0; i < 100000; ++i) {
    // Scaling is done in double, so the lowest exponents give subnormal values with few
    // significant bits. None becomes zero, because the significand is at least 1.
    const auto value = static_cast<long double>(std::ldexp(significand(generator), binary_exponent(generator)));
    SCOPED_TRACE(describe(value));
    const std::string body = body_of(format_number(value), ' ');
    EXPECT_LE(significand_digit_count(body), 16) << "body " << body;
    const std::string mantissa = body.substr(0, body.find('E'));
    // Only a fraction must lose its closing zeros; a whole number such as 1000 keeps them.
    if (mantissa.find('.') != std::string::npos) {
      EXPECT_NE(mantissa.back(), '0') << "body " << body;
      EXPECT_NE(mantissa.back(), '.') << "body " << body;
    }
    char* end = nullptr;
    const long double read_back = std::strtold(body.c_str(), &end);
    EXPECT_EQ(*end, '\0') << "body " << body;
    // The bound is relative and tightest when the leading digit is 1: half a unit in the sixteenth
    // digit of 1.000000000000000 is 5E-16. The values are all positive, so the product needs no
    // fabs.
    EXPECT_LE(std::fabs(read_back - value), sixteen_digit_tolerance * value) << "body " << body;
  }
}

}  // namespace
}  // namespace linkweft
