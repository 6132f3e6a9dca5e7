#include "console/name_completion.h"

#include <algorithm>

#include "console/key_source.h"
#include "frame/utf8.h"

namespace linkweft {

namespace {

constexpr char32_t quote = U'"';

// Where the name a reply's text field gives begins: after the blanks and an
// opening double quote.
struct Field {
  std::u32string_view lead;  // the blanks, and the quote when quoted
  std::u32string_view name;
  bool quoted = false;
};

// The field of `line`, if it runs to the line's end.
std::optional<Field> field_of(std::u32string_view line) {
  const std::size_t first = std::min(line.find_first_not_of(U' '), line.size());
  const bool quoted = first < line.size() && line[first] == quote;
  const std::size_t start = quoted ? first + 1 : first;
  const Field field{line.substr(0, start), line.substr(start), quoted};
  if (field.name.find(quoted ? quote : U',') != std::u32string_view::npos) return std::nullopt;
  return field;
}

bool needs_quotes(std::u32string_view name) {
  return name.find(U',') != std::u32string_view::npos || name.starts_with(U' ') || name.starts_with(quote);
}

// The line that gives `name` in `field`'s place.
std::optional<std::u32string> line_for(const Field& field, std::string_view name, std::size_t longest) {
  if (!is_utf8(name)) return std::nullopt;
  const std::u32string characters = decoded_utf8(name);
  if (!std::all_of(characters.begin(), characters.end(), is_typeable)) return std::nullopt;
  const bool opens_quote = !field.quoted && needs_quotes(characters);
  if ((field.quoted || opens_quote) && characters.find(quote) != std::u32string::npos) return std::nullopt;
  std::u32string line(field.lead);
  if (opens_quote) line += quote;
  line += characters;
  if (line.size() > longest) return std::nullopt;
  return line;
}

}  // namespace

std::optional<std::u32string> CompletionCycle::press(std::u32string_view line, bool forward, NameCompletion& names) {
  if (choices_.empty()) {
    const std::optional<Field> field = field_of(line);
    if (!field) return std::nullopt;
    const NameCompletions found = names.complete(utf8_of(field->name));
    for (const std::string& name : found.names) {
      if (auto choice = line_for(*field, name, longest_)) choices_.push_back(std::move(*choice));
    }
    if (choices_.size() <= 1) {
      std::optional<std::u32string> only;
      if (!choices_.empty()) only = std::move(choices_.front());
      choices_.clear();
      return only;
    }
    shown_.reset();
    // Tab shows what they share first; Shift+Tab goes at once to the last
    // name, as readline's menu-complete-backward does.
    const std::optional<std::u32string> common = line_for(*field, found.common, longest_);
    if (forward && common && *common != line) return common;
  }
  const std::size_t count = choices_.size();
  if (!shown_) {
    shown_ = forward ? 0 : count - 1;
  } else {
    shown_ = forward ? (*shown_ + 1) % count : (*shown_ + count - 1) % count;
  }
  return choices_[*shown_];
}

}  // namespace linkweft
