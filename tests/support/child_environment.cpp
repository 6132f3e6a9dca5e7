#include "support/child_environment.h"

#include <cstdlib>
#include <map>

namespace linkweft::testing {

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& changes) {
  const char* path = std::getenv("PATH");
  const char* home = std::getenv("HOME");
  std::map<std::string, std::string> variables = {
      {"TERM", "xterm-256color"},
      {"PATH", path != nullptr ? path : "/usr/bin:/bin"},
      {"HOME", home != nullptr ? home : "/"},
  };
  for (const auto& [name, value] : changes) variables[name] = value;
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + '=' + value);
  return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace linkweft::testing
