// Registers: byte order, sign, bit fields and the writes that must keep the
// other bits of a register.
#include <gtest/gtest.h>

#include "GenApiTestSupport.h"

namespace {

using namespace GenApi;
using zkgenapitest::TestMap;

// The node is read after the bytes are placed at the address, so node and address must belong
// together in the fixture.
struct IntRegCase {
    const char* guards;
    const char* node;
    int64_t address;
    uint64_t stored; // bytes at the address, as big-endian number of the register's length
    size_t length;
    int64_t value;
};

// The first two rows share the bytes 34 FF. Read low byte first they give 0xFF34, which is -204 as
// a signed 16-bit number; read high byte first they give 0x34FF, which is 13567.
const IntRegCase kIntRegs[] = {
    {"little endian reads the low byte first", "LittleSigned16", 0x1100, 0x34FF, 2, int64_t(int16_t(0xFF34))},
    {"big endian reads the high byte first", "BigSigned16", 0x1100, 0x34FF, 2, 0x34FF},
    {"signed big endian extends the sign", "BigSigned16", 0x1100, 0xFF34, 2, int64_t(int16_t(0xFF34))},
    {"unsigned byte stays positive", "Unsigned8", 0x1200, 0xFF, 1, 255},
    {"8-byte signed register", "Big64", 0x1300, 0xFFFFFFFFFFFFFFFEull, 8, -2},
};

TEST(GenApiIntReg, ByteOrderAndSign) {
    for (const IntRegCase& c : kIntRegs) {
        SCOPED_TRACE(c.guards);
        auto map = TestMap::FromFixture("integers.xml");
        // Pokes in big-endian order even for the little-endian node, so the stored column shows
        // the bytes in address order and the node's own byte order is what gets tested.
        map->port.PokeUnsigned(c.address, c.stored, c.length, true);
        EXPECT_EQ(map->Integer(c.node)->GetValue(), c.value);
    }
}

TEST(GenApiIntReg, LimitsFollowWidthAndSignAndWritesMustFit) {
    auto map = TestMap::FromFixture("integers.xml");
    CIntegerPtr little = map->Node("LittleSigned16");
    EXPECT_EQ(little->GetMin(), -32768);
    EXPECT_EQ(little->GetMax(), 32767);
    little->SetValue(-2);
    EXPECT_EQ(map->port.PeekUnsigned(0x1100, 2, false), 0xFFFEu);
    // Both nodes lie on address 0x1100. -2 is 0xFFFE and is stored low byte first as FE FF, which
    // the big-endian node reads as 0xFEFF, or -257.
    EXPECT_EQ(map->Integer("BigSigned16")->GetValue(), int64_t(int16_t(0xFEFF)));
    // The range is expected to be enforced even with false as the second argument.
    EXPECT_THROW(little->SetValue(40000, false), GenICam::OutOfRangeException);
    CIntegerPtr byte = map->Node("Unsigned8");
    EXPECT_EQ(byte->GetMax(), 255);
    EXPECT_THROW(byte->SetValue(256, false), GenICam::OutOfRangeException);
    EXPECT_THROW(byte->SetValue(-1, false), GenICam::OutOfRangeException);
    // The byte is still 0, so neither refused write reached the port.
    EXPECT_EQ(map->port.PeekUnsigned(0x1200, 1, false), 0u);
    EXPECT_EQ(map->Integer("Big64")->ToString(), "0x0"); // HexNumber representation
    EXPECT_EQ(map->Integer("Big64")->GetRepresentation(), HexNumber);
    EXPECT_THROW(map->Integer("BigSigned16")->SetValue(1), GenICam::AccessException); // read-only
}

struct FieldCase {
    const char* guards;
    const char* node;
    int64_t address;
    uint32_t reg; // register value
    bool bigEndian;
    int64_t value;
};

const FieldCase kFields[] = {
    {"big-endian bits 0..7 are the top byte", "BigHigh", 0x2000, 0xAB000000, true, 0xAB},
    {"big-endian bits 16..31 are the low half", "BigLow", 0x2000, 0x0000BEEF, true, 0xBEEF},
    {"big-endian bit 0 is the top bit", "BigTopBit", 0x2000, 0x80000000, true, 1},
    {"little-endian bits 4..7", "LittleNibble", 0x2010, 0x000000A0, false, 0xA},
    {"signed field extends its own sign", "LittleSignedField", 0x2010, 0x00000F00, false, -1},
    {"struct entry at big-endian bit 31 is the lowest bit", "ControlEnable", 0x2020, 0x00000001, true, 1},
    {"struct entry of bits 24..27", "ControlMode", 0x2020, 0x000000F0, true, 0xF},
    {"struct entry of bits 0..7", "ControlStatus", 0x2020, 0xCD000000, true, 0xCD},
};

TEST(GenApiMaskedIntReg, FieldsReadTheirBits) {
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(c.guards);
        auto map = TestMap::FromFixture("integers.xml");
        // Unlike in the integer test, the poke follows the register's own byte order, so reg is
        // the number the node sees before it cuts out its field.
        map->port.PokeUnsigned(c.address, c.reg, 4, c.bigEndian);
        EXPECT_EQ(map->Integer(c.node)->GetValue(), c.value);
    }
}

