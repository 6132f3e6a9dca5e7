// The GF(2^16) multiply-add a mend is made of, on one core, beside the
// core's memory bandwidth: bytes of input taken a second, each multiplied
// into every one of 10 sums as a mend of 10 slices does, in the blocks it
// uses; and memcpy of the same buffers. Built and run by mend_join.py:
//   g++ -O2 -std=c++20 -I. bench/gf16_rate.cpp files/par2_recovery.cpp -o gf16_rate
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/par2_recovery.h"

int main() {
  using namespace linkweft;
  using Clock = std::chrono::steady_clock;
  constexpr std::size_t size = std::size_t{1} << 20;
  constexpr std::size_t sums_count = 10;
  constexpr std::size_t inputs_count = 16;
  constexpr std::size_t block = 4096;
  std::vector<std::vector<unsigned char>> inputs(inputs_count, std::vector<unsigned char>(size));
  for (std::size_t b = 0; b < inputs_count; ++b) {
    for (std::size_t i = 0; i < size; ++i) inputs[b][i] = static_cast<unsigned char>(i * 31 + b);
  }
  std::vector<std::vector<unsigned char>> sums(sums_count, std::vector<unsigned char>(size));
  std::vector<gf16::Multiplier> factors;
  for (std::size_t b = 0; b < inputs_count; ++b) {
    for (std::size_t j = 0; j < sums_count; ++j) factors.emplace_back(gf16::power(gf16::input_constant(b), j + 1));
  }
  const auto start = Clock::now();
  std::size_t rounds = 0;
  while (Clock::now() - start < std::chrono::seconds(2)) {
    for (std::size_t at = 0; at < size; at += block) {
      for (std::size_t b = 0; b < inputs_count; ++b) {
        for (std::size_t j = 0; j < sums_count; ++j) {
          factors[b * sums_count + j].multiply_add(std::span(inputs[b]).subspan(at, block),
                                                   std::span(sums[j]).subspan(at, block));
        }
      }
    }
    ++rounds;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double products = static_cast<double>(rounds * inputs_count * sums_count * size);
  std::vector<unsigned char> copy(size * inputs_count);
  std::vector<unsigned char> source(size * inputs_count, 1);
  const auto copy_start = Clock::now();
  std::size_t copies = 0;
  while (Clock::now() - copy_start < std::chrono::seconds(1)) {
    std::memcpy(copy.data(), source.data(), copy.size());
    ++copies;
  }
  const double copy_seconds = std::chrono::duration<double>(Clock::now() - copy_start).count();
  std::printf("multiply-add %.2f GB/s of products on one core (%.2f GB/s of input into %zu sums)\n",
              products / seconds / 1e9, products / sums_count / seconds / 1e9, sums_count);
  std::printf("memcpy %.2f GB/s on one core (sums[0][7] = %u)\n",
              static_cast<double>(copies * copy.size()) / copy_seconds / 1e9, sums[0][7]);
  return 0;
}
