/*
 * Checks how a typed reply is taken apart field by field. Both functions under test receive the
 * unread text as a view by reference, return the field's value and move the view to where the next
 * take starts, so value and remainder are asserted together. Table tests give each reply a view of
 * its own through the two helpers, while the walking tests pass one view from take to take. The
 * last two tests look only at the value, at the edge of float and against the C library.
 */
#include "console/reply_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace linkweft {
namespace {

struct TextCase {
  std::string_view reply;
  std::string_view text;
  std::string_view rest;  // what the read point leaves for the next take
};

// The take moves a copy of the view, so the table row stays whole, and the trace names the reply
// in a failure.
void expect_text_cases(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string("reply: [") + std::string(c.reply) + "]");
    std::string_view rest = c.reply;
    EXPECT_EQ(take_text_field(rest), c.text);
    EXPECT_EQ(rest, c.rest);
  }
}

// A comma ends even an empty field and is passed, but blanks behind it stay for the next take: "
// , abc" leaves " abc".
TEST(TextField, NothingThereGivesEmptyText) {
  expect_text_cases({
      {"", "", ""},
      {"   ", "", ""},
      {" \t\n ", "", ""},
      {",abc", "", "abc"},
      {"  , abc", "", " abc"},
  });
}

// Blanks before the text are dropped and blanks after it are kept, so "ab \t,cd" gives "ab \t". A
// quote counts as a delimiter only at the start of the field; later on it is an ordinary
// character.
TEST(TextField, UnquotedRunsToFirstCommaOrEnd) {
  expect_text_cases({
      {"abc", "abc", ""},
      {"abc,def", "abc", "def"},
      {"a,,b", "a", ",b"},
      {"   abc", "abc", ""},
      {"\t\nabc", "abc", ""},
      {"abc  ", "abc  ", ""},
      {"ab \t,cd", "ab \t", "cd"},
      {"a b c", "a b c", ""},
      {"a\"b\",c", "a\"b\"", "c"},
      {"Mixed.Case.TXT", "Mixed.Case.TXT", ""},
  });
}

// Behind the closing quote, blanks and one comma are passed. Anything else stays for the next
// take, even with no comma between: "ab"cd,e leaves cd,e. Without a closing quote the text runs to
// the end, commas included.
TEST(TextField, QuotedRunsToNextQuoteOrEnd) {
  expect_text_cases({
      {"\"a,b\"", "a,b", ""},
      {"  \"a,b\",c", "a,b", "c"},
      {"\"\"", "", ""},
      {"\" \"", " ", ""},
      {"\"abc, d", "abc, d", ""},
      {"\"", "", ""},
      {"\"ab\"  ", "ab", ""},
      {"\"ab\"  , cd", "ab", " cd"},
      {"\"ab\"cd,e", "ab", "cd,e"},
      {"\"ab\" \"cd\"", "ab", "\"cd\""},
  });
}

// Characters beyond 255 are dropped, not left over: at length 300 the last 45 vanish and the next
// field still starts at "next". The quotes do not count towards the 255.
TEST(TextField, ValueKeepsAtMost255Characters) {
  struct LengthCase {
    std::size_t length;
    bool quoted;
  };
  for (const LengthCase c : {LengthCase{255, false}, LengthCase{256, false}, LengthCase{300, false},
                             LengthCase{255, true}, LengthCase{300, true}}) {
    SCOPED_TRACE("length " + std::to_string(c.length) + (c.quoted ? " quoted" : ""));
    std::string name;
    for (std::size_t i = 0; i < c.length; ++i) name += static_cast<char>('a' + i % 26);
    const std::string reply = (c.quoted ? "\"" + name + "\"" : name) + ",next";
    std::string_view rest = reply;
    EXPECT_EQ(take_text_field(rest), name.substr(0, 255));
    EXPECT_EQ(rest, "next");
  }
}

TEST(TextField, SuccessiveTakesWalkTheLine) {
  std::string_view rest = "first, \"se,cond\" , third  ,";
  EXPECT_EQ(take_text_field(rest), "first");
  EXPECT_EQ(take_text_field(rest), "se,cond");
  EXPECT_EQ(take_text_field(rest), "third  ");
  EXPECT_EQ(rest, "");
  // Taking from a used-up line is allowed and gives empty text again.
  EXPECT_EQ(take_text_field(rest), "");
}

// Values are compared exactly as long double, so fractions carry the L suffix: 0.1 as a double is
// a different number from 0.1L.
struct NumberCase {
  std::string_view reply;
  long double value;
  std::string_view rest;
};

void expect_number_cases(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(std::string("reply: [") + std::string(c.reply) + "]");
    std::string_view rest = c.reply;
    EXPECT_EQ(take_number_field(rest), c.value);
    EXPECT_EQ(rest, c.rest);
  }
}

