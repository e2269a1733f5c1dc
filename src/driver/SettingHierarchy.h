// The links between a driver's settings (which setting is based on which,
// down from "Base"), stored beside the settings themselves: inside the XML
// settings file, inside the store's named data block of the setting, or as a
// tree of registry keys.
//
// A hierarchy map maps a setting's name to its parent's name. As written by
// the driver "Base" maps to its BasedOn value ("Default"); as read back the
// outermost entry maps to the empty text.
//
// Stored text and registry trees are outside input: every walk over them
// keeps a visited set and stops at kMaxSettingHierarchyDepth levels, so a
// cycle (Base -> X -> Base) or endless nesting is refused with
// EInvalidFileContent (-2035), never followed.
//
// Thread safety: the functions keep no state between calls; callers
// serialise access to one setting's storage (the store's settings bracket).
#pragma once

#include "foundation/ExpatImpl.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>

namespace zkos {
class RegistryKey;
}

namespace zk {

class LogMsgWriter;

using SettingHierarchyMap = std::map<std::string, std::string>;

// The deepest nesting of settings that is stored and read back.
constexpr size_t kMaxSettingHierarchyDepth = 64;

// The settings file name of a setting: the name followed by ".xml", except
// when the part after its last '/' or '\' splits at '.' into two or more
// non-empty pieces (runs of dots count as one); such a name is used as it
// is, and an empty name stays empty. The store encodes the
// result below its settings folder (zkPropLib::GetSettingFilePath).
std::string SettingFileName(const std::string& name);

// The HierarchyTable text of a map: the entry of "Base" holding, in the order
// of the map's keys, the entries of its children, and so on. Entries whose
// parent is not reached from "Base" are not written. Throws
// EInvalidFileContent for a cycle or a nesting deeper than the bound.
std::string BuildSettingHierarchyText(const SettingHierarchyMap& map);

// Checks a map that was read back: every entry reaches an outermost entry
// (parent "") through parents the map holds, within the bound of levels.
// Throws EInvalidFileContent naming `setting` otherwise (a cycle among them).
void CheckSettingHierarchy(const SettingHierarchyMap& map, const std::string& setting);

// Reads the HierarchyTable of a settings text into a map.
class SettingHierarchyXMLParser : public CExpatImpl {
public:
    explicit SettingHierarchyXMLParser(LogMsgWriter* log);
    ~SettingHierarchyXMLParser() override;

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;
    void onPostCreate() override;

    const SettingHierarchyMap& getMap() const { return map_; }
    // Whether the entries nested deeper than the bound (the map then stops
    // at the bound).
    bool isTooDeep() const { return tooDeep_; }
    bool isCreated() const { return created_; }

private:
    bool tableSeen_ = false;
    bool tableClosed_ = false;
    bool created_ = false;
    bool tooDeep_ = false;
    // Entry end tags still expected for entries that were not pushed (too
    // deep or unnamed); they pop nothing.
    size_t unpushed_ = 0;
    std::deque<std::string> stack_;
    SettingHierarchyMap map_;
    LogMsgWriter* log_;
};

// The registry form: SOFTWARE\QUORVAL\Settings\<name>_SettingHierarchy\Base\...
// below HKEY_CURRENT_USER (scope not 0) or HKEY_LOCAL_MACHINE (scope 0).
class SettingHierarchyProcessorImpl {
public:
    static void store(LogMsgWriter* log, const std::string& name, const SettingHierarchyMap& map,
                      int32_t flags, int32_t scope);
    static void query(LogMsgWriter* log, const std::string& name, SettingHierarchyMap& map, int32_t flags,
                      int32_t scope);
    static bool deleteHierarchy(LogMsgWriter* log, const std::string& name, int32_t flags, int32_t scope);

    // Creates the key of `parent` below `parentKey` and, in key order, the
    // keys of its children below it.
    static void doStore(LogMsgWriter* log, const SettingHierarchyMap& map, const std::string& parent,
                        const zkos::RegistryKey& parentKey, bool isVolatile, size_t depth);
    // Enters every subkey of `parentKey` as a child of `parent`, and below.
    static void doQuery(SettingHierarchyMap& map, const std::string& parent,
                        const zkos::RegistryKey& parentKey, size_t depth, const std::string& setting);
};

class SettingHierarchyProcessor {
public:
    explicit SettingHierarchyProcessor(LogMsgWriter* log)
        : log_(log) {}

    // Writes the map (nothing for an empty one). Registry and data-block
    // failures throw ECantAccessData; file problems are logged only, and
    // the file then stays byte for byte as it was.
    void store(const std::string& name, const SettingHierarchyMap& map, int32_t flags, int32_t scope);
    // Clears the map and fills it from the stored hierarchy. Throws
    // ECantAccessData (-2025) when the stored text cannot be reached, and
    // EInvalidFileContent (-2035) for text that is not well-formed XML (also
    // logged), a cycle or a nesting beyond the bound.
    void query(const std::string& name, SettingHierarchyMap& map, int32_t flags, int32_t scope);
    // Removes a registry hierarchy (flags bit 0 or bit 1); true when removed.
    bool deleteHierarchy(const std::string& name, int32_t flags, int32_t scope);

private:
    void storeInFile(const std::string& name, const std::string& text);
    void storeInDataBlock(const std::string& name, const std::string& text);
    void parseText(SettingHierarchyXMLParser& parser, const std::string& name, const std::string& text);

    LogMsgWriter* log_;
};

// The path of a setting's file as the store gives it; throws the store's
// error.
std::string SettingFilePath(const std::string& name);

} // namespace zk
