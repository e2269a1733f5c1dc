// Runs part of a test inside a network namespace of its own, where the only
// interface is the loopback one: broadcasts and whole-port listeners there
// reach no real network and no other test.
//
// The running test is started again as a new process under "unshare -Urn"
// with a filter that selects only itself; in that process the body runs,
// with lo up, and its GoogleTest checks are that process's own. The outer
// process passes when the inner one does. So everything of the test before
// the call runs twice, and the body only inside.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zktest {

struct NamespaceRun {
    bool available = false; // false: no namespace could be made, see `reason`
    std::string reason;
    bool passed = false; // the body ran to its end without a failed check
};

NamespaceRun RunInLoopbackNamespace(const std::function<void()>& body);

// Adds `address`/`mask` to the loopback interface under the label "lo:<n>"
// (inside the namespace only). Empty on success, else the error.
std::string AddLoopbackAddress(int n, const std::string& address, const std::string& mask);

} // namespace zktest

// Runs `body` in a loopback-only namespace; skips the test with the reason
// when the system cannot make one.
#define ZK_IN_LOOPBACK_NAMESPACE(...)                                                                        \
    do {                                                                                                     \
        const ::zktest::NamespaceRun zkRun_ = ::zktest::RunInLoopbackNamespace(__VA_ARGS__);                 \
        if (!zkRun_.available)                                                                               \
            GTEST_SKIP() << "no user and network namespace: " << zkRun_.reason;                              \
        EXPECT_TRUE(zkRun_.passed) << "the checks inside the namespace failed (see above)";                  \
    } while (0)