// The value is zero throughout; what differs is the remainder. A letter that cannot start a number
// is left in place, while a lone sign, point or exponent letter is used up: "+ 5" loses its sign
// and leaves "5".
TEST(NumberField, NoNumberGivesZero) {
  expect_number_cases({
      {"", 0, ""},
      {"   ", 0, ""},
      {"abc", 0, "abc"},
      {"  x12", 0, "x12"},
      {".", 0, ""},
      {"-", 0, ""},
      {"+ 5", 0, "5"},
      {"E5", 0, ""},
      {",7", 0, "7"},
  });
}

TEST(NumberField, DecimalForms) {
  expect_number_cases({
      {"0", 0, ""},
      {"42", 42, ""},
      {"  -17  ", -17, ""},
      {"+5", 5, ""},
      {"-.5", -0.5L, ""},
      {"3.", 3, ""},
      {"007", 7, ""},
      {"1.25", 1.25L, ""},
      {"0.1", 0.1L, ""},
      {"1.2.3", 1.2L, ".3"},
      {"12345678.9012345678", 12345678.9012345678L, ""},
  });
}

// D works as E does, and leading zeros in the exponent are harmless. The place of a blank matters:
// in "1 E3" it ends a complete number, in "1E 3" it leaves the exponent without digits, which
// makes the value zero.
TEST(NumberField, Exponents) {
  expect_number_cases({
      {"1.25E2", 125, ""},
      {"1e3", 1000, ""},
      {"1E+3", 1000, ""},
      {"1E-3", 0.001L, ""},
      {"1D3", 1000, ""},
      {"2d-2", 0.02L, ""},
      {"-4.5D+1", -45, ""},
      {"1E39", 1e39L, ""},
      {"1E0000000000000000000000002", 100, ""},
      {"1 E3", 1, "E3"},
      {"1E 3", 0, "3"},
  });
}

// Leading zeros and digits after the point count towards the 18, so a 1 behind eighteen zeros
// gives zero. The field is still passed as a whole: the last case leaves "7".
TEST(NumberField, SignificandHoldsAtMost18Digits) {
  expect_number_cases({
      {"123456789012345678", 123456789012345678.0L, ""},
      {"1234567890123456789", 0, ""},
      {"-999999999999999999", -999999999999999999.0L, ""},
      {"000000000000000001", 1, ""},
      {"0000000000000000001", 0, ""},
      {"1234567890.12345678", 1234567890.12345678L, ""},
      {"1234567890.123456789", 0, ""},
      {".000000000000000001", 1e-18L, ""},
      {".0000000000000000001", 0, ""},
      {"1234567890123456789, 7", 0, "7"},
  });
}

TEST(NumberField, ExponentWithoutDigitsGivesZero) {
  expect_number_cases({
      {"1e", 0, ""},
      {"1e+", 0, ""},
      {"1D-", 0, ""},
      {"1e+x", 0, "x"},
      {"5E,6", 0, "6"},
  });
}

// The limit of 306 either way applies after the digits behind the point are taken off the
// exponent. "1.5E-306" is 15 with exponent -307 and gives zero, while "0.1E307" is 1 with exponent
// 306 and is kept.
TEST(NumberField, ExponentRange) {
  expect_number_cases({
      {"1E400", 0, ""},
      {"1E325", 0, ""},
      {"1E-325", 0, ""},
      {"1E99999999999999999999", 0, ""},
      {"1E306", 1e306L, ""},
      {"1E307", 0, ""},
      {"10E306", 1e307L, ""},
      {"1E-306", 1e-306L, ""},
      {"1E-307", 0, ""},
      {"1.5E-306", 0, ""},
      {"15E-307", 0, ""},
      {"15E-306", 1.5e-305L, ""},
      {"0.1E307", 1e306L, ""},
      {"0.1E-306", 0, ""},
      {"123456789012345678E288", 123456789012345678e288L, ""},
  });
}

// The digits form a 16-bit two's complement integer: &H8000 is 32768 - 65536 = -32768, and &H10000
// no longer fits and gives zero. Leading zeros are free here, unlike in decimal numbers. An
// ampersand without a letter means octal.
TEST(NumberField, BasedIntegers) {
  expect_number_cases({
      {"&HFFFF", -1, ""},
      {"&hff", 255, ""},
      {"&HaB", 171, ""},
      {"&H7FFF", 32767, ""},
      {"&H8000", -32768, ""},
      {"&H10000", 0, ""},
      {"&HFFFFF", 0, ""},
      {"&H00000000000000001", 1, ""},
      {"&O17", 15, ""},
      {"&o17", 15, ""},
      {"&Q17", 15, ""},
      {"&q17", 15, ""},
      {"&17", 15, ""},
      {"&177777", -1, ""},
      {"&200000", 0, ""},
      {"&B101", 5, ""},
      {"&b1111111111111111", -1, ""},
      {"&B11111111111111111", 0, ""},
  });
}

