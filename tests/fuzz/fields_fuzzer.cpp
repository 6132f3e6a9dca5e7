// Reply fields taken out of a line until nothing is left.
//
// Each input is taken twice: first as the reply line typing it would give
// (the line reader drops the control bytes as it is typed, keeps the rest
// in UTF-8, and takes no character past the 255th), then as it is, any
// bytes and any length, for robustness. Each line sits in a heap block of exactly its size,
// so AddressSanitizer sees any read past its end.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/line_reader.h"
#include "console/reply_fields.h"
#include "fuzz_check.h"

namespace linkweft::fuzz {
namespace {

constexpr std::size_t max_text = 255;
constexpr long double number_limit = 1e325L;
constexpr long double smallest_based = -32768;
constexpr long double largest_based = 32767;

bool continues_a_character(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

std::size_t characters_in(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !continues_a_character(c); }));
}

// Bytes from 80h up stand for the bytes of characters beyond ASCII; they
// need not be well formed for the fields, which look at ASCII only.
std::string typed_line(std::string_view bytes) {
  std::string line;
  std::size_t characters = 0;
  for (const char c : bytes) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 0x20 || code == 0x7F) continue;
    if (!continues_a_character(c) && ++characters > LineReader::max_reply) break;
    line.push_back(c);
  }
  return line;
}

// A line in memory that ends where the line ends.
class ExactLine {
 public:
  explicit ExactLine(std::string_view text) : block_(new char[text.size()]), size_(text.size()) {
    std::copy(text.begin(), text.end(), block_.get());
  }
  std::string_view text() const { return {block_.get(), size_}; }

 private:
  std::unique_ptr<char[]> block_;
  std::size_t size_;
};

// What a take may do to the read point: move it forward, never past the
// end of the line, whose end stays where it is.
void check_read_point(std::string_view line, std::string_view before, std::string_view after) {
  check(after.data() >= before.data(), "read point only moves forward");
  check(after.data() <= line.data() + line.size(), "read point stays inside the line");
  check(after.data() + after.size() == line.data() + line.size(), "rest still ends at the line's end");
}

std::string_view passed_over(std::string_view before, std::string_view after) {
  return before.substr(0, before.size() - after.size());
}

void take_text(std::string_view line, std::string_view& rest) {
  const std::string_view before = rest;
  const std::string text = take_text_field(rest);
  check_read_point(line, before, rest);
  check(characters_in(text) <= max_text, "text field at most 255 characters");
  check(passed_over(before, rest).find(text) != std::string_view::npos, "text field comes from what was passed over");
  check(before.empty() || rest.size() < before.size(), "a text take passes at least one character");
}

bool opens_based_integer(std::string_view rest) {
  const std::size_t first = rest.find_first_not_of(" \t\n");
  return first != std::string_view::npos && rest[first] == '&';
}

// True when the read point moved.
bool take_number(std::string_view line, std::string_view& rest) {
  const std::string_view before = rest;
  const long double number = take_number_field(rest);
  check_read_point(line, before, rest);
  check(std::isfinite(number), "number field finite");
  check(number == 0 || std::fabs(number) < number_limit, "number field inside the written range");
  if (opens_based_integer(before)) {
    check(number == std::trunc(number) && number >= smallest_based && number <= largest_based,
          "based integer whole and within 16 bits");
  }
  return rest.size() < before.size();
}

// A number at every read point; where none is read, a text field moves on.
void take_numbers_then_text(std::string_view line) {
  std::string_view rest = line;
  while (!rest.empty()) {
    if (!take_number(line, rest)) take_text(line, rest);
  }
}

void take_text_only(std::string_view line) {
  std::string_view rest = line;
  while (!rest.empty()) take_text(line, rest);
  check(take_text_field(rest).empty() && take_number_field(rest) == 0, "nothing left gives empty fields");
}

void take_all_fields(std::string_view text) {
  const ExactLine line(text);
  take_numbers_then_text(line.text());
  take_text_only(line.text());
}

}  // namespace
}  // namespace linkweft::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  linkweft::fuzz::take_all_fields(linkweft::fuzz::typed_line(bytes));
  linkweft::fuzz::take_all_fields(bytes);
  return 0;
}
