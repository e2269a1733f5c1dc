// What the firmware of the maker's cameras does with writes to their set-up
// registers: identity texts, key/value data, the commit register, the
// user-data section and its lock word (the 0x108xxxx layout of the X line,
// the USB3 line and the Drumlin line), or the manufacturer mode, identity
// texts and flash command of the S line (0xB000xxxx).
//
// The registers are plain camera memory; this class only adds the rules a
// real camera applies: it may refuse a write (CheckWrite, before the bytes
// are kept) and it acts on commits, keys and flash commands (AfterWrite).
// Counters and stored key values are read back by tests through
// zkSimCtl_GetValue.
//
// Not thread-safe on its own: the camera calls it under its register lock.
#pragma once

#include "RegisterMap.h"

#include <cstdint>
#include <map>
#include <string>

namespace zksim {

enum class SetupLayout {
    None,
    Memory108,        // X line and Drumlin: key/value at 0x1080064/68/A8
    Memory108Pellix3, // USB3 line: key/value at 0x108026C/70/90
    SLine             // S line: manufacturer mode and flash command
};

// Register addresses the firmware reacts to.
constexpr uint64_t kSetupCommit = 0x01080050;
constexpr uint64_t kSetupUserDataTable = 0x010800F0;
constexpr uint64_t kSetupSectionLock = 0x010802F0;
constexpr uint64_t kSLineRegisterBase = 0xB0000000;
constexpr uint64_t kSLineRegisterSize = 0x2000;
constexpr uint64_t kSLineFlashCommand = 0xB0000064;
constexpr uint64_t kSLineIdentityFirst = 0xB0001000;
constexpr uint64_t kSLineIdentityEnd = 0xB0001108;
constexpr uint64_t kSLineModeBase = 0xB6054000;
constexpr uint64_t kSLineModeSize = 0x100;
constexpr uint64_t kSLineManufacturerMode = 0xB6054010;
constexpr uint32_t kSLineFlashValue = 32;

class MakerSetupRegisters {
public:
    MakerSetupRegisters(SetupLayout layout, bool bigEndian);

    // Adds the memory the layout needs beyond the maker's free memory.
    void AddRegions(RegisterMap& memory) const;
    // Throws zksim::Error (GC_ERR_ACCESS_DENIED) for a write the firmware
    // refuses: the S line's identity and flash registers outside
    // manufacturer mode; the user-data table while the section is locked
    // and the lock is enforced.
    void CheckWrite(const RegisterMap& memory, uint64_t address, size_t size) const;
    // Acts on a write the memory has kept.
    void AfterWrite(const RegisterMap& memory, uint64_t address, size_t size);

    // A non-zero word makes the user-data table writable only while the
    // lock word holds it (camera option "SectionUnlockWord"); 0 turns the
    // rule off.
    void SetSectionUnlockWord(uint32_t word) { unlockWord_ = word; }
    // "Commits", "LastCommit", "KeyWrites", "KeyInt:<key>" (decimal key),
    // "FlashWrites", "ManufacturerMode"; false for other names.
    bool Value(const std::string& name, const RegisterMap& memory, uint64_t& value) const;

private:
    uint64_t IntLocation() const;
    uint64_t KeyLocation() const;
    static bool Overlaps(uint64_t address, size_t size, uint64_t first, uint64_t end);

    SetupLayout layout_;
    bool bigEndian_;
    uint32_t unlockWord_ = 0;
    uint64_t commits_ = 0;
    uint64_t lastCommit_ = 0;
    uint64_t keyWrites_ = 0;
    uint64_t flashWrites_ = 0;
    std::map<uint32_t, uint32_t> intValues_; // key -> integer data stored under it
};

} // namespace zksim
