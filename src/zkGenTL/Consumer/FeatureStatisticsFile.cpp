/*
 * Collects access counts in memory and appends them to a text file when the object is destroyed.
 * The constructor settles the path and uses a named mutex to decide whether to empty the file; the
 * counting methods change a map under one critical section. Without a path, counting still works
 * but nothing is written.
 */
#include "zkGenTL/Consumer/FeatureStatisticsFile.h"

#include "foundation/Folders.h"
#include "foundation/FormatString.h"
#include "foundation/StringUtilities.h"
#include "foundation/SyncObjects.h"
#include "os/Folders.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zk {
namespace {

// The name as one component of the log folder.
std::string SanitizeName(std::string name) {
    ReplaceCharacters(name, "/\\", '@');
    // '../x' has become '..@x' here and passes, since it is a single component.
    if (name.find_first_not_of('.') == std::string::npos)
        return std::string(); // "", "." and ".." would name a folder
    return name;
}

} // namespace

FeatureStatisticsFile::FeatureStatisticsFile(const std::string& name) {
    char folder[256];
    const std::string safe = SanitizeName(name);
    if (safe.empty() || !GetLogDirectory(folder, sizeof folder))
        return;
    path_ = FormatString("%s/%s", folder, safe.c_str());
    const std::string mutexName = MakeObjectNameFromPath(path_);
    // Tested before this object creates its own mutex below, which would make the name exist.
    if (!CMutex::exists(mutexName.c_str())) {
        zkos::CreateDirectories(folder);
        if (std::FILE* f = std::fopen(path_.c_str(), "w"))
            std::fclose(f);
    }
    mutex_ = std::make_unique<CMutex>(false, mutexName.c_str());
}

FeatureStatisticsFile::~FeatureStatisticsFile() {
    try {
        // Members are destroyed after this body, so mutex_ still exists during the write.
        Write();
    } catch (...) {
        // Statistics are a diagnosis; losing them must not end the process.
    }
}

void FeatureStatisticsFile::Reset(const std::string& name) {
    CCriticalSectionLock lock(section_);
    counts_[name] = 0;
}

void FeatureStatisticsFile::Count(const std::string& name) {
    CCriticalSectionLock lock(section_);
    ++counts_[name];
}

void FeatureStatisticsFile::Add(const std::string& name, uint64_t count) {
    CCriticalSectionLock lock(section_);
    counts_[name] += count;
}

void FeatureStatisticsFile::Write() {
    CCriticalSectionLock lock(section_);
    if (path_.empty() || counts_.empty())
        return;
    std::vector<std::string> lines;
    lines.reserve(counts_.size());
    for (const auto& [name, count] : counts_)
        lines.push_back(name + ": " + std::to_string(count) + "\n");
    // Sorts whole lines, not names: 'Gain1: 5' comes before 'Gain: 3', because '1' is less than
    // ':'.
    std::sort(lines.begin(), lines.end());
    std::FILE* f = std::fopen(path_.c_str(), "a");
    if (!f)
        return;
    for (const std::string& line : lines)
        std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    counts_.clear();
}

} // namespace zk
