// The features file: "features.xml" in the folder named by
// "HALVORA_ACQUIRE_FEATURES_FILE_DIR", a setting file of the property store
// whose "zkGenTLConsumer" section carries the enumerator's settings and the
// device switches.
#pragma once

#include <cstdint>
#include <string>

namespace zk {

// The driver library's own module name: it names its section of the features
// file, and the device objects report it as their driver library.
inline constexpr char kDriverModuleName[] = "zkGenTLConsumer";

// The file's path; empty when the variable is unset or empty.
std::string GetFeaturesFilePath();
// True when the file exists and can be opened for reading.
bool FeaturesFileExists();

// The features file loaded as a temporary list below `parent`, deleted again
// when the object goes. A file that cannot be loaded throws the store's
// zk::Ezk.
class LoadedFeaturesFile {
public:
    explicit LoadedFeaturesFile(uint32_t parent);
    ~LoadedFeaturesFile();
    LoadedFeaturesFile(const LoadedFeaturesFile&) = delete;
    LoadedFeaturesFile& operator=(const LoadedFeaturesFile&) = delete;

    uint32_t list() const { return list_; }
    // The driver's section ("zkGenTLConsumer"), or ~0 when the file has none.
    uint32_t DriverSection() const;

private:
    uint32_t list_;
};

} // namespace zk
