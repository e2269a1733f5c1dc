// What the firmware of the maker's cameras does with writes to their set-up
// registers: identity texts, key/value data, the commit register, the
// user-data section and its lock word (the 0x108xxxx layout of the X line,
// the USB3 line and the Drumlin line), or the manufacturer mode, identity
// texts and flash command of the S line (0xB000xxxx), and the S line's
// flash: two areas (description file, FPGA image) of 128 KiB pages that a
// write can only clear bits in (NOR flash: 1 -> 0), erased page by page
// through the erase register, with the save and FPGA commit commands and
// the two 512-byte description-file URL registers.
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
#include <vector>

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
constexpr uint64_t kSLineFlashErase = 0xB000006C;
constexpr uint64_t kSLineFlashSave = 0xB0000070;
constexpr uint64_t kSLineFpgaCommit = 0xB0000080;
constexpr uint64_t kSLineFirstUrl = 0xB0000200;
constexpr uint64_t kSLineSecondUrl = 0xB0000400;
constexpr uint64_t kSLineUrlSize = 0x200;
constexpr uint64_t kSLineFlashPage = 0x20000;
constexpr uint64_t kSLineDescriptionArea = 0x41280000;
constexpr uint64_t kSLineDescriptionAreaSize = 3 * kSLineFlashPage;
constexpr uint64_t kSLineFpgaArea = 0x41300000;
constexpr uint64_t kSLineFpgaAreaSize = 24 * kSLineFlashPage;

// What a set-up write asks of the camera beyond its memory.
enum class SetupAction { None, Restart };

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
    // Keeps the flash bytes a write is about to change (before the memory
    // takes the new ones), so that AfterWrite can apply the flash rule.
    void BeforeWrite(const RegisterMap& memory, uint64_t address, size_t size);
    // Acts on a write the memory has kept: flash bits only clear, an erase
    // sets a whole page to 0xFF, the save and commit commands are counted;
    // Restart when the camera must restart (the FPGA commit).
    SetupAction AfterWrite(RegisterMap& memory, uint64_t address, size_t size);

    // A non-zero word makes the user-data table writable only while the
    // lock word holds it (camera option "SectionUnlockWord"); 0 turns the
    // rule off.
    void SetSectionUnlockWord(uint32_t word) { unlockWord_ = word; }
    // The next `count` page erases of the S line's flash do nothing (a worn
    // page): what is written there afterwards reads back wrong.
    void SetFlashEraseIgnored(uint32_t count) { erasesToIgnore_ = count; }
    // "Commits", "LastCommit", "KeyWrites", "KeyInt:<key>" (decimal key),
    // "FlashWrites", "ManufacturerMode", "FlashErases", "FlashSaves",
    // "LastFlashSave", "FpgaCommits", "LastFpgaCommit"; false for other names.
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
    uint64_t flashErases_ = 0;
    uint32_t erasesToIgnore_ = 0;
    uint64_t flashSaves_ = 0;
    uint64_t lastFlashSave_ = 0;
    uint64_t fpgaCommits_ = 0;
    uint64_t lastFpgaCommit_ = 0;
    uint64_t flashBefore_ = 0; // where `flashOld_` was taken
    std::vector<uint8_t> flashOld_;
    std::map<uint32_t, uint32_t> intValues_; // key -> integer data stored under it
};

} // namespace zksim
