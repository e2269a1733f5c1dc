// The GenICam adapter of a remote device: the camera's own features through
// its port, with the name sets, category aliases, chunk lists and access
// statistics that the camera's tree needs.
#pragma once

#include "zkGenTL/Consumer/FeatureStatisticsFile.h"
#include "zkGenTL/Consumer/GenICamAdapter.h"

#include <atomic>
#include <string>

namespace zk {

class GenICamAdapterRemoteDevice : public GenICamAdapter {
public:
    // `statisticsName` is the statistics file's name ("statistics.%s.txt"
    // formatted by the caller). The node map is connected to `port`.
    GenICamAdapterRemoteDevice(const std::string& description, bool zipped, LogMsgWriter* writer,
                               GenApi::IPort* port, const std::string& statisticsName);
    ~GenICamAdapterRemoteDevice() override;

    const NameSet& GetIgnoredFeatureNames() const override;
    const NameSet& GetHiddenFeatureNames() const override;
    const NameSet& GetMarkedFeatureNames() const override;
    const StandardCategoryMap& GetStandardCategoryMap() const override;
    void ResetAccessCount(uint32_t component) override;
    void CountAccess(uint32_t component) override;
    void OnFloatValueWritten(GenApi::INode* node, double value) override;

    // The "ChunkData" list: the chunk category unrolled below `parent`;
    // ~0 after a logged failure.
    uint32_t CreateChunkInfoFeatures(uint32_t parent, uint16_t componentId);
    void PopulateChunkFeatureIgnoreLists();

    // "ChunkModeActive", "ChunkSelector", "ChunkEnable", "ChunkImage".
    static const NameSet& GetChunkIgnoreSet();
    const NameSet& GetChunkInfoFeatures() const { return chunkInfoFeatures_; }
    double GetLastGain() const { return lastGain_.load(); }
    double GetLastExposureTime() const { return lastExposureTime_.load(); }
    const FeatureStatisticsFile& GetStatisticsFile() const { return statistics_; }

private:
    FeatureStatisticsFile statistics_;
    NameSet chunkInfoFeatures_;
    GenApi::CFloatPtr gain_;
    std::atomic<double> lastGain_{0};
    GenApi::CFloatPtr exposure_;
    std::atomic<double> lastExposureTime_{0};
};

} // namespace zk
