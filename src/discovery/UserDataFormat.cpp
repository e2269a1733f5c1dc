#include "discovery/UserDataFormat.h"

#include "foundation/CCrc32.h"
#include "foundation/LogMsgWriter.h"

#include <cstring>

namespace zk {
namespace {

constexpr const char* kInterpret = "zk::DeviceBase::InterpretUserData";

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// A text up to its first zero byte within `length` bytes.
std::string TextOf(const uint8_t* p, size_t length) {
    const void* zero = std::memchr(p, 0, length);
    const size_t used = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) : length;
    return std::string(reinterpret_cast<const char*>(p), used);
}

// Reads the records of a table body; false when one runs past the body.
class BodyReader {
public:
    BodyReader(const uint8_t* body, size_t length)
        : p_(body)
        , left_(length) {}
    size_t left() const { return left_; }
    bool Take(size_t count, const uint8_t*& at) {
        if (count > left_)
            return false;
        at = p_;
        p_ += count;
        left_ -= count;
        return true;
    }
    bool U8(uint32_t& value) {
        const uint8_t* at = nullptr;
        if (!Take(1, at))
            return false;
        value = *at;
        return true;
    }
    bool U16(uint32_t& value) {
        const uint8_t* at = nullptr;
        if (!Take(2, at))
            return false;
        value = ReadU16(at);
        return true;
    }
    bool Text(size_t length, std::string& text) {
        const uint8_t* at = nullptr;
        if (!Take(length, at))
            return false;
        text = TextOf(at, length);
        return true;
    }

private:
    const uint8_t* p_;
    size_t left_;
};

std::vector<UserDataEntry> ParseShort(const uint8_t* data, size_t size, LogMsgWriter& log) {
    if (size < kUserDataShortHeader) {
        log.writeError("%s: ERROR!!! Userdata header needs %zu bytes, only %zu were read\n", kInterpret,
                       kUserDataShortHeader, size);
        return {};
    }
    const size_t length = ReadU16(data + 4);
    const uint16_t stored = ReadU16(data + 6);
    if (length > size - kUserDataShortHeader) {
        log.writeError("%s: ERROR!!! Userdata length %zu exceeds the %zu bytes read\n", kInterpret, length,
                       size - kUserDataShortHeader);
        return {};
    }
    const uint8_t* body = data + kUserDataShortHeader;
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i)
        sum = static_cast<uint16_t>(sum + body[i]);
    if (sum != stored) {
        log.writeError("%s: ERROR!!! Userdata wrong Checksumm=%d\n", kInterpret, int(stored));
        return {};
    }
    std::vector<UserDataEntry> entries;
    BodyReader reader(body, length);
    for (uint32_t position = 0; reader.left() >= 1; ++position) {
        uint32_t textLength = 0;
        reader.U8(textLength);
        std::string text;
        if (!reader.Text(textLength, text)) {
            log.writeError("%s: ERROR!!! Userdata record %u runs past the data length %zu\n", kInterpret,
                           position, length);
            return {};
        }
        if (textLength == 0)
            continue;
        UserDataEntry entry;
        entry.name = "Entry" + std::to_string(position);
        entry.data = std::move(text);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<UserDataEntry> ParseNamed(const uint8_t* data, size_t size, LogMsgWriter& log) {
    if (size < kUserDataNamedHeader) {
        log.writeError("%s: UserData(Ver. 2): ERROR!!! Header needs %zu bytes, only %zu were read\n",
                       kInterpret, kUserDataNamedHeader, size);
        return {};
    }
    const uint32_t length = ReadU32(data + 4);
    const uint32_t stored = ReadU32(data + 8);
    if (length > size - kUserDataNamedHeader) {
        log.writeError("%s: UserData(Ver. 2): ERROR!!! Data length %u exceeds the %zu bytes read\n",
                       kInterpret, length, size - kUserDataNamedHeader);
        return {};
    }
    const uint8_t* body = data + kUserDataNamedHeader;
    uint32_t computed = 0;
    const int error = CCrc32().calculate(body, length, computed);
    if (error != 0 || computed != stored) {
        log.writeError("%s: UserData(Ver. 2): ERROR!!! Checksum result: %d(should be:%d), errorCode: %d\n",
                       kInterpret, static_cast<int>(stored), static_cast<int>(computed), error);
        return {};
    }
    std::vector<UserDataEntry> entries;
    BodyReader reader(body, length);
    for (uint32_t record = 0; reader.left() >= 1; ++record) {
        UserDataEntry entry;
        uint32_t nameLength = 0, dataLength = 0, access = 0, passwordLength = 0;
        bool whole = reader.U8(nameLength) && reader.Text(nameLength, entry.name) && reader.U16(dataLength) &&
                     reader.Text(dataLength, entry.data) && reader.U8(access);
        if (whole && access == 0)
            break; // a zero access byte ends the table
        if (whole && (access & kUserDataAccessPassword) != 0)
            whole = reader.U8(passwordLength) && reader.Text(passwordLength, entry.password);
        if (!whole) {
            log.writeError("%s: UserData(Ver. 2): ERROR!!! Record %u runs past the data length %u\n",
                           kInterpret, record, length);
            return {};
        }
        entry.access = access;
        if (nameLength > 0 || dataLength > 0)
            entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

std::vector<UserDataEntry> ParseUserDataTable(const uint8_t* data, size_t size, LogMsgWriter& log) {
    if (!data || size < 4)
        return {};
    const uint32_t magic = ReadU32(data);
    if (magic == kUserDataMagicShort)
        return ParseShort(data, size, log);
    if (magic == kUserDataMagicNamed)
        return ParseNamed(data, size, log);
    return {};
}

} // namespace zk
