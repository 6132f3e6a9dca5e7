#include "host/shared/script_text.h"

#include <string_view>
#include <utility>

#include "frame/utf8.h"

namespace linkweft {

namespace {

constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
constexpr std::string_view utf16le_mark = "\xFF\xFE";
constexpr std::string_view utf16be_mark = "\xFE\xFF";
// Stands for what is no text: no UTF-8 holds it.
constexpr char not_text = '\xFF';
constexpr std::uint8_t line_feed = 0x0A;

bool is_ascii(std::uint8_t byte) { return byte < 0x80; }

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool starts(std::string_view mark, std::string_view start) {
  return mark.substr(0, std::min(mark.size(), start.size())) == start.substr(0, std::min(mark.size(), start.size()));
}

}  // namespace

ScriptText::ScriptText(CodePage code_page) : code_page_(std::move(code_page)) {}

std::string ScriptText::decoded(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const std::uint8_t byte : bytes) {
    switch (encoding_) {
      case Encoding::undecided:
        start_ += static_cast<char>(byte);
        take_mark(out);
        break;
      case Encoding::utf16le:
      case Encoding::utf16be: take_utf16(out, byte); break;
      case Encoding::utf8:
      case Encoding::code_page: take_byte_of_a_line(out, byte); break;
    }
  }
  return out;
}

std::string ScriptText::end() {
  std::string out;
  if (encoding_ == Encoding::undecided) {
    // Too short for a mark: the bytes as text.
    encoding_ = Encoding::utf8;
    const std::string start = std::exchange(start_, {});
    for (const char byte : start) take_byte_of_a_line(out, static_cast<std::uint8_t>(byte));
  }
  if (half_unit_ || high_surrogate_) out += not_text;
  half_unit_.reset();
  high_surrogate_.reset();
  end_held_line(out);
  return out;
}

// Decides once the first bytes are a mark or cannot be one.
void ScriptText::take_mark(std::string& out) {
  if (start_ == utf8_mark) {
    encoding_ = Encoding::utf8;
    start_.clear();
    return;
  }
  for (const auto& [mark, encoding] : {std::pair{utf16le_mark, Encoding::utf16le}, {utf16be_mark, Encoding::utf16be}}) {
    if (start_ == mark) {
      encoding_ = encoding;
      start_.clear();
      return;
    }
  }
  if (starts(utf8_mark, start_) || starts(utf16le_mark, start_) || starts(utf16be_mark, start_)) return;
  encoding_ = Encoding::utf8;
  const std::string start = std::exchange(start_, {});
  for (const char byte : start) take_byte_of_a_line(out, static_cast<std::uint8_t>(byte));
}

void ScriptText::take_utf16(std::string& out, std::uint8_t byte) {
  if (!half_unit_) {
    half_unit_ = byte;
    return;
  }
  const std::uint8_t first = *std::exchange(half_unit_, std::nullopt);
  const auto unit = static_cast<char16_t>(encoding_ == Encoding::utf16le ? first | (byte << 8) : (first << 8) | byte);
  if (high_surrogate_) {
    const char16_t high = *std::exchange(high_surrogate_, std::nullopt);
    if (is_low_surrogate(unit)) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00));
      return;
    }
    out += not_text;
  }
  if (is_high_surrogate(unit)) {
    high_surrogate_ = unit;
  } else if (is_low_surrogate(unit)) {
    out += not_text;
  } else {
    append_utf8(out, unit);
  }
}

// Without a code page every byte goes on as it is. With one, a line's bytes
// from its first beyond ASCII wait for its end.
void ScriptText::take_byte_of_a_line(std::string& out, std::uint8_t byte) {
  if (!code_page_) {
    out += static_cast<char>(byte);
    return;
  }
  if (held_line_.empty() && is_ascii(byte)) {
    out += static_cast<char>(byte);
    return;
  }
  held_line_ += static_cast<char>(byte);
  if (byte == line_feed) end_held_line(out);
}

// UTF-8 until a line is not; from then on the code page.
void ScriptText::end_held_line(std::string& out) {
  if (held_line_.empty()) return;
  const std::string line = std::exchange(held_line_, {});
  if (encoding_ == Encoding::utf8 && is_utf8(line)) {
    out += line;
    return;
  }
  encoding_ = Encoding::code_page;
  const std::optional<std::string> converted = code_page_(line);
  out += converted ? *converted : line;
}

}  // namespace linkweft
