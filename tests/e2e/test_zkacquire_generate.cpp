// "zkacquire generate", run as a process: the header it writes compiles
// against the stub of the application library; a folder that cannot be
// written fails with the driver's reason.
#include "CodegenSupport.h"
#include "E2ESupport.h"
#include "HostTest.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace e2etest {
namespace {

// Runs the tool as a child process with "generate" and checks the exit code, the exact text on
// stdout and the header left on disk. Run puts the driver path and the GenICam layout before the
// arguments of each test. The environment members and the temporary folder are set up before a
// test body starts, and the tests write or expect their file below that folder.
class ZkacquireGenerate : public testing::Test {
protected:
    static hosttest::ProcessResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--driver", DriverPath(), "--layout", "GenICam"};
        all.insert(all.end(), args.begin(), args.end());
        return hosttest::RunZkacquireRaw(all);
    }
    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zktest::ScopedEnv noFeatures_{"HALVORA_ACQUIRE_FEATURES_FILE_DIR", ""};
    std::string data = zktest::MakeTempDirectory("zkacquire-generate");
    // Must stay declared after data: members are initialised in declaration order, and this one
    // reads the folder's path.
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", data};
};

TEST_F(ZkacquireGenerate, WritesAHeaderThatCompiles) {
    const std::string file = data + "/out.h";
    const hosttest::ProcessResult r = Run({"generate", "TX000001", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Successfully generated code. Result has been written to file " + file + "\n");
    const std::string header = zktest::ReadFile(file);
    EXPECT_THAT(codegentest::ClassesOf(header), testing::Contains("AcquisitionControl"));
    const codegentest::CompileResult compiled = codegentest::CompileHeader(file, data);
    EXPECT_EQ(compiled.status, 0) << compiled.output.substr(0, 4000);
}

TEST_F(ZkacquireGenerate, WithoutAFileTheDefaultNameIsUsed) {
    zktest::ScopedEnv dir("HALVORA_ACQUIRE_DIR", data);
    zktest::ScopedEnv sourceDir("HALVORA_ACQUIRE_SOURCE_DIR", "");
    // mkdir makes one level only, which is enough because data already exists. The default file is
    // expected inside this folder.
    ASSERT_EQ(::mkdir((data + "/Halvora_CPP").c_str(), 0755), 0);
    const hosttest::ProcessResult r = Run({"generate", "SC000001"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The part of the name after the layout is the same identifier the header uses as its
    // namespace.
    const std::string file = data + "/Halvora_CPP/Halvora_acquire_GenICam_Sim_Vision_SimCam_2448_1.h";
    EXPECT_EQ(r.out, "Successfully generated code. Result has been written to file " + file + "\n");
    EXPECT_NE(zktest::ReadFile(file).find("namespace Sim_Vision_SimCam_2448_1 {"), std::string::npos);
}

TEST_F(ZkacquireGenerate, AFolderThatCannotBeWrittenFails) {
    // Nothing creates the folder "missing", so creating the file fails even for a user whom
    // permissions would not stop.
    const std::string file = data + "/missing/out.h";
    const hosttest::ProcessResult r = Run({"generate", "TX000001", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, testing::HasSubstr("Failed to create file " + file + " (code -2029)"));
}

} // namespace
} // namespace e2etest
