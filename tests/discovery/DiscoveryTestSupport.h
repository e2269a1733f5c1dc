// Helpers of the device discovery tests: a log writer whose lines the tests
// read, folders of producers under the names a test wants, the simulated
// producers' controls, and a fixture that plays the host: it owns a top list
// handed over as the library-wide root and runs the enumerator's life cycle.
#pragma once

#include "LogCapture.h"

#include "discovery/TorvaneEnumerator.h"
#include "foundation/LogMsgWriter.h"
#include "propstore/PropClient.h"

#include "TestSupport.h"
#include "simproducer/SimControlClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace disctest {

using zk::prop::Handle;
namespace prop = zk::prop;

// Producer files of the build tree, relative to zktest::ProducerDirectory().
constexpr const char* kMaker = "zkGenTLProducer.cti";
constexpr const char* kThird = "zkSimProducer.cti";
constexpr const char* kThirdGEV = "variants/third-gev/zkSimProducerGEV.cti";
constexpr const char* kThirdV13 = "variants/v1_3/zkSimProducerV13.cti";
constexpr const char* kThirdV14 = "variants/v1_4/zkSimProducerV14.cti";
constexpr const char* kBroken = "variants/missing-export/zkSimProducerBroken.cti";

// Cameras of the starting world.
constexpr const char* kMakerCamera = "TX000001";    // the maker's GigE Vision camera, maker's GEV0
constexpr const char* kMakerU3VCamera = "SC000001"; // a standard camera, maker's U3V0
constexpr const char* kThirdCamera = "SC100001";    // every third-party producer's camera

std::string ProducerPath(const std::string& relative);
std::string ProducerFolderOf(const std::string& relative);

// A log writer with every level on, writing to standard output, and the
// lines written while a function runs (Capture).
class LogCapture : public zktest::LogCapture {
public:
    LogCapture();
};

// A fresh folder holding producers under chosen names (symbolic links to the
// build's files, so they load the instance the controls reach) and other
// files.
class ProducerFolder {
public:
    explicit ProducerFolder(const std::string& hint = "producers");
    void Link(const std::string& name, const std::string& relativeProducer) const;
    void AddFile(const std::string& name, const std::string& contents) const;
    void AddFolder(const std::string& name) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes "features.xml" in a fresh folder through the store's own setting
// format and points HALVORA_ACQUIRE_FEATURES_FILE_DIR at it; `fill` gets the
// "zkGenTLConsumer" section.
class FeaturesFile {
public:
    explicit FeaturesFile(const std::function<void(Handle section)>& fill);

private:
    std::string folder_;
    std::unique_ptr<zktest::ScopedEnv> env_;
};

// Text properties with several values, and int properties, for a section.
void AddTexts(Handle list, const std::string& name, const std::vector<std::string>& values);
void AddInt(Handle list, const std::string& name, int32_t value);

class DiscoveryTest : public ::testing::Test {
protected:
    DiscoveryTest();
    ~DiscoveryTest() override;

    // A producer's controls, reset to its starting world (reset again at the end).
    zksim::SimControlClient& Sim(const std::string& relative);
    void SetSearchPath(const std::vector<std::string>& folders);

    // Constructs the enumerator, runs Init and RegisterLibWideFeatures; the
    // log of the three is in `log`.
    zk::TorvaneEnumerator& Create();
    uint32_t Enumerate();
    // Deletes the enumerator (the log of its destructor is in `log`).
    void Destroy();

    // The device list of that key below the top list, or ~0.
    Handle DeviceList(const std::string& key) const;
    static Handle At(Handle list, uint16_t position);
    static int32_t Int(Handle list, uint16_t position);
    static std::string Text(Handle list, uint16_t position);
    static bool Hidden(Handle h);
    static bool Writable(Handle h);
    // The number of lines of `log` that contain `what`.
    size_t Lines(const std::string& what) const;

    Handle top = prop::kInvalid;
    LogCapture capture;
    std::string log;
    std::unique_ptr<zk::TorvaneEnumerator> enumerator;

private:
    std::vector<std::unique_ptr<zksim::SimControlClient>> sims_;
    std::unique_ptr<zktest::ScopedEnv> path_;
    std::unique_ptr<zktest::ScopedEnv> noFeatures_;
};

} // namespace disctest
