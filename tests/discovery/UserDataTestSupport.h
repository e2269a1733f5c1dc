// Helpers of the user-data and set-up tests: table images built from their
// byte layout (with a CRC-32 computed here, bit by bit), the entries a device
// list shows, and access to the simulated camera's memory.
#pragma once

#include "DiscoveryTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace disctest {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kUserDataAddress = 0x010800F0;
constexpr size_t kUserDataSize = 512;

// The CRC-32 of ISO-HDLC, computed bit by bit (no table).
uint32_t BitwiseCrc32(const uint8_t* data, size_t size);
void PutLE(Bytes& b, uint64_t value, int width);

// A named-table record; `passwordLength` -1: the password's own length.
Bytes NamedRecord(const std::string& name, const std::string& data, uint8_t access,
                  const std::string& password = "");
// A named table: header with data length `size - 12` (or `claimedLength`
// when not 0) and CRC over that many bytes, records, zero padding to `size`.
Bytes NamedTable(const Bytes& records, size_t size = kUserDataSize, uint32_t claimedLength = 0);
// A short table (u16 length and byte sum over exactly the records).
Bytes ShortTable(const Bytes& records, size_t size = kUserDataSize);

struct ShownEntry {
    std::string name, data, password;
    int32_t access = 0;
    int32_t validated = 0;
    Handle list = prop::kInvalid;
};

// The device's "UserData" list and its entries.
Handle UserDataList(Handle device);
std::vector<ShownEntry> ShownEntries(Handle device);
Handle UserDataMethod(Handle device, const std::string& name);

Bytes ReadMemory(zksim::SimControlClient& sim, const std::string& serial, uint64_t address, size_t size);
void WriteMemory(zksim::SimControlClient& sim, const std::string& serial, uint64_t address, const Bytes& b);

// The status of an application write of a text (0 when accepted).
int32_t TryWriteText(Handle h, const std::string& value);

} // namespace disctest
