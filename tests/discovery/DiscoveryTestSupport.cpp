#include "DiscoveryTestSupport.h"

#include "discovery/LibWideRoot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace disctest {
std::string ProducerPath(const std::string& relative) {
    return zktest::ProducerDirectory() + "/" + relative;
}

std::string ProducerFolderOf(const std::string& relative) {
    const std::string path = ProducerPath(relative);
    return path.substr(0, path.rfind('/'));
}

LogCapture::LogCapture()
    : zktest::LogCapture("discoverytest", "zkDebugFlags.zkd",
                         "<DebugWriter name=\"discoverytest\" flags=\"1111110\" outputmask=\"1\" />"
                         "<DebugWriter name=\"zkGenTLConsumer\" flags=\"1111110\" outputmask=\"1\" />") {}

ProducerFolder::ProducerFolder(const std::string& hint)
    : path_(zktest::MakeTempDirectory(hint)) {}

void ProducerFolder::Link(const std::string& name, const std::string& relativeProducer) const {
    if (::symlink(ProducerPath(relativeProducer).c_str(), (path_ + "/" + name).c_str()) != 0)
        throw std::runtime_error("cannot link " + name);
}

void ProducerFolder::AddFile(const std::string& name, const std::string& contents) const {
    zktest::WriteFile(path_ + "/" + name, contents);
}

void ProducerFolder::AddFolder(const std::string& name) const {
    ::mkdir((path_ + "/" + name).c_str(), 0755);
}

FeaturesFile::FeaturesFile(const std::function<void(Handle section)>& fill)
    : folder_(zktest::MakeTempDirectory("features")) {
    const Handle list = prop::CreateList(prop::kRoot, "Features");
    fill(prop::CreateList(list, "zkGenTLConsumer"));
    prop::SaveSetting(list, folder_ + "/features.xml", ZKPROP_STORAGE_FILE);
    zkPropLib_DeleteList(prop::ListId(list), prop::kDriver);
    env_ = std::make_unique<zktest::ScopedEnv>("HALVORA_ACQUIRE_FEATURES_FILE_DIR", folder_);
}

void AddTexts(Handle list, const std::string& name, const std::vector<std::string>& values) {
    const Handle h =
        prop::CreateProperty(list, name, ZKPROP_KIND_TEXT, 7, static_cast<int64_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        prop::WriteString(h, values[i], static_cast<int32_t>(i), prop::kDriver);
}

void AddInt(Handle list, const std::string& name, int32_t value) {
    prop::WriteInt(prop::CreateProperty(list, name, ZKPROP_KIND_INT32), value, 0, prop::kDriver);
}

DiscoveryTest::DiscoveryTest() {
    top = prop::CreateList(prop::kRoot, "HostList");
    zk::SetLibWideRootHandle(top);
    // Each test starts without a stored configuration and without a features file.
    std::remove(zk::TorvaneEnumerator::GetProducerConfigurationFilePath().c_str());
    noFeatures_ = std::make_unique<zktest::ScopedEnv>("HALVORA_ACQUIRE_FEATURES_FILE_DIR", "");
}

DiscoveryTest::~DiscoveryTest() {
    enumerator.reset();
    zk::SetLibWideRootHandle(prop::kInvalid);
    zkPropLib_DeleteList(prop::ListId(top), prop::kDriver);
    for (auto& sim : sims_)
        sim->Reset();
}

zksim::SimControlClient& DiscoveryTest::Sim(const std::string& relative) {
    sims_.push_back(std::make_unique<zksim::SimControlClient>(ProducerPath(relative)));
    sims_.back()->Call(sims_.back()->Reset);
    return *sims_.back();
}

void DiscoveryTest::SetSearchPath(const std::vector<std::string>& folders) {
    std::string joined;
    for (const std::string& f : folders)
        joined += (joined.empty() ? "" : ":") + f;
    path_.reset();
    path_ = std::make_unique<zktest::ScopedEnv>("GENICAM_GENTL64_PATH", joined);
}

zk::TorvaneEnumerator& DiscoveryTest::Create() {
    log = capture.Capture([&] {
        enumerator = std::make_unique<zk::TorvaneEnumerator>(top, capture.writer());
        enumerator->Init();
        enumerator->RegisterLibWideFeatures(capture.writer());
    });
    return *enumerator;
}

uint32_t DiscoveryTest::Enumerate() {
    uint32_t count = 0;
    log = capture.Capture([&] { count = enumerator->Enumerate(); });
    return count;
}

void DiscoveryTest::Destroy() {
    log = capture.Capture([&] { enumerator.reset(); });
}

Handle DiscoveryTest::DeviceList(const std::string& key) const {
    for (const Handle h : prop::Children(top))
        if (prop::IsList(h) && prop::Name(h) == key)
            return h;
    return prop::kInvalid;
}

Handle DiscoveryTest::At(Handle list, uint16_t position) {
    const Handle h = (prop::ListId(list) & 0xFFFF0000u) | position;
    return prop::Exists(h) ? h : prop::kInvalid;
}

int32_t DiscoveryTest::Int(Handle list, uint16_t position) {
    return prop::ReadInt(At(list, position), 0, prop::kDriver);
}

std::string DiscoveryTest::Text(Handle list, uint16_t position) {
    return prop::ReadText(At(list, position), 0, nullptr, prop::kDriver);
}

bool DiscoveryTest::Hidden(Handle h) {
    return (prop::Flags(h) & ZKPROP_FLAG_INVISIBLE) != 0;
}

bool DiscoveryTest::Writable(Handle h) {
    return (prop::Flags(h) & ZKPROP_FLAG_WRITABLE) != 0;
}

size_t DiscoveryTest::Lines(const std::string& what) const {
    size_t n = 0;
    size_t pos = 0;
    while ((pos = log.find(what, pos)) != std::string::npos) {
        ++n;
        pos += what.size();
    }
    return n;
}

} // namespace disctest
