// Helpers for the GenApi engine's tests: description files from text or
// fixtures, loaded into a node map over a memory port.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "genapi/GenApi.h"
#include "genapi/MemoryPort.h"

namespace zkgenapitest {

// Wraps node elements in a schema 1.1 RegisterDescription.
std::string Description(const std::string& nodes);

// The text of tests/fixtures/genapi/<name>.
std::string Fixture(const std::string& name);

// A node map over a zero-filled memory port connected to "Device".
class TestMap {
public:
    // Loads a whole description file's text.
    explicit TestMap(const std::string& xml);
    static std::unique_ptr<TestMap> FromNodes(const std::string& nodes);
    static std::unique_ptr<TestMap> FromFixture(const std::string& name);

    GenApi::INode* Node(const std::string& name) const;
    GenApi::CIntegerPtr Integer(const std::string& name) const { return Node(name); }
    GenApi::CFloatPtr Float(const std::string& name) const { return Node(name); }
    GenApi::CEnumerationPtr Enumeration(const std::string& name) const { return Node(name); }
    GenApi::CBooleanPtr Boolean(const std::string& name) const { return Node(name); }
    GenApi::CCommandPtr Command(const std::string& name) const { return Node(name); }
    GenApi::CStringPtr String(const std::string& name) const { return Node(name); }
    GenApi::CRegisterPtr Register(const std::string& name) const { return Node(name); }

    GenApi::CNodeMapRef ref;
    zk::genapi::CMemoryPort port;
};

// Loads the text and returns the description of the exception it raised
// ("" when it loaded).
std::string LoadError(const std::string& xml);

// The device of fixture device.xml: memory that acts on UserSetLoad,
// UserSetSave and FileOperationExecute as a camera would.
class SimDevice : public zk::genapi::CMemoryPort {
public:
    // Starts with valid settings: full width, Mono8, 100 us exposure.
    SimDevice();
    void Write(const void* pBuffer, int64_t Address, int64_t Length) override;

    // User sets: copies of the settings area 0x000-0x1FF by UserSetSelector value.
    std::map<uint64_t, std::vector<uint8_t>> sets;
    // Device files by FileSelector value.
    std::map<uint64_t, std::vector<uint8_t>> files;
    bool hangFileOperations = false; // FileOperationExecute never finishes
    bool failWrites = false;         // Write reports Failure
    int fileWrites = 0;              // Write operations executed

    static constexpr int64_t kSettingsSize = 0x200;

private:
    void FileOperation();
    std::map<uint64_t, uint64_t> m_OpenModes;
};

// A node map of device.xml over a SimDevice.
class DeviceMap {
public:
    DeviceMap();
    GenApi::INode* Node(const std::string& name) const;
    GenApi::INodeMap* Map() const { return ref._Ptr; }

    GenApi::CNodeMapRef ref;
    SimDevice device;
};

// Reads what a property mirror reads of one feature: its value, and for
// numbers the limits. Throws what the node map throws.
void ReadFeature(GenApi::INode* node, bool readable);

struct WalkResult {
    size_t features = 0;
    size_t readable = 0;
    std::vector<std::string> failures;
};

// Reads every feature below `node`; an unreadable feature must refuse its
// read with an AccessException. With allowDeviceStateErrors, the errors of
// values no device would hold pass: a division by zero and an increment of 0.
void Walk(GenApi::INode* node, std::set<GenApi::INode*>& seen, WalkResult& result,
          bool allowDeviceStateErrors);

} // namespace zkgenapitest
