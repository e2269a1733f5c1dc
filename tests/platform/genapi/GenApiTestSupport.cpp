#include "GenApiTestSupport.h"

#include <stdexcept>

#include "TestSupport.h"

namespace zkgenapitest {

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

} // namespace zkgenapitest
