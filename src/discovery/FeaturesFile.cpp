#include "discovery/FeaturesFile.h"

#include "discovery/DeviceProperties.h"
#include "foundation/PropertyAccess.h"
#include "foundation/StringUtilities.h"

#include <cstdio>
#include <filesystem>

namespace zk {
namespace {

// The store's file form of a setting, and its flags for the features file.
constexpr int32_t kFeaturesFileFlags = 40;
constexpr int32_t kListMode = 12;

} // namespace

std::string GetFeaturesFilePath() {
    std::string folder;
    if (!GetEnvironmentString("HALVORA_ACQUIRE_FEATURES_FILE_DIR", &folder))
        return std::string();
    // The store reads a setting name as a path only when it is absolute.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    const std::filesystem::path base = error ? std::filesystem::path(folder) : absolute;
    return (base / "features.xml").string();
}

bool FeaturesFileExists() {
    const std::string path = GetFeaturesFilePath();
    if (path.empty())
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

LoadedFeaturesFile::LoadedFeaturesFile(uint32_t parent)
    : list_(kInvalidHandle) {
    ListCall116ByName(parent, list_, GetFeaturesFilePath(), kFeaturesFileFlags, 1, ZKPROP_ANY_POSITION);
}

LoadedFeaturesFile::~LoadedFeaturesFile() {
    RemoveComponentIfExists(list_);
}

uint32_t LoadedFeaturesFile::DriverSection() const {
    return FindMember(list_, kDriverModuleName, kListMode);
}

} // namespace zk
