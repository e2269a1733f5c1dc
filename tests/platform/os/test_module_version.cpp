#include "os/ModuleVersion.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleVersion, ReadsTheMarkerOfOurLibraries) {
    const auto v = zkos::ReadModuleVersion(ZK_TEST_VERSIONED_LIB);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, (zkos::ModuleVersion{2, 41, 0, 1234}));
}

TEST(ModuleVersion, OtherFilesHaveNone) {
    EXPECT_FALSE(zkos::ReadModuleVersion(ZK_TEST_UNVERSIONED_LIB).has_value());
    EXPECT_FALSE(zkos::ReadModuleVersion("/does/not/exist.so").has_value());

    const std::string notElf = zktest::MakeTempDirectory("ver") + "/text.so";
    zktest::WriteFile(notElf, "ZKVERSION=1.2.3.4 but not an ELF file");
    EXPECT_FALSE(zkos::ReadModuleVersion(notElf).has_value());
}

} // namespace
