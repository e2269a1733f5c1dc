// The X camera's HDR and LUT shapes (camera options): each gives a valid
// description file with the chosen features only, and a register map in
// which LUTValueAll of every LUTSelector entry views exactly that entry's
// LUTValue elements, so a table written whole reads back value by value.
#include "GenApiSchemaCheck.h"
#include "SimFixture.h"

#include <string>
#include <vector>

namespace zktest {
namespace {

using namespace GenTL;

bool Describes(const std::string& xml, const std::string& feature) {
    return xml.find("Name=\"" + feature + "\"") != std::string::npos;
}

TEST(SimXShapes, EachShapeIsDescribedAndItsTablesViewTheirOwnValues) {
    struct Row {
        const char* fault;
        std::vector<std::pair<const char*, const char*>> options;
        uint32_t entries;     // LUTIndex maximum + 1
        uint32_t selector;    // a LUTSelector value to write a table under
        bool standard, maker; // HDR families described
    };
    const std::vector<Row> rows = {
        {"the starting shape", {}, 1024, 0, true, true},
        {"12-bit tables of three LUTs",
         {{"LUTIndexMax", "4095"}, {"LUTSelectorEntries", "Red:0,Green:1,Blue:2"}},
         4096,
         2,
         true,
         true},
        {"8-bit tables, older selector names, the maker's HDR only",
         {{"LUTIndexMax", "255"},
          {"LUTSelectorEntries", "GreenRed:0,Red:1,GreenBlue:2,Blue:3"},
          {"HDRFamilies", "Maker"}},
         256,
         3,
         false,
         true},
        {"no HDR, eight knee points would-be",
         {{"HDRFamilies", "None"}, {"HDRParameterIndexMax", "7"}},
         1024,
         0,
         false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        Sim sim;
        for (const auto& [key, value] : row.options)
            ASSERT_EQ(sim.ctl.SetCameraOption(kMakerCamera, key, value), 0) << key;
        const std::string xml = sim.ctl.Description(kMakerCamera);
        EXPECT_EQ(CheckGenApiDescription(xml), std::vector<std::string>{});
        EXPECT_NE(xml.find("<Length>" + std::to_string(row.entries * 4) + "</Length>"), std::string::npos);
        EXPECT_EQ(Describes(xml, "HDRParameterIndex"), row.standard);
        EXPECT_EQ(Describes(xml, "zkHDRSelector"), row.maker);

        const DEV_HANDLE dev = sim.Device(sim.Interface("GEV0"), kMakerCamera);
        const PORT_HANDLE port = sim.Remote(dev);
        std::vector<uint8_t> table(row.entries * 4);
        for (uint32_t i = 0; i < row.entries; ++i) {
            const uint32_t v = (i * 5 + 1) % 1024;
            table[4 * i] = 0;
            table[4 * i + 1] = 0;
            table[4 * i + 2] = uint8_t(v >> 8);
            table[4 * i + 3] = uint8_t(v);
        }
        const uint64_t all = sim.Address(kMakerCamera, "LUTValueAll") + uint64_t(row.selector) * table.size();
        size_t size = table.size();
        ASSERT_EQ(sim.gentl.GCWritePort(port, all, table.data(), &size), GC_ERR_SUCCESS);
        const uint64_t values = sim.Address(kMakerCamera, "LUTValue");
        for (uint32_t i : {0u, 1u, row.entries / 2, row.entries - 1}) {
            uint64_t v = 0;
            ASSERT_EQ(sim.ReadUInt(port, values + 4ull * (uint64_t(row.selector) * row.entries + i), 4, v),
                      0);
            EXPECT_EQ(v, (i * 5 + 1) % 1024) << "entry " << i;
        }
        std::vector<uint8_t> back(table.size());
        size = back.size();
        ASSERT_EQ(sim.gentl.GCReadPort(port, all, back.data(), &size), GC_ERR_SUCCESS);
        EXPECT_EQ(back, table) << "LUTValueAll keeps what was written";
    }
}

TEST(SimXShapes, BadShapesAreRefusedAndChangeNothing) {
    Sim sim;
    const std::string before = sim.ctl.Description(kMakerCamera);
    struct Row {
        const char* fault;
        const char* serial;
        const char* key;
        const char* value;
    };
    for (const Row& row :
         {Row{"a camera without the maker's LUT", kMakerStdCamera, "LUTIndexMax", "4095"},
          Row{"an unknown family", kMakerCamera, "HDRFamilies", "Some"},
          Row{"a range of no entries", kMakerCamera, "LUTIndexMax", "0"},
          Row{"not a number", kMakerCamera, "HDRParameterIndexMax", "seven"},
          Row{"an entry without a value", kMakerCamera, "LUTSelectorEntries", "Red:0,Green"}}) {
        SCOPED_TRACE(row.fault);
        EXPECT_EQ(sim.ctl.SetCameraOption(row.serial, row.key, row.value), GC_ERR_INVALID_PARAMETER);
    }
    EXPECT_EQ(sim.ctl.Description(kMakerCamera), before);
}

} // namespace
} // namespace zktest
