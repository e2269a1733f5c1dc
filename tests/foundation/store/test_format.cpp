#include "foundation/FormatString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatString, GrowsUntilTheWholeTextFits) {
    const std::string long300(300, 'z');
    EXPECT_EQ(zk::FormatString("%s", long300.c_str()), long300);
    EXPECT_EQ(zk::FormatString("%d-%s", 7, "x"), "7-x");
    EXPECT_EQ(zk::FormatString("%s", ""), "");
}

TEST(FormatString, EveryAttemptFormatsTheSameArguments) {
    // Several arguments and a result longer than the first buffer: a reused
    // argument list would print garbage or crash on the second attempt.
    const std::string a(200, 'a'), b(300, 'b');
    const std::string expected = a + "|12345|" + b + "|" + std::to_string(3.5) + "|end";
    EXPECT_EQ(zk::FormatString("%s|%d|%s|%f|%s", a.c_str(), 12345, b.c_str(), 3.5, "end"), expected);
}

TEST(FormatString, AssignReplacesTheTargetAndReturnsItsLength) {
    std::string target = "old contents that are longer";
    EXPECT_EQ(zk::AssignFormattedString(target, "%s=%d", "n", 5), 3);
    EXPECT_EQ(target, "n=5");
    const std::string big(1000, 'q');
    EXPECT_EQ(zk::AssignFormattedString(target, "%s%%", big.c_str()), 1001);
    EXPECT_EQ(target, big + "%");
}

} // namespace