// A base letter is used up even when no digit follows, so "&HG" leaves "G"; an unknown letter is
// not, so "&X1" leaves "X1".
TEST(NumberField, BasedIntegerStopsAtFirstNonDigit) {
  expect_number_cases({
      {"&", 0, ""},
      {"&H", 0, ""},
      {"&H  ,x", 0, "x"},
      {"&HG", 0, "G"},
      {"&O8", 0, "8"},
      {"&9", 0, "9"},
      {"&B2", 0, "2"},
      {"&X1", 0, "X1"},
      {"&HFF.5", 255, ".5"},
      {"&O178", 15, "8"},
      {"& H1", 0, "H1"},
  });
}

// Unlike a text field, a number field also passes the blanks behind its comma. A second comma
// stays and makes the next field empty.
TEST(NumberField, ReadPointPassesBlanksAndOneComma) {
  expect_number_cases({
      {"12 , 34", 12, "34"},
      {"12,,34", 12, ",34"},
      {"12  x", 12, "x"},
      {"12\t,\n34", 12, "34"},
      {"&H1F , x", 31, "x"},
  });
}

TEST(NumberField, SuccessiveTakesWalkTheLine) {
  std::string_view rest = "1, 2.5 ,&H10 1.2.3";
  EXPECT_EQ(take_number_field(rest), 1);
  EXPECT_EQ(take_number_field(rest), 2.5L);
  // &H10 is 16, and the blank behind it is enough to separate it from the next number.
  EXPECT_EQ(take_number_field(rest), 16);
  EXPECT_EQ(take_number_field(rest), 1.2L);
  EXPECT_EQ(rest, ".3");
  EXPECT_EQ(take_number_field(rest), 0.3L);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(take_number_field(rest), 0);
}

// The caller stores the value as a float; every magnitude from 2^128 - 2^103
// (3.40282356779733661637...E38) up must overflow and none below it. Values
// this close only land on the right side with extended precision throughout.
TEST(NumberField, SinglePrecisionOverflowBoundary) {
  struct BoundaryCase {
    std::string_view reply;
    bool overflows;
  };
  for (const BoundaryCase c : {
           BoundaryCase{"3.4028235E38", false},
           BoundaryCase{"3.4028235677973365E38", false},
           BoundaryCase{"3.4028235677973366E38", false},
           BoundaryCase{"3.4028235677973367E38", true},
           BoundaryCase{"340282356779733661E21", false},
           BoundaryCase{"340282356779733662E21", true},
           BoundaryCase{".34028235677973366D39", false},
           BoundaryCase{"-3.4028235677973366E38", false},
           BoundaryCase{"-3.4028235677973367E38", true},
           BoundaryCase{"34028235677E28", false},
           BoundaryCase{"34028235678E28", true},
           BoundaryCase{"1E39", true},
       }) {
    SCOPED_TRACE(std::string("reply: [") + std::string(c.reply) + "]");
    std::string_view rest = c.reply;
    // The largest finite float is 2^128 - 2^104, so the boundary lies halfway between it and
    // 2^128. Rounding to nearest sends that midpoint and everything beyond it to infinity.
    EXPECT_EQ(std::isinf(static_cast<float>(take_number_field(rest))), c.overflows);
  }
}

// Far from the exactly representable powers of ten the value must still be
// the nearest long double, as the C library's correctly rounded parse gives.
TEST(NumberField, ValueIsNearestExtendedPrecisionNumber) {
  // The replies use E only, because strtold stops at a D. They also stay within the digit and
  // exponent limits, where the result would be zero: 2.2250738585072014E-290 has 16 digits behind
  // the point, which brings its exponent to exactly -306.
  for (const char* reply : {
           "1E28",
           "1E-28",
           "7E-300",
           "1E-306",
           "999999999999999999E-306",
           "4.9406564584124654E-290",
           "2.2250738585072014E-290",
           "123456789012345678E-200",
           "17976931348623157E280",
           "999999999999999999E288",
           "98765432109876543.2E250",
           "31415926535897932E-45",
           "27182818284590452E60",
           "1E306",
           "3E-27",
           "3E27",
       }) {
    SCOPED_TRACE(std::string("reply: [") + reply + "]");
    std::string_view rest = reply;
    EXPECT_EQ(take_number_field(rest), std::strtold(reply, nullptr));
  }
}

}  // namespace
}  // namespace linkweft
