// The user-data table that a device keeps in its non-volatile memory: the
// two stored formats (the short table, read only, and the named table, the
// only one written), little-endian and unaligned.
//
// Short table:  u32 magic 0xC2324242, u16 data length L, u16 byte sum of the
//               L data bytes, then records of u8 text length T and T bytes.
// Named table:  u32 magic 0x029A0002, u32 data length L, u32 CRC-32 of the L
//               data bytes, then records of u8 N, name, u16 D, data, u8
//               access A (0 ends the table) and, when A has bit value 4, u8 P
//               and the password.
//
// The bytes come from the device: every length is checked against what was
// read, and a table that claims more than that is refused as a whole (no
// entries), never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zk {

class LogMsgWriter;

constexpr uint32_t kUserDataMagicShort = 0xC2324242u;
constexpr uint32_t kUserDataMagicNamed = 0x029A0002u;
constexpr size_t kUserDataShortHeader = 8;
constexpr size_t kUserDataNamedHeader = 12;
// Access flags: bit value 4 marks a password-protected entry.
constexpr uint32_t kUserDataAccessRead = 1;
constexpr uint32_t kUserDataAccessWrite = 2;
constexpr uint32_t kUserDataAccessPassword = 4;
// The largest field lengths of a named record.
constexpr size_t kUserDataMaxName = 255;
constexpr size_t kUserDataMaxData = 65535;
constexpr size_t kUserDataMaxPassword = 255;

struct UserDataEntry {
    std::string name;
    std::string data;
    std::string password; // empty unless access has bit value 4
    uint32_t access = kUserDataAccessRead | kUserDataAccessWrite;
    uint32_t validated = 1;
};

// The entries stored in the table image (empty for an unknown magic, a bad
// checksum or a damaged table; the reason is logged at error level).
std::vector<UserDataEntry> ParseUserDataTable(const uint8_t* data, size_t size, LogMsgWriter& log);

// True when an entry's data may be shown only after its password was given
// ("Read with password", "Read/Write with password").
inline bool IsReadProtected(uint32_t access) {
    return (access & kUserDataAccessPassword) != 0 && (access & kUserDataAccessRead) != 0;
}

} // namespace zk
