#include "files/par2_recovery.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace linkweft::gf16 {

namespace {

constexpr std::uint32_t polynomial = 0x1100B;
constexpr std::size_t order = 65535;  // of the field's multiplicative group
// PAR 2.0 gives a recovery set at most this many input slices.
constexpr std::size_t most_input_slices = 32768;

// 2^i for i in [0, 2 * order), so that a sum of two logarithms needs no
// reduction, and the logarithm of each word but 0.
struct Tables {
  std::vector<Word> exp = std::vector<Word>(2 * order);
  std::vector<std::uint32_t> log = std::vector<std::uint32_t>(order + 1);
  std::vector<Word> constants;
  Tables() {
    std::uint32_t value = 1;
    for (std::size_t i = 0; i < order; ++i) {
      exp[i] = static_cast<Word>(value);
      exp[i + order] = static_cast<Word>(value);
      log[value] = static_cast<std::uint32_t>(i);
      value <<= 1;
      if (value & 0x10000) value ^= polynomial;
    }
    // Exponents that share no factor with the group's order, 3 * 5 * 17 *
    // 257, so that every constant generates the whole group.
    constants.reserve(most_input_slices);
    for (std::uint32_t n = 0; constants.size() < most_input_slices; ++n) {
      if (n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0) constants.push_back(exp[n]);
    }
  }
};

const Tables& tables() {
  static const Tables built;
  return built;
}

}  // namespace

Word multiply(Word a, Word b) {
  if (a == 0 || b == 0) return 0;
  const Tables& t = tables();
  return t.exp[t.log[a] + t.log[b]];
}

Word power(Word a, std::uint32_t e) {
  if (e == 0) return 1;
  if (a == 0) return 0;
  const Tables& t = tables();
  return t.exp[static_cast<std::size_t>(t.log[a]) * e % order];
}

Word inverse(Word a) {
  const Tables& t = tables();
  return t.exp[(order - t.log[a]) % order];
}

Word input_constant(std::size_t k) { return tables().constants.at(k); }

Multiplier::Multiplier(Word factor) : factor_(factor) {
  // A product by a constant is linear over GF(2): each table entry is the
  // sum of the products of its bits, and the factor times x^k comes from
  // the one before by a shift, reduced.
  std::array<Word, 16> of_bit{};
  std::uint32_t value = factor;
  for (Word& product : of_bit) {
    product = static_cast<Word>(value);
    value <<= 1;
    if (value & 0x10000) value ^= polynomial;
  }
  low_[0] = 0;
  high_[0] = 0;
  for (std::size_t b = 1; b < 256; ++b) {
    const int lowest = std::countr_zero(b);
    low_[b] = static_cast<Word>(low_[b & (b - 1)] ^ of_bit[static_cast<std::size_t>(lowest)]);
    high_[b] = static_cast<Word>(high_[b & (b - 1)] ^ of_bit[static_cast<std::size_t>(lowest) + 8]);
  }
}

void Multiplier::multiply_add(std::span<const unsigned char> from, std::span<unsigned char> into) const {
  const std::size_t words = std::min(from.size(), into.size()) / 2;
  const unsigned char* in = from.data();
  unsigned char* out = into.data();
  for (std::size_t i = 0; i < words; ++i) {
    const Word product = static_cast<Word>(low_[in[2 * i]] ^ high_[in[2 * i + 1]]);
    out[2 * i] ^= static_cast<unsigned char>(product);
    out[2 * i + 1] ^= static_cast<unsigned char>(product >> 8);
  }
}

Matrix recovery_matrix(std::span<const std::size_t> missing, std::span<const std::uint32_t> exponents) {
  Matrix matrix{missing.size(), std::vector<Word>(missing.size() * missing.size())};
  for (std::size_t row = 0; row < exponents.size() && row < missing.size(); ++row) {
    for (std::size_t column = 0; column < missing.size(); ++column) {
      matrix.at(row, column) = power(input_constant(missing[column]), exponents[row]);
    }
  }
  return matrix;
}

std::optional<Matrix> inverted(Matrix matrix) {
  const std::size_t n = matrix.size;
  Matrix inverse_of{n, std::vector<Word>(n * n)};
  for (std::size_t i = 0; i < n; ++i) inverse_of.at(i, i) = 1;
  for (std::size_t column = 0; column < n; ++column) {
    std::size_t pivot = column;
    while (pivot < n && matrix.at(pivot, column) == 0) ++pivot;
    if (pivot == n) return std::nullopt;
    for (std::size_t k = 0; k < n; ++k) {
      std::swap(matrix.at(pivot, k), matrix.at(column, k));
      std::swap(inverse_of.at(pivot, k), inverse_of.at(column, k));
    }
    const Word scale = inverse(matrix.at(column, column));
    for (std::size_t k = 0; k < n; ++k) {
      matrix.at(column, k) = multiply(matrix.at(column, k), scale);
      inverse_of.at(column, k) = multiply(inverse_of.at(column, k), scale);
    }
    for (std::size_t row = 0; row < n; ++row) {
      const Word factor = matrix.at(row, column);
      if (row == column || factor == 0) continue;
      for (std::size_t k = 0; k < n; ++k) {
        matrix.at(row, k) ^= multiply(factor, matrix.at(column, k));
        inverse_of.at(row, k) ^= multiply(factor, inverse_of.at(column, k));
      }
    }
  }
  return inverse_of;
}

}  // namespace linkweft::gf16
