#include "UserDataTestSupport.h"

namespace disctest {

uint32_t BitwiseCrc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void PutLE(Bytes& b, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes NamedRecord(const std::string& name, const std::string& data, uint8_t access,
                  const std::string& password) {
    Bytes r;
    r.push_back(static_cast<uint8_t>(name.size()));
    r.insert(r.end(), name.begin(), name.end());
    PutLE(r, data.size(), 2);
    r.insert(r.end(), data.begin(), data.end());
    r.push_back(access);
    if (access & 4) {
        r.push_back(static_cast<uint8_t>(password.size()));
        r.insert(r.end(), password.begin(), password.end());
    }
    return r;
}

Bytes NamedTable(const Bytes& records, size_t size, uint32_t claimedLength) {
    Bytes body = records;
    body.resize(size - 12, 0);
    const uint32_t length = claimedLength ? claimedLength : static_cast<uint32_t>(size - 12);
    Bytes t;
    PutLE(t, 0x029A0002u, 4);
    PutLE(t, length, 4);
    PutLE(t, BitwiseCrc32(body.data(), std::min<size_t>(length, body.size())), 4);
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

Bytes ShortTable(const Bytes& records, size_t size) {
    Bytes t;
    PutLE(t, 0xC2324242u, 4);
    PutLE(t, records.size(), 2);
    uint16_t sum = 0;
    for (const uint8_t b : records)
        sum = static_cast<uint16_t>(sum + b);
    PutLE(t, sum, 2);
    t.insert(t.end(), records.begin(), records.end());
    t.resize(size, 0);
    return t;
}

Handle UserDataList(Handle device) {
    return prop::Find(device, "UserData", 1);
}

std::vector<ShownEntry> ShownEntries(Handle device) {
    std::vector<ShownEntry> shown;
    const Handle entries = prop::Find(UserDataList(device), "Entries", 1);
    if (entries == prop::kInvalid)
        return shown;
    for (const Handle list : prop::Children(entries)) {
        ShownEntry e;
        e.list = list;
        e.name = prop::ReadString(prop::Find(list, "Name", 1), 0, prop::kDriver);
        e.data = prop::ReadString(prop::Find(list, "Data", 1), 0, prop::kDriver);
        e.password = prop::ReadString(prop::Find(list, "Password", 1), 0, prop::kDriver);
        e.access = prop::ReadInt(prop::Find(list, "Access", 1), 0, prop::kDriver);
        e.validated = prop::ReadInt(prop::Find(list, "ValidatedEntry", 1), 0, prop::kDriver);
        shown.push_back(e);
    }
    return shown;
}

Handle UserDataMethod(Handle device, const std::string& name) {
    return prop::Find(UserDataList(device), name, 1);
}

Bytes ReadMemory(zksim::SimControlClient& sim, const std::string& serial, uint64_t address, size_t size) {
    Bytes b(size);
    sim.Call(sim.ReadRegister, serial.c_str(), address, static_cast<void*>(b.data()), size);
    return b;
}

void WriteMemory(zksim::SimControlClient& sim, const std::string& serial, uint64_t address, const Bytes& b) {
    sim.Call(sim.WriteRegister, serial.c_str(), address, static_cast<const void*>(b.data()), b.size());
}

int32_t TryWriteText(Handle h, const std::string& value) {
    try {
        prop::WriteString(h, value);
        return 0;
    } catch (const prop::Error& e) {
        return e.code();
    }
}

} // namespace disctest
