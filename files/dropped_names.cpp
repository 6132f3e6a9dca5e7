#include "files/dropped_names.h"

namespace linkweft {

namespace {

bool kept_by_backslash_in_double_quotes(char c) { return c == '\\' || c == '"' || c == '$' || c == '`'; }

}  // namespace

std::optional<std::string> unquoted_drop(std::string_view reply) {
  if (reply.ends_with(' ')) reply.remove_suffix(1);
  std::string word;
  bool quoting_undone = false;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    const char c = reply[i];
    if (c == '\'') {
      const std::size_t close = reply.find('\'', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      word += reply.substr(i + 1, close - i - 1);
      i = close;
      quoting_undone = true;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (; j < reply.size() && reply[j] != '"'; ++j) {
        if (reply[j] == '\\' && j + 1 < reply.size() && kept_by_backslash_in_double_quotes(reply[j + 1])) ++j;
        word += reply[j];
      }
      if (j == reply.size()) return std::nullopt;
      i = j;
      quoting_undone = true;
    } else if (c == '\\') {
      if (i + 1 == reply.size()) return std::nullopt;
      word += reply[++i];
      quoting_undone = true;
    } else if (c == ' ' || c == '\t') {
      return std::nullopt;
    } else {
      word += c;
    }
  }
  if (!quoting_undone || word.empty()) return std::nullopt;
  return word;
}

}  // namespace linkweft
