// The user-data entries of a device object: publishing the table read from
// the device, the write permissions of the entry properties, validation,
// deletion and packing the table that is written back.
#include "discovery/DeviceBase.h"

#include "discovery/DeviceProperties.h"
#include "foundation/CCrc32.h"
#include "foundation/Ezk.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

#include <algorithm>

namespace zk {
namespace {

constexpr int32_t kNotAvailable = -2127;
constexpr int32_t kWriteFailed = -2122;
constexpr int32_t kTooLong = -2108;
constexpr int32_t kValidationFailed = -2038;
constexpr int32_t kIndexOutOfBounds = -2014;
constexpr uint32_t kListFlags = 3;
constexpr const char kForbiddenLeadingCharacters[] = "!";

// "HWUpdateResult" values of the user-data write.
constexpr int32_t kResultTooLong = 9;
constexpr int32_t kResultWriteError = 10;
constexpr int32_t kResultSuccess = 11;

void PutU16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<uint32_t> DeviceBase::GetUserDataEntryLists() const {
    std::vector<uint32_t> lists;
    if (!IsComponentValid(entriesList_))
        return lists;
    // Deleted entries leave gaps in the positions: walk the members.
    for (uint32_t h = GetFirstChild(entriesList_); h != kInvalidHandle && IsComponentValid(h);
         h = GetNextSibling(h))
        lists.push_back(h);
    return lists;
}

void DeviceBase::SetHWUpdateResult(int32_t value) {
    if (IsComponentValid(hwUpdateResult_))
        WriteIntProperty(hwUpdateResult_, value);
}

// ---- publishing ------------------------------------------------------------------------

void DeviceBase::RemoveEntrySublists() {
    for (const uint32_t list : GetUserDataEntryLists())
        RemoveComponentIfExists(list);
    storedEntries_.clear();
}

uint32_t DeviceBase::AddEntrySublist(const UserDataEntry& entry, bool validated) {
    uint32_t list = kInvalidHandle;
    CreateList(entriesList_, list, "Entry", 0, kListFlags, ZKPROP_ANY_POSITION);
    const uint32_t name = CreateDeviceProperty(list, kEntryName, {"Name", kKindText, kFlagsWritable});
    const uint32_t data = CreateDeviceProperty(list, kEntryData, {"Data", kKindText, kFlagsWritable});
    const uint32_t access = AddTranslationEntries(
        CreateDeviceProperty(list, kEntryAccess, {"Access", kKindInt32, kFlagsWritable}),
        {{"Read", 1},
         {"Write", 2},
         {"Read/Write", 3},
         {"Read with password", 5},
         {"Write with password", 6},
         {"Read/Write with password", 7}});
    // The password stored with an entry is never published: "Password"
    // holds what the user types.
    const uint32_t password =
        CreateDeviceProperty(list, kEntryPassword, {"Password", kKindText, kFlagsWritable});
    const uint32_t validatedEntry = AddTranslationEntries(
        CreateDeviceProperty(list, kEntryValidated, {"ValidatedEntry", kKindInt32, kFlagsReadOnly}),
        {{"No", 0}, {"Yes", 1}});
    StoredEntry stored;
    stored.password = entry.password;
    // Data that may be read only with the password stays with the object
    // until the password was given.
    stored.revealed = !(validated && IsReadProtected(entry.access));
    if (!stored.revealed)
        stored.data = entry.data;
    WriteStringProperty(name, entry.name);
    WriteStringProperty(data, stored.revealed ? entry.data : std::string());
    WriteIntProperty(access, static_cast<int32_t>(entry.access));
    WriteIntProperty(validatedEntry, validated ? 1 : 0);
    storedEntries_[list] = std::move(stored);
    for (const uint32_t h : {name, data})
        if (const int32_t rc = zkPropLib::AttachCallback(h, validationCallback_, ZKPROP_ACCESS_DRIVER))
            throw Ezk("Cannot attach the user data validation handler", rc);
    for (const uint32_t h : {name, data, access, password})
        ApplyComponentOperation3(h, updateUserDataMethod_, 0);
    return list;
}

void DeviceBase::InterpretUserData(const uint8_t* data, size_t size, std::vector<UserDataEntry>& entries) {
    entries = ParseUserDataTable(data, size, *GetLogWriter());
    if (!IsComponentValid(entriesList_))
        return;
    const bool wasUpdating = updatingUserData_;
    updatingUserData_ = true;
    try {
        RemoveEntrySublists();
        for (const UserDataEntry& entry : entries)
            AddEntrySublist(entry, entry.validated != 0);
    } catch (...) {
        updatingUserData_ = wasUpdating;
        throw;
    }
    updatingUserData_ = wasUpdating;
    UpdateUserData();
}

// ---- counters and permissions ------------------------------------------------------

DeviceBase::EntryRecord DeviceBase::ReadEntryRecord(uint32_t subList) const {
    EntryRecord r;
    r.name = ReadStringValue(EntryAt(subList, kEntryName));
    r.data = ReadStringValue(EntryAt(subList, kEntryData));
    r.access = static_cast<uint32_t>(ReadIntProperty(EntryAt(subList, kEntryAccess)));
    const auto it = storedEntries_.find(subList);
    if (it == storedEntries_.end()) {
        r.corrupt = true;
        return r;
    }
    if (!it->second.revealed)
        r.data = it->second.data;
    if ((r.access & kUserDataAccessPassword) != 0)
        r.password = it->second.password;
    return r;
}

void DeviceBase::RefreshUserDataLists() {
    if (!IsComponentValid(entriesList_))
        return;
    int64_t consumed = 10;
    for (const uint32_t list : GetUserDataEntryLists()) {
        const EntryRecord r = ReadEntryRecord(list);
        consumed += 4 + static_cast<int64_t>(r.name.size()) + static_cast<int64_t>(r.data.size());
        if ((r.access & kUserDataAccessPassword) != 0)
            consumed += 1 + static_cast<int64_t>(r.password.size());
    }
    WriteIntProperty(memoryConsumed_, static_cast<int32_t>(std::min<int64_t>(consumed, INT32_MAX)));
}

int32_t DeviceBase::UpdateUserData() {
    // Revealing data writes "Data", which calls this again.
    if (updatingUserData_ || !IsComponentValid(entriesList_))
        return 0;
    updatingUserData_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{updatingUserData_};
    for (const uint32_t list : GetUserDataEntryLists()) {
        const uint32_t access = static_cast<uint32_t>(ReadIntProperty(EntryAt(list, kEntryAccess)));
        const bool unvalidated = ReadIntProperty(EntryAt(list, kEntryValidated)) == 0;
        const bool protectedEntry = (access & kUserDataAccessPassword) != 0;
        const uint32_t passwordProperty = EntryAt(list, kEntryPassword);
        SetHidden(passwordProperty, !protectedEntry);
        bool editable = unvalidated;
        const auto it = storedEntries_.find(list);
        if (it == storedEntries_.end()) {
            const char* text = "User data table corrupted";
            GetLogWriter()->writeError("%s(%d): %s.\n", "zk::DeviceBase::UpdateUserData", __LINE__, text);
            zkPropLib::SetLastError(kWriteFailed, text);
        } else {
            StoredEntry& stored = it->second;
            const std::string typed = ReadStringValue(passwordProperty);
            const bool passwordGiven = typed == stored.password;
            editable = unvalidated || passwordGiven;
            if (unvalidated && protectedEntry)
                stored.password = typed;
            if (!stored.revealed && passwordGiven) {
                WriteStringProperty(EntryAt(list, kEntryData), stored.data);
                stored.data.clear();
                stored.revealed = true;
            }
            if (!stored.revealed)
                editable = false;
        }
        if (access == kUserDataAccessRead)
            editable = false;
        SetWritable(EntryAt(list, kEntryName), editable);
        SetWritable(EntryAt(list, kEntryData), editable);
        SetWritable(EntryAt(list, kEntryAccess), unvalidated);
    }
    RefreshUserDataLists();
    return 0;
}

int32_t DeviceBase::ValidateUserData(uint32_t property, const zkPropValue* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        std::string message;
        const auto names = [&] {
            return std::make_pair(GetComponentName(GetOwnerList(property)), GetComponentName(property));
        };
        if (values[i].kind != ZKPROP_KIND_TEXT) {
            const auto [list, name] = names();
            message = FormatString(
                "Validation failed for %s(Property %s). Only string input is allowed. Value %d contains data "
                "of type %d",
                list.c_str(), name.c_str(), i, values[i].kind);
        } else if (!values[i].v.s) {
            const auto [list, name] = names();
            message = FormatString(
                "Validation failed for %s(Property %s). Unassigned pointer detected for value %d",
                list.c_str(), name.c_str(), i);
        } else if (values[i].v.s[0] != '\0' &&
                   std::char_traits<char>::find(kForbiddenLeadingCharacters,
                                                sizeof kForbiddenLeadingCharacters - 1, values[i].v.s[0])) {
            const auto [list, name] = names();
            message = FormatString(
                "Validation failed for %s(Property %s). The value passed to this property is not "
                "allowed to start with any of these characters: %s",
                list.c_str(), name.c_str(), kForbiddenLeadingCharacters);
        } else {
            continue;
        }
        GetLogWriter()->writeError("%s(%d): %s.\n", "zk::DeviceBase::ValidateUserData", __LINE__,
                                   message.c_str());
        zkPropLib::SetLastError(kValidationFailed, message.c_str());
        return kValidationFailed;
    }
    return 0;
}

int32_t DeviceBase::ValidateUserDataEntry(uint32_t component, const zkPropValue* context,
                                          int32_t contextCount, const zkPropValue* values,
                                          int32_t valueCount) {
    return ObjectHandlerCall(&DeviceBase::ValidateUserData, component, context, contextCount, values,
                             valueCount);
}

// ---- creating and deleting -----------------------------------------------------------

int32_t DeviceBase::CreateUserDataEntry() {
    if (GetUserDataMemorySize() == 0 || !IsComponentValid(entriesList_))
        return kNotAvailable;
    UserDataEntry entry;
    entry.validated = 0;
    {
        const bool wasUpdating = updatingUserData_;
        updatingUserData_ = true;
        try {
            AddEntrySublist(entry, false);
        } catch (...) {
            updatingUserData_ = wasUpdating;
            throw;
        }
        updatingUserData_ = wasUpdating;
    }
    return UpdateUserData();
}

int32_t DeviceBase::DeleteUserDataEntry(int32_t index) {
    const std::vector<uint32_t> lists = GetUserDataEntryLists();
    if (index < 0 || static_cast<size_t>(index) >= lists.size())
        throw Ezk(FormatString("Invalid user data entry index(%d)", index), kIndexOutOfBounds);
    if (storedEntries_.size() != lists.size())
        throw Ezk("User data table corrupted", kWriteFailed);
    const uint32_t list = lists[static_cast<size_t>(index)];
    const auto it = storedEntries_.find(list);
    if (it == storedEntries_.end())
        throw Ezk("User data table corrupted", kWriteFailed);
    const uint32_t access = static_cast<uint32_t>(ReadIntProperty(EntryAt(list, kEntryAccess)));
    if ((access & kUserDataAccessPassword) != 0 &&
        ReadStringValue(EntryAt(list, kEntryPassword)) != it->second.password)
        throw Ezk(FormatString("Wrong password for user data entry(%d)", index), kValidationFailed);
    RemoveComponentIfExists(list);
    storedEntries_.erase(it);
    if (storedEntries_.size() != GetUserDataEntryLists().size())
        throw Ezk("User data table corrupted during delete", kWriteFailed);
    RefreshUserDataLists();
    return 0;
}

// ---- writing ---------------------------------------------------------------------------

int32_t DeviceBase::WriteUserDataToHardware() {
    const char* const function = "zk::DeviceBase::WriteUserDataToHardware";
    const uint32_t size = GetUserDataMemorySize();
    if (size < kUserDataNamedHeader)
        return kNotAvailable;
    std::vector<uint8_t> image(size, 0);
    size_t at = kUserDataNamedHeader;
    size_t available = size - kUserDataNamedHeader;
    int32_t pending = 0;
    struct Packed {
        uint32_t list;
        std::string password;
    };
    std::vector<Packed> packed;
    for (const uint32_t list : GetUserDataEntryLists()) {
        EntryRecord r = ReadEntryRecord(list);
        const bool protectedEntry = (r.access & kUserDataAccessPassword) != 0;
        if (r.corrupt && protectedEntry) {
            const char* text = "Internal error! Data table corrupt";
            GetLogWriter()->writeError("%s(%d): %s.\n", function, __LINE__, text);
            zkPropLib::SetLastError(kWriteFailed, text);
            pending = kResultWriteError;
        }
        const size_t n = std::min(r.name.size(), kUserDataMaxName);
        const size_t d = std::min(r.data.size(), kUserDataMaxData);
        const size_t p = std::min(r.password.size(), kUserDataMaxPassword);
        const size_t needed = n + 4 + d + (protectedEntry ? 1 + p : 0);
        if (needed > available) {
            GetLogWriter()->writeError(
                "%s: Entry %d(%s) does not fit in the memory. Bytes needed: %d, available: %d. Skipping "
                "remaining data.\n",
                function, static_cast<int>(list & 0xFFFF), r.name.c_str(), static_cast<int>(needed),
                static_cast<int>(available));
            pending = kResultTooLong;
            break;
        }
        image[at++] = static_cast<uint8_t>(n);
        std::copy_n(r.name.data(), n, image.begin() + static_cast<ptrdiff_t>(at));
        at += n;
        PutU16(&image[at], static_cast<uint32_t>(d));
        at += 2;
        std::copy_n(r.data.data(), d, image.begin() + static_cast<ptrdiff_t>(at));
        at += d;
        image[at++] = static_cast<uint8_t>(r.access);
        if (protectedEntry) {
            image[at++] = static_cast<uint8_t>(p);
            std::copy_n(r.password.data(), p, image.begin() + static_cast<ptrdiff_t>(at));
            at += p;
        }
        available -= needed;
        packed.push_back({list, r.password.substr(0, p)});
    }
    // Nothing reaches the device unless every entry was packed, and the
    // caller learns of the failure.
    if (pending != 0) {
        SetHWUpdateResult(pending);
        return pending == kResultTooLong ? kTooLong : kWriteFailed;
    }
    if (IsComponentValid(state_) && ReadIntProperty(state_) != kStatePresent) {
        SetHWUpdateResult(kResultWriteError);
        return kWriteFailed;
    }
    uint32_t crc = 0;
    const uint32_t length = size - static_cast<uint32_t>(kUserDataNamedHeader);
    if (const int error = CCrc32().calculate(image.data() + kUserDataNamedHeader, length, crc)) {
        GetLogWriter()->writeError(
            "%s: ERROR!!! Could not calculate checksum. Error code: %d. Didn't write data.\n", function,
            error);
        SetHWUpdateResult(kResultWriteError);
        return kWriteFailed;
    }
    PutU32(&image[0], kUserDataMagicNamed);
    PutU32(&image[4], length);
    PutU32(&image[8], crc);
    const int32_t result = WriteToHardware(image.data(), image.size());
    if (result != 0) {
        SetHWUpdateResult(kResultWriteError);
        return result;
    }
    for (const Packed& entry : packed) {
        WriteIntProperty(EntryAt(entry.list, kEntryValidated), 1);
        storedEntries_[entry.list].password = entry.password;
    }
    SetHWUpdateResult(kResultSuccess);
    UpdateUserData();
    return 0;
}

} // namespace zk
