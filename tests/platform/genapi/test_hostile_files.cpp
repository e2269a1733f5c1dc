// Description files that crashed or upset the sanitizers when the fuzz
// targets found them: each loads or is refused with a GenICam exception, and
// every feature of what loads reads or refuses its read, as the fuzz target
// reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GenApiTestSupport.h"

namespace {

using namespace GenApi;
using zkgenapitest::Description;

struct HostileFile {
    const char* guards;
    std::string xml;
};

// What the fuzz target does with a file; the number of features read.
size_t LoadAndReadEverything(const std::string& xml) {
    zkgenapitest::TestMap map(xml);
    NodeList_t nodes;
    map.ref._GetNodes(nodes);
    size_t read = 0;
    for (INode* node : nodes) {
        try {
            if (!IsReadable(node->GetAccessMode()))
                continue;
            CValuePtr value = node;
            if (value.IsValid()) {
                value->ToString();
                ++read;
            }
        } catch (const GenICam::GenericException&) {
        }
    }
    return read;
}

TEST(GenApiHostileFiles, LoadOrAreRefusedAndEveryFeatureReadsOrRefuses) {
    const HostileFile files[] = {
        {"a register whose length is 0 copied from a null buffer",
         Description(
             "<Register Name=\"R\"><Address>0x100</Address><pLength>L</pLength><AccessMode>RW</AccessMode>"
             "<pPort>Device</pPort></Register><Integer Name=\"L\"><Value>0</Value></Integer>")},
        {"an uncached register of length 0",
         Description(
             "<Register Name=\"R\"><Address>0x100</Address><pLength>L</pLength><AccessMode>RO</AccessMode>"
             "<pPort>Device</pPort><Cachable>NoCache</Cachable></Register>"
             "<Integer Name=\"L\"><Value>0</Value></Integer>")},
    };
    for (const HostileFile& file : files) {
        SCOPED_TRACE(file.guards);
        try {
            EXPECT_GT(LoadAndReadEverything(file.xml), 0u);
        } catch (const GenICam::GenericException& e) {
            ADD_FAILURE() << "refused: " << e.GetDescription();
        }
    }
}

TEST(GenApiHostileFiles, AZeroLengthRegisterGivesNoBytes) {
    zkgenapitest::TestMap map(Description(
        "<Register Name=\"R\"><Address>0x100</Address><pLength>L</pLength><AccessMode>RW</AccessMode>"
        "<pPort>Device</pPort></Register><Integer Name=\"L\"><Value>0</Value></Integer>"));
    CRegisterPtr reg = map.Node("R");
    EXPECT_EQ(reg->GetLength(), 0);
    uint8_t untouched = 0xA5;
    reg->Get(&untouched, 0);
    EXPECT_EQ(untouched, 0xA5);
    reg->Get(nullptr, 0);
    EXPECT_EQ(map.port.ReadCount(), 0u) << "no bytes need no device access";
}

} // namespace
