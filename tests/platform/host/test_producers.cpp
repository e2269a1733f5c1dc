// The host's look at the producers before the driver loads them, in this
// process: the simulated producer is set up through its control interface
// (the survey's dlopen of the same file reaches the same instance).
#include "host/Producers.h"

#include "TestSupport.h"
#include "simproducer/SimControlClient.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own that holds nothing but a link to the simulated producer. The
// fixture shares its name with the survey's result type, so the tests must write
// zkhost::ProducerSurvey in full.
class ProducerSurvey : public testing::Test {
protected:
    ProducerSurvey() {
        // The producer's state lives as long as the process, so a removed camera or an injected
        // error would reach the next test without a reset at both ends.
        sim_.Call(sim_.Reset);
        fs::create_symlink(producer_, folder_ + "/zkSimProducer.cti");
    }
    ~ProducerSurvey() override { sim_.Call(sim_.Reset); }

    const std::string producer_ = zktest::ProducerDirectory() + "/zkSimProducer.cti";
    const std::string folder_ = zktest::MakeTempDirectory("survey");
    zksim::SimControlClient sim_{producer_};
};

TEST_F(ProducerSurvey, AProducerWithCamerasIsUsable) {
    const zkhost::ProducerSurvey survey = zkhost::SurveyProducers(folder_);
    EXPECT_FALSE(survey.pathEmpty);
    // The path is reported as found in the searched folder, not as the file the link leads to.
    EXPECT_EQ(survey.usable, std::vector<std::string>{folder_ + "/zkSimProducer.cti"});
    EXPECT_TRUE(survey.problems.empty());
}

TEST_F(ProducerSurvey, AProducerWithoutCamerasIsNamed) {
    sim_.Call(sim_.RemoveCamera, "SC100001");
    // Two entries joined by ':'. Problems come in the order of the path, and a folder that cannot
    // be searched is one of them, not an exception.
    const zkhost::ProducerSurvey survey = zkhost::SurveyProducers(folder_ + ":" + folder_ + "/nothing-here");
    ASSERT_EQ(survey.problems.size(), 2u);
    EXPECT_EQ(survey.problems[0].path, folder_ + "/zkSimProducer.cti");
    EXPECT_EQ(survey.problems[0].reason, "no devices");
    EXPECT_EQ(survey.problems[1].path, folder_ + "/nothing-here");
    EXPECT_EQ(survey.problems[1].reason, "cannot be searched: No such file or directory");
}

TEST_F(ProducerSurvey, AProducerThatCannotStartSaysWhichCallFailed) {
    sim_.Call(sim_.InjectError, "GCInitLib", int32_t(-1001), int32_t(1), 0u);
    const zkhost::ProducerSurvey survey = zkhost::SurveyProducers(folder_);
    ASSERT_EQ(survey.problems.size(), 1u);
    // The reason carries the name of the failed call and the very code injected above.
    EXPECT_EQ(survey.problems[0].reason, "GCInitLib failed (GenTL error -1001)");
}

TEST(ProducerSurveyPath, SeparatorsAloneNameNoFolder) {
    // Both ':' and ';' separate entries, and the empty pieces between them are skipped, so ";;:"
    // counts as an empty path and not as four missing folders.
    for (const char* value : {"", ":", ";;:"}) {
        const zkhost::ProducerSurvey survey = zkhost::SurveyProducers(value);
        EXPECT_TRUE(survey.pathEmpty) << "'" << value << "'";
        EXPECT_TRUE(survey.problems.empty());
    }
}

} // namespace
