// Counts of feature accesses, written to "statistics.<name>.txt" in the log
// folder when the object goes.
//
// Several processes may share one file: the first user in the system (no
// process holds the file's named mutex yet) empties it, later users append.
// The name comes from a device text; '/' and '\' in it become '@' and a name
// of dots only is refused, so the file stays in the log folder.
//
// Thread safety: Reset and Count may be called from any thread.
#pragma once

#include "foundation/CCriticalSection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace zk {

class CMutex;

class FeatureStatisticsFile {
public:
    explicit FeatureStatisticsFile(const std::string& name);
    ~FeatureStatisticsFile();
    FeatureStatisticsFile(const FeatureStatisticsFile&) = delete;
    FeatureStatisticsFile& operator=(const FeatureStatisticsFile&) = delete;

    void Reset(const std::string& name);
    void Count(const std::string& name);
    void Add(const std::string& name, uint64_t count);
    // Empty when the log folder is unknown or the name was refused.
    const std::string& GetPath() const { return path_; }

private:
    // Appends one "name: count" line per entry, sorted.
    void Write();

    std::unique_ptr<CMutex> mutex_;
    CCriticalSection section_;
    std::map<std::string, uint64_t> counts_;
    std::string path_;
};

} // namespace zk
