/*
 * Builds GenApi node maps for tests and simulates a camera behind one of them. XML text, either
 * wrapped node elements or a fixture, is loaded into a map first and a memory port is connected
 * afterwards, so that register access ends in plain memory. SimDevice adds behaviour to that
 * memory: a four-byte write to a command register runs the command on the registers written before
 * it, then clears the register. Walk goes through a finished map from a node downwards, reads
 * features with ReadFeature and collects failures instead of stopping at the first.
 */
#include "GenApiTestSupport.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "TestSupport.h"

namespace zkgenapitest {

// The nodes are inserted as they are, without escaping. Registers among them must name "Device" as
// their port, the one declared here.
std::string Description(const std::string& nodes) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<RegisterDescription ModelName="Test" VendorName="Test" StandardNameSpace="None"
    SchemaMajorVersion="1" SchemaMinorVersion="1" SchemaSubMinorVersion="0"
    MajorVersion="1" MinorVersion="0" SubMinorVersion="0"
    ProductGuid="00000000-0000-0000-0000-000000000001" VersionGuid="00000000-0000-0000-0000-000000000002"
    xmlns="http://www.genicam.org/GenApi/Version_1_1">
<Port Name="Device"/>
)" + nodes +
           "\n</RegisterDescription>\n";
}

std::string Fixture(const std::string& name) {
    return zktest::ReadFile(zktest::FixturesDirectory() + "/genapi/" + name);
}

TestMap::TestMap(const std::string& xml)
    : ref("Device") {
    ref._LoadXMLFromString(xml);
    // The port can be connected only after loading, which creates the port node. The map is given
    // the address of the member, so a TestMap must not be moved; the factories therefore build it
    // on the heap.
    ref._Connect(&port, "Device");
}

std::unique_ptr<TestMap> TestMap::FromNodes(const std::string& nodes) {
    return std::make_unique<TestMap>(Description(nodes));
}

std::unique_ptr<TestMap> TestMap::FromFixture(const std::string& name) {
    return std::make_unique<TestMap>(Fixture(name));
}

GenApi::INode* TestMap::Node(const std::string& name) const {
    GenApi::INode* node = ref._GetNode(name);
    // Throwing with the name makes a misspelt node fail clearly instead of through a null pointer
    // later.
    if (!node)
        throw std::runtime_error("no node " + name);
    return node;
}

std::string LoadError(const std::string& xml) {
    try {
        GenApi::CNodeMapRef map;
        map._LoadXMLFromString(xml);
        return "";
    } catch (const GenICam::GenericException& e) {
        return e.GetDescription();
    }
}

SimDevice::SimDevice() {
    PokeUnsigned(0x000, 1024, 4, false);       // Width
    PokeUnsigned(0x020, 0x01080001, 4, false); // PixelFormat Mono8
    double exposure = 100.0;
    uint64_t bits;
    // Copies the bit pattern of the double; a conversion would store the integer 100 instead.
    std::memcpy(&bits, &exposure, sizeof bits);
    PokeUnsigned(0x028, bits, 8, false); // a little-endian FloatReg
}

// The value is stored first and acted on afterwards. Writes of another length are stored and
// trigger nothing.
void SimDevice::Write(const void* pBuffer, int64_t Address, int64_t Length) {
    CMemoryPort::Write(pBuffer, Address, Length);
    if (Length != 4)
        return;
    uint64_t value = PeekUnsigned(Address, 4, false);
    uint64_t set = PeekUnsigned(0x1000, 4, false);
    if (Address == 0x1004 && value == 1) { // UserSetLoad
        auto it = sets.find(set);
        // Loading a set that was never saved fills the settings with zeros, not with the values
        // from the constructor.
        std::vector<uint8_t> bytes = it != sets.end() ? it->second : std::vector<uint8_t>(kSettingsSize, 0);
        Poke(0, bytes.data(), bytes.size());
        // Clearing the register is what lets a poll of the command see it as done.
        PokeUnsigned(0x1004, 0, 4, false);
    } else if (Address == 0x1008 && value == 1) { // UserSetSave
        std::vector<uint8_t> bytes(kSettingsSize);
        Peek(0, bytes.data(), bytes.size());
        sets[set] = bytes;
        PokeUnsigned(0x1008, 0, 4, false);
    } else if (Address == 0x2014 && value == 1 && !hangFileOperations) {
        // With hangFileOperations set this branch is skipped and the register keeps its 1.
        FileOperation();
        PokeUnsigned(0x2014, 0, 4, false);
    } else if (Address == 0x2000) { // FileSelector: FileSize follows it
        // An unknown file gets an empty entry here and reports size 0.
        PokeUnsigned(0x2020, files[value].size(), 4, false);
    }
}

