#include "host/shared/failure_words.h"

#include <array>
#include <cstdio>

#include "frame/utf8.h"

namespace linkweft {

namespace {

// The name as a terminal may show it: each byte that is no part of a
// character, and each control, as \xHH.
std::string shown(std::string_view name) {
  std::string out;
  while (!name.empty()) {
    const std::size_t size = first_character_size(name);
    const std::u32string character = decoded_utf8(name.substr(0, size), U'\0');
    const char32_t c = character.front();
    if (c == U'\0' || is_control_character(c)) {
      for (std::size_t i = 0; i < size; ++i) {
        std::array<char, 5> escaped{};
        std::snprintf(escaped.data(), escaped.size(), "\\x%02X", static_cast<unsigned char>(name[i]));
        out += escaped.data();
      }
    } else {
      out += name.substr(0, size);
    }
    name.remove_prefix(size);
  }
  return out;
}

}  // namespace

std::optional<std::string> failure_words(const FatalError& failure) {
  if (failure.words.empty()) return std::nullopt;
  std::string lines;
  for (const std::string& detail : failure.details) lines += "linkweft: " + shown(detail) + "\n";
  const std::string subject = failure.subject.empty() ? "" : shown(failure.subject) + ": ";
  return lines + "linkweft: " + subject + shown(failure.words) + " (error " + std::to_string(failure.error_number) +
         ")\n";
}

void StandardErrorLine::tell_stop(const std::string& words) { line_ = "linkweft: " + shown(words) + "\n"; }

void StandardErrorLine::write() const {
  for (const std::string& remark : remarks_) std::fputs(("linkweft: " + shown(remark) + "\n").c_str(), stderr);
  if (line_) std::fputs(line_->c_str(), stderr);
}

}  // namespace linkweft
