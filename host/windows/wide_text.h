#pragma once
// Text between the program, which keeps UTF-8, and the Windows calls, which
// take UTF-16.

#include <optional>
#include <string>
#include <string_view>

namespace linkweft {

// `text` in UTF-16; nothing when it is not valid UTF-8.
std::optional<std::wstring> utf16_from_utf8(std::string_view text);

// `text` in UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::wstring_view text);

// `text` in UTF-8, but an unpaired surrogate (which a Windows name may
// hold) written as its three bytes, which no UTF-8 reader takes: a name
// that must not pass for another.
std::string utf8_keeping_unpaired_surrogates(std::wstring_view text);

}  // namespace linkweft
