#pragma once
// Text between characters and UTF-8 for the tests, kept apart from the
// product's own code on purpose.

#include <string>
#include <string_view>

namespace linkweft::testing {

// `text` as UTF-8.
std::string utf8(std::u32string_view text);

// The characters of `text`, which must be well-formed UTF-8.
std::u32string characters_of(std::string_view text);

}  // namespace linkweft::testing
