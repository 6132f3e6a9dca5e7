#pragma once
// The seam the line reader takes its keystrokes from.

#include <cstdint>
#include <optional>

namespace linkweft {

// A keystroke as the line reader sees it: a character code, or 00h with a
// scan code for keys that have no character (Left arrow: 00h, 4Bh). A typed
// character beyond ASCII comes as its Unicode character.
struct Keystroke {
  char32_t character = 0;
  std::uint8_t scan_code = 0;
  bool operator==(const Keystroke&) const = default;
};

// Whether a keystroke's character is typed into a reply: every one but the
// controls (C0, DEL and C1); key sources hand out no surrogates.
inline constexpr bool is_typeable(char32_t c) { return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && c <= 0x10FFFF; }

inline constexpr Keystroke backspace_key{0x08, 0x0E};
inline constexpr Keystroke enter_key{0x0D, 0x1C};
inline constexpr Keystroke escape_key{0x1B, 0x01};
inline constexpr Keystroke left_arrow_key{0x00, 0x4B};
inline constexpr Keystroke tab_key{0x09, 0x0F};
// Shift+Tab: no character, Tab's scan code.
inline constexpr Keystroke back_tab_key{0x00, 0x0F};
// Stands for every key the line reader must ignore (function keys, ...).
inline constexpr Keystroke ignored_key{0x00, 0x00};

class KeySource {
 public:
  virtual ~KeySource() = default;

  // Blocks until a keystroke arrives or something may have set the pending
  // break or the pending termination (a signal, the break key, the end of
  // input); returns nothing in the second case so the caller can test them.
  // Uses no CPU while it waits.
  virtual std::optional<Keystroke> wait_key() = 0;

  // Reads away every keystroke typed ahead, without waiting.
  virtual void discard_typeahead() = 0;
};

}  // namespace linkweft
