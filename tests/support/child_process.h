#pragma once
// Runs checks in a child process of the test, for what cannot be undone in
// the test's own process (the pending termination is never cleared).

#include <functional>

namespace linkweft::testing {

// Forks, runs `checks` in the child, and fails the test when any check
// there failed (each failure is shown as the child meets it) or the child
// did not come back from `checks`.
void expect_in_child_process(const std::function<void()>& checks);

}  // namespace linkweft::testing
