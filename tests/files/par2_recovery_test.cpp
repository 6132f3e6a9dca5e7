// The arithmetic of PAR2 recovery: the field's identities, the input
// constants, multiplication by tables, and the matrices solved.

#include "files/par2_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace linkweft {
namespace {

using gf16::Word;

const Word samples[] = {1, 2, 3, 0x00FF, 0x0100, 0x100B, 0x8000, 0xABCD, 0xFFFF};

TEST(Gf16, HoldsTheFieldsIdentities) {
  for (const Word a : samples) {
    SCOPED_TRACE(a);
    EXPECT_EQ(gf16::multiply(a, 0), 0);
    EXPECT_EQ(gf16::multiply(a, 1), a);
    EXPECT_EQ(gf16::multiply(a, gf16::inverse(a)), 1);
    EXPECT_EQ(gf16::power(a, 65535), 1) << "the group's order";
    for (const Word b : samples) {
      EXPECT_EQ(gf16::multiply(a, b), gf16::multiply(b, a));
      for (const Word c : samples) {
        EXPECT_EQ(gf16::multiply(a, static_cast<Word>(b ^ c)),
                  static_cast<Word>(gf16::multiply(a, b) ^ gf16::multiply(a, c)));
        EXPECT_EQ(gf16::multiply(gf16::multiply(a, b), c), gf16::multiply(a, gf16::multiply(b, c)));
      }
    }
  }
}

// x^16 is x^12 + x^3 + x + 1 modulo the field's polynomial, 0x1100B.
TEST(Gf16, ReducesByTheFormatsPolynomial) {
  EXPECT_EQ(gf16::power(2, 15), 0x8000);
  EXPECT_EQ(gf16::power(2, 16), 0x100B);
  EXPECT_EQ(gf16::multiply(0x8000, 2), 0x100B);
  EXPECT_EQ(gf16::power(0, 0), 1);
  EXPECT_EQ(gf16::power(0, 5), 0);
}

// 2^n for the n that are multiples of none of 3, 5, 17 and 257: 1, 2, 4,
// 7, 8, 11, 13, 14, 16, ...
TEST(Gf16, GivesEachInputSliceItsConstant) {
  const Word first[] = {2, 4, 16, 128, 256, 2048, 8192, 16384, 0x100B};
  for (std::size_t k = 0; k < std::size(first); ++k) EXPECT_EQ(gf16::input_constant(k), first[k]) << k;
  EXPECT_NO_THROW(gf16::input_constant(32767)) << "as many as a recovery set may have";
}

TEST(Gf16, MultipliesWholeSlicesWordByWordLittleEndian) {
  std::mt19937 random(7);
  std::vector<unsigned char> from(64);
  for (unsigned char& byte : from) byte = static_cast<unsigned char>(random());
  for (const Word factor : samples) {
    std::vector<unsigned char> into(64, 0x5A);
    gf16::Multiplier(factor).multiply_add(from, into);
    for (std::size_t i = 0; i < from.size(); i += 2) {
      const Word value = static_cast<Word>(from[i] | from[i + 1] << 8);
      const Word expected = static_cast<Word>(gf16::multiply(factor, value) ^ 0x5A5A);
      EXPECT_EQ(into[i] | into[i + 1] << 8, expected) << factor << " at " << i;
    }
  }
}

gf16::Matrix product(const gf16::Matrix& a, const gf16::Matrix& b) {
  gf16::Matrix out{a.size, std::vector<Word>(a.size * a.size)};
  for (std::size_t i = 0; i < a.size; ++i) {
    for (std::size_t j = 0; j < a.size; ++j) {
      Word sum = 0;
      for (std::size_t k = 0; k < a.size; ++k) sum ^= gf16::multiply(a.at(i, k), b.at(k, j));
      out.at(i, j) = sum;
    }
  }
  return out;
}

TEST(Gf16, InvertsTheMatrixOfTheSlicesMissing) {
  struct Case {
    std::vector<std::size_t> missing;
    std::vector<std::uint32_t> exponents;
  };
  const Case cases[] = {
      {{0}, {0}},
      {{5}, {3}},
      {{0, 1, 2}, {0, 1, 2}},
      {{3, 17, 200, 4000}, {7, 1, 12, 30}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& row : cases) {
    const gf16::Matrix matrix = gf16::recovery_matrix(row.missing, row.exponents);
    const std::optional<gf16::Matrix> inverse = gf16::inverted(matrix);
    ASSERT_TRUE(inverse.has_value());
    const gf16::Matrix identity = product(matrix, *inverse);
    for (std::size_t i = 0; i < matrix.size; ++i) {
      for (std::size_t j = 0; j < matrix.size; ++j) EXPECT_EQ(identity.at(i, j), i == j ? 1 : 0);
    }
  }
}

TEST(Gf16, FindsNoInverseWhereTwoRowsAreOne) {
  const std::vector<std::size_t> missing = {1, 2};
  const std::vector<std::uint32_t> same_twice = {4, 4};
  EXPECT_FALSE(gf16::inverted(gf16::recovery_matrix(missing, same_twice)).has_value());
}

// What the recovery slices hold of every input slice gives back the ones
// lost: the sum each holds, less the whole slices' share, by the inverse.
TEST(Gf16, RebuildsLostSlicesFromRecoverySlices) {
  std::mt19937 random(11);
  constexpr std::size_t slices = 12;
  constexpr std::size_t size = 16;
  std::vector<std::vector<unsigned char>> data(slices, std::vector<unsigned char>(size));
  for (auto& slice : data) {
    for (unsigned char& byte : slice) byte = static_cast<unsigned char>(random());
  }
  const std::vector<std::uint32_t> exponents = {0, 3, 9};
  std::vector<std::vector<unsigned char>> recovery(exponents.size(), std::vector<unsigned char>(size));
  for (std::size_t j = 0; j < exponents.size(); ++j) {
    for (std::size_t k = 0; k < slices; ++k) {
      gf16::Multiplier(gf16::power(gf16::input_constant(k), exponents[j])).multiply_add(data[k], recovery[j]);
    }
  }
  const std::vector<std::size_t> lost = {2, 7, 11};
  for (std::size_t j = 0; j < exponents.size(); ++j) {
    for (std::size_t k = 0; k < slices; ++k) {
      if (std::find(lost.begin(), lost.end(), k) != lost.end()) continue;
      gf16::Multiplier(gf16::power(gf16::input_constant(k), exponents[j])).multiply_add(data[k], recovery[j]);
    }
  }
  const std::optional<gf16::Matrix> inverse = gf16::inverted(gf16::recovery_matrix(lost, exponents));
  ASSERT_TRUE(inverse.has_value());
  for (std::size_t i = 0; i < lost.size(); ++i) {
    std::vector<unsigned char> rebuilt(size);
    for (std::size_t j = 0; j < exponents.size(); ++j)
      gf16::Multiplier(inverse->at(i, j)).multiply_add(recovery[j], rebuilt);
    EXPECT_EQ(rebuilt, data[lost[i]]) << "slice " << lost[i];
  }
}

}  // namespace
}  // namespace linkweft
