// zkgenapi-dump: prints the feature tree of a description file, and refuses
// files the engine refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "GenApiTestSupport.h"
#include "TestSupport.h"

namespace {

struct DumpRun {
    int status;
    std::string out;
};

DumpRun Dump(const std::string& arguments) {
    std::string command = std::string(ZK_GENAPI_DUMP) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string FixturePath(const std::string& name) {
    return "'" + zktest::FixturesDirectory() + "/genapi/" + name + "'";
}

TEST(GenApiDump, PrintsTheTreeWithTypesModesAndValues) {
    DumpRun plain = Dump(FixturePath("integers.xml"));
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_NE(plain.out.find("Root\tICategory\tRO\n"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("Root/Immediate\tIInteger\tRW\n"), std::string::npos) << plain.out;

    DumpRun values = Dump(FixturePath("integers.xml") + " --values");
    ASSERT_EQ(values.status, 0) << values.out;
    EXPECT_NE(values.out.find("Root/Immediate\tIInteger\tRW\t42\n"), std::string::npos) << values.out;
    EXPECT_NE(values.out.find("Root/Width\tIInteger\tRW\t0\n"), std::string::npos) << values.out;
}

TEST(GenApiDump, ShowsTheErrorOfAFeatureThatCannotBeRead) {
    std::string dir = zktest::MakeTempDirectory("dump");
    zktest::WriteFile(dir + "/enum.xml",
                      zkgenapitest::Description(R"(<Category Name="Root"><pFeature>E</pFeature></Category>
<Enumeration Name="E"><EnumEntry Name="One"><Value>1</Value></EnumEntry><Value>5</Value></Enumeration>)"));
    DumpRun run = Dump("'" + dir + "/enum.xml' --values");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(
        run.out.find(
            "Root/E\tIEnumeration\tRW\t<error: Node 'E': The current value 5 is the value of no entry>"),
        std::string::npos)
        << run.out;
}

TEST(GenApiDump, RefusedFileEndsWithTheErrorText) {
    std::string dir = zktest::MakeTempDirectory("dump");
    zktest::WriteFile(dir + "/bad.xml",
                      zkgenapitest::Description("<Integer Name=\"A\"><pValue>B</pValue></Integer>"));
    DumpRun run = Dump("'" + dir + "/bad.xml'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("names 'B', which does not exist"), std::string::npos) << run.out;
    EXPECT_EQ(Dump("'" + dir + "/missing.xml'").status, 1);
    EXPECT_EQ(Dump("").status, 2);
}

} // namespace