// Takes its arguments from registers, so they must be written before the execute command. Status
// (0 for success, 1 for failure), result and file size are written back after failures too.
void SimDevice::FileOperation() {
    uint64_t file = PeekUnsigned(0x2000, 4, false);
    uint64_t operation = PeekUnsigned(0x2004, 4, false);
    uint64_t mode = PeekUnsigned(0x2008, 4, false);
    uint64_t offset = PeekUnsigned(0x200C, 4, false);
    uint64_t length = PeekUnsigned(0x2010, 4, false);
    std::vector<uint8_t>& data = files[file];
    bool ok = true;
    uint64_t result = 0;
    switch (operation) {
    case 0: // Open
        m_OpenModes[file] = mode;
        if (mode == 1)
            data.clear();
        break;
    case 1: // Close
        // erase returns the number of entries removed, so closing a file that is not open fails.
        ok = m_OpenModes.erase(file) == 1;
        break;
    case 2: // Read
        ok = m_OpenModes.count(file) == 1 && offset <= data.size() && length <= 32;
        if (ok) {
            // Reading at the end is allowed and gives 0 bytes. For a file of 40 bytes, offset 32
            // and length 32 give 8.
            result = std::min<uint64_t>(length, data.size() - offset);
            Poke(0x3000, data.data() + offset, result);
        }
        break;
    case 3: // Write
        // count is tested before the [] access, which would otherwise add an open mode for a
        // closed file. Mode 0 does not permit writing.
        ok = !failWrites && m_OpenModes.count(file) == 1 && m_OpenModes[file] != 0 && length <= 32;
        if (ok) {
            ++fileWrites;
            // A write past the end fills the gap with zeros: 4 bytes at offset 20 turn a 10-byte
            // file into 24 bytes.
            if (data.size() < offset + length)
                data.resize(offset + length);
            Peek(0x3000, data.data() + offset, length);
            result = length;
        }
        break;
    case 4: // Delete
        data.clear();
        break;
    default:
        ok = false;
    }
    PokeUnsigned(0x2018, ok ? 0 : 1, 4, false);
    PokeUnsigned(0x201C, result, 4, false);
    PokeUnsigned(0x2020, data.size(), 4, false);
}

DeviceMap::DeviceMap()
    : ref("Device") {
    ref._LoadXMLFromString(Fixture("device.xml"));
    ref._Connect(&device);
}

GenApi::INode* DeviceMap::Node(const std::string& name) const {
    GenApi::INode* node = ref._GetNode(name);
    if (!node)
        throw std::runtime_error("no node " + name);
    return node;
}

void ReadFeature(GenApi::INode* node, bool readable) {
    using namespace GenApi;
    switch (node->GetPrincipalInterfaceType()) {
    case intfIInteger: {
        CIntegerPtr p = node;
        p->GetValue();
        p->GetMin();
        p->GetMax();
        p->GetInc();
        break;
    }
    case intfIFloat: {
        CFloatPtr p = node;
        p->GetValue();
        p->GetMin();
        p->GetMax();
        if (p->HasInc())
            p->GetInc();
        break;
    }
    case intfIBoolean:
        CBooleanPtr(node)->GetValue();
        break;
    case intfIString:
        CStringPtr(node)->GetValue();
        break;
    case intfIEnumeration: {
        CEnumerationPtr p = node;
        p->GetIntValue();
        StringList_t symbolics;
        p->GetSymbolics(symbolics);
        break;
    }
    case intfIRegister: {
        CRegisterPtr p = node;
        // The length of an unreadable register may be unreadable too, so one byte is used to
        // provoke the refusal.
        std::vector<uint8_t> bytes(readable ? static_cast<size_t>(p->GetLength()) : 1);
        p->Get(bytes.data(), static_cast<int64_t>(bytes.size()));
        break;
    }
    case intfICommand:
        CCommandPtr(node)->IsDone();
        break;
    default:
        break;
    }
}

void Walk(GenApi::INode* node, std::set<GenApi::INode*>& seen, WalkResult& result,
          bool allowDeviceStateErrors) {
    using namespace GenApi;
    // A feature can be reached through several categories; the set counts it once and also ends
    // cycles.
    if (!seen.insert(node).second)
        return;
    ++result.features;
    try {
        // Finding the access mode is inside the try because it may itself read nodes and throw.
        bool readable = IsReadable(node->GetAccessMode());
        if (readable) {
            ++result.readable;
            ReadFeature(node, true);
        } else if (node->GetPrincipalInterfaceType() != intfICategory &&
                   node->GetPrincipalInterfaceType() != intfICommand) {
            try {
                // The read is expected to throw. An AccessException passes silently, while other
                // GenApi errors reach the outer catch and are recorded.
                ReadFeature(node, false);
                result.failures.push_back(node->GetName() + ": unreadable but read");
            } catch (const GenICam::AccessException&) {
            }
        }
    } catch (const GenICam::GenericException& e) {
        bool tolerated =
            allowDeviceStateErrors && (std::strstr(e.GetDescription(), "Division by zero") ||
                                       std::strstr(e.GetDescription(), "increment 0 is not positive"));
        if (!tolerated)
            result.failures.push_back(node->GetName() + ": " + e.GetExceptionType() + ": " +
                                      e.GetDescription());
    }
    // The pointer is invalid for a node that is not a category, which ends the recursion.
    CCategoryPtr category = node;
    if (!category.IsValid())
        return;
    FeatureList_t features;
    category->GetFeatures(features);
    for (IValue* feature : features)
        Walk(feature->GetNode(), seen, result, allowDeviceStateErrors);
}

} // namespace zkgenapitest