// A field write has to read the register, replace its own bits and write the whole back. The
// fields overlap or adjoin in one register, so a lost bit or an outdated cached value shows in the
// next check.
TEST(GenApiMaskedIntReg, WritesKeepTheOtherBits) {
    auto map = TestMap::FromFixture("integers.xml");
    map->port.PokeUnsigned(0x2000, 0x12345678, 4, true);
    map->Integer("BigHigh")->SetValue(0xFF);
    EXPECT_EQ(map->port.PeekUnsigned(0x2000, 4, true), 0xFF345678u);
    map->Integer("BigLow")->SetValue(0x0001);
    EXPECT_EQ(map->port.PeekUnsigned(0x2000, 4, true), 0xFF340001u);
    // The second field read what the first one wrote: its cache was not stale.
    EXPECT_EQ(map->Integer("BigHigh")->GetValue(), 0xFF);
    // BigTopBit is also the highest bit of BigHigh, so clearing it must turn that field from 0xFF
    // into 0x7F although BigHigh itself was not written.
    map->Integer("BigTopBit")->SetValue(0);
    EXPECT_EQ(map->port.PeekUnsigned(0x2000, 4, true), 0x7F340001u);
    EXPECT_EQ(map->Integer("BigHigh")->GetValue(), 0x7F);

    CIntegerPtr field = map->Node("LittleSignedField");
    EXPECT_EQ(field->GetMin(), -8);
    EXPECT_EQ(field->GetMax(), 7);
    // In four bits -3 is 1101, or 0xD, and the field starts at bit 8, hence 0xD00. The sign bits
    // above the field must not spill into the register.
    field->SetValue(-3);
    EXPECT_EQ(map->port.PeekUnsigned(0x2010, 4, false), 0x00000D00u);
    EXPECT_THROW(field->SetValue(8, false), GenICam::OutOfRangeException);
    EXPECT_EQ(map->Integer("LittleNibble")->GetMax(), 15);
}

TEST(GenApiStructReg, EntriesShareOneRegister) {
    auto map = TestMap::FromFixture("integers.xml");
    // Mode 5 lands in bits 24..27 as 0x50 and the enable bit adds 0x01. The sum 0x51 appears only
    // if the second write keeps the first.
    map->Integer("ControlMode")->SetValue(5);
    map->Integer("ControlEnable")->SetValue(1);
    EXPECT_EQ(map->port.PeekUnsigned(0x2020, 4, true), 0x00000051u);
    EXPECT_EQ(map->Integer("ControlMode")->GetValue(), 5);
    EXPECT_EQ(map->Node("ControlStatus")->GetAccessMode(), RO); // an entry's own access mode
    EXPECT_EQ(map->Node("ControlMode")->GetAccessMode(), RW);   // the StructReg's
}

} // namespace
