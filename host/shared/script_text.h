#pragma once
// A script's bytes (an answers file, a pipe) as UTF-8, in whichever of the
// encodings editors write it came: a UTF-8 byte order mark is dropped;
// UTF-16, little- or big-endian, with its mark is decoded; without a mark
// the bytes are UTF-8 as they stand, or, on a host that gives a code page,
// read in it from the first line that is no UTF-8 on. Pure: the caller reads
// the bytes and feeds them in order, split anywhere.
//
// What is no text in its encoding (a lone surrogate, an odd last byte of
// UTF-16, a byte the code page has no character for) comes out as a byte
// that is no UTF-8 either, for the key decoder to refuse.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace linkweft {

class ScriptText {
 public:
  // Turns a line's bytes in the host's code page into UTF-8; nothing where
  // a byte has no character there.
  using CodePage = std::function<std::optional<std::string>(std::string_view)>;

  explicit ScriptText(CodePage code_page = nullptr);

  // The UTF-8 for `bytes`, as far as it is known: the start of a mark or a
  // character still incomplete, or a line whose encoding its end decides,
  // waits for the bytes after it.
  std::string decoded(std::span<const std::uint8_t> bytes);

  // The input has ended: whatever still waits, as it stands.
  std::string end();

 private:
  enum class Encoding { undecided, utf8, utf16le, utf16be, code_page };

  void take_mark(std::string& out);
  void take_utf16(std::string& out, std::uint8_t byte);
  void take_byte_of_a_line(std::string& out, std::uint8_t byte);
  void end_held_line(std::string& out);

  CodePage code_page_;
  Encoding encoding_ = Encoding::undecided;
  // The first bytes, while they may still be a byte order mark.
  std::string start_;
  // UTF-16: the byte of a unit that waits for its other, and a high
  // surrogate that waits for its low one.
  std::optional<std::uint8_t> half_unit_;
  std::optional<char16_t> high_surrogate_;
  // With a code page: the line from its first byte beyond ASCII, held until
  // its end tells UTF-8 from the code page.
  std::string held_line_;
};

}  // namespace linkweft
