#pragma once
// The arithmetic of PAR 2.0 recovery: Reed-Solomon over GF(2^16), the
// field of 16-bit words whose sum is XOR and whose product is taken modulo
// x^16 + x^12 + x^3 + x + 1 (0x1100B), with 2 as its generator. Data slices
// are sequences of 16-bit little-endian words. The input slices of a
// recovery set, numbered across its files in the Main packet's order, each
// get a constant c_k = 2^n_k, n_k being the k-th n (from 0) that is a
// multiple of none of 3, 5, 17 and 257; recovery slice e holds
// R_e = sum over k of c_k^e * D_k. Pure: the slices' bytes come from the
// caller.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace linkweft::gf16 {

using Word = std::uint16_t;

Word multiply(Word a, Word b);
// a^e; 0^0 is 1.
Word power(Word a, std::uint32_t e);
// The b for which a * b = 1; a is not 0.
Word inverse(Word a);

// The constant of the input slice numbered `k` (from 0) of a recovery set.
Word input_constant(std::size_t k);

// Multiplication by one constant, by two tables of 256 products: one for a
// word's low byte, one for its high byte.
class Multiplier {
 public:
  explicit Multiplier(Word factor);
  Word operator()(Word value) const { return static_cast<Word>(low_[value & 0xFF] ^ high_[value >> 8]); }
  Word factor() const { return factor_; }

  // `into` ^= factor * `from`, word for word (little-endian, as in a
  // slice), over the words both hold: a slice's size is a multiple of 4.
  void multiply_add(std::span<const unsigned char> from, std::span<unsigned char> into) const;

 private:
  Word factor_;
  std::array<Word, 256> low_{};
  std::array<Word, 256> high_{};
};

// A square matrix over the field, row by row.
struct Matrix {
  std::size_t size = 0;
  std::vector<Word> cells;  // size * size
  Word& at(std::size_t row, std::size_t column) { return cells[row * size + column]; }
  Word at(std::size_t row, std::size_t column) const { return cells[row * size + column]; }
};

// The matrix whose row j, column i is c_{missing[i]}^{exponents[j]}: what
// the recovery slices `exponents` hold of the missing input slices.
Matrix recovery_matrix(std::span<const std::size_t> missing, std::span<const std::uint32_t> exponents);

// The inverse of `matrix`, by Gauss-Jordan elimination; nothing when it
// has none.
std::optional<Matrix> inverted(Matrix matrix);

}  // namespace linkweft::gf16
