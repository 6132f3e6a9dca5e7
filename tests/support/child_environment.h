#pragma once
// What the tests start a program with: a fixed environment, so it behaves
// the same under any test runner, and argument arrays as exec takes them.

#include <string>
#include <utility>
#include <vector>

namespace linkweft::testing {

// TERM (xterm-256color), PATH and HOME as the test has them, with `changes`
// added or replacing them; as NAME=value entries.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& changes);

// `strings` as the null-ended array exec takes; valid while `strings` is.
std::vector<char*> pointers_to(std::vector<std::string>& strings);

}  // namespace linkweft::testing
