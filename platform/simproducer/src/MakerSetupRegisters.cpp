/*
 * Applies the firmware's rules around one register write in three steps: CheckWrite may refuse it
 * by throwing, BeforeWrite saves the flash bytes about to be replaced, and AfterWrite, once the
 * memory holds the new bytes, corrects the flash and reacts to commands. The steps need this order
 * and the same address and size. Command registers are matched by overlap and their words read
 * back from memory, so a wide write that covers one triggers it too.
 */
#include "MakerSetupRegisters.h"

#include "Error.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace zksim {

MakerSetupRegisters::MakerSetupRegisters(SetupLayout layout, bool bigEndian)
    : layout_(layout)
    , bigEndian_(bigEndian) {}

void MakerSetupRegisters::AddRegions(RegisterMap& memory) const {
    if (layout_ != SetupLayout::SLine)
        return;
    memory.AddRegion(kSLineRegisterBase, kSLineRegisterSize, true);
    memory.AddRegion(kSLineModeBase, kSLineModeSize, true);
    // Flash leaves the factory programmed, not erased: a write without an
    // erase before it shows in the bytes read back.
    for (const auto& [base, size] : {std::pair{kSLineDescriptionArea, kSLineDescriptionAreaSize},
                                     std::pair{kSLineFpgaArea, kSLineFpgaAreaSize}}) {
        std::vector<uint8_t> bytes(size);
        // The cast wraps modulo 256: the bytes run 0x35, 0x3C, 0x43 and so on, and repeat every
        // 256 bytes.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(0x35 + i * 7);
        memory.SetRegion(base, std::move(bytes), true);
    }
}

namespace {

// The whole range must lie within one of the two areas.
bool InFlash(uint64_t address, size_t size) {
    const auto inside = [&](uint64_t first, uint64_t length) {
        return address >= first && address + size <= first + length;
    };
    return inside(kSLineDescriptionArea, kSLineDescriptionAreaSize) ||
           inside(kSLineFpgaArea, kSLineFpgaAreaSize);
}

} // namespace

// Both ranges exclude their end: 4 bytes written at 0xB0000060 stop short of the flash command at
// 0xB0000064, 8 bytes reach it.
bool MakerSetupRegisters::Overlaps(uint64_t address, size_t size, uint64_t first, uint64_t end) {
    return address < end && address + size > first;
}

// Only the Pellix3 layout is told apart, so callers rule out None and SLine first; the same holds
// for KeyLocation.
uint64_t MakerSetupRegisters::IntLocation() const {
    return layout_ == SetupLayout::Memory108Pellix3 ? 0x0108026C : 0x01080064;
}

uint64_t MakerSetupRegisters::KeyLocation() const {
    return layout_ == SetupLayout::Memory108Pellix3 ? 0x01080290 : 0x010800A8;
}

void MakerSetupRegisters::CheckWrite(const RegisterMap& memory, uint64_t address, size_t size) const {
    switch (layout_) {
    case SetupLayout::None:
        return;
    case SetupLayout::SLine: {
        // The manufacturer mode register is not in this list, or the mode could never be entered.
        // The two URL registers adjoin, so one range covers both.
        const bool guarded = Overlaps(address, size, kSLineIdentityFirst, kSLineIdentityEnd) ||
                             Overlaps(address, size, kSLineFlashCommand, kSLineFlashCommand + 4) ||
                             Overlaps(address, size, kSLineFlashErase, kSLineFlashErase + 4) ||
                             Overlaps(address, size, kSLineFlashSave, kSLineFlashSave + 4) ||
                             Overlaps(address, size, kSLineFpgaCommit, kSLineFpgaCommit + 4) ||
                             Overlaps(address, size, kSLineFirstUrl, kSLineSecondUrl + kSLineUrlSize) ||
                             InFlash(address, size);
        // Reads the mode as it stands before this write; any non-zero value opens the registers.
        if (guarded && memory.ReadUInt(kSLineManufacturerMode, 4, bigEndian_) == 0)
            Fail(GenTL::GC_ERR_ACCESS_DENIED,
                 "identity, flash and URL registers are writable in manufacturer mode only");
        return;
    }
    case SetupLayout::Memory108:
    case SetupLayout::Memory108Pellix3:
        // The lock word's address serves as the end of the table, so the lock word itself stays
        // writable and the section can be unlocked.
        if (unlockWord_ != 0 && Overlaps(address, size, kSetupUserDataTable, kSetupSectionLock) &&
            memory.ReadUInt(kSetupSectionLock, 4, bigEndian_) != unlockWord_)
            Fail(GenTL::GC_ERR_ACCESS_DENIED, "the 'zkCustomData' section is locked");
        return;
    }
}

void MakerSetupRegisters::BeforeWrite(const RegisterMap& memory, uint64_t address, size_t size) {
    // Cleared first, so that bytes saved for an earlier write that never reached AfterWrite are
    // not applied to this one.
    flashOld_.clear();
    if (layout_ != SetupLayout::SLine || !InFlash(address, size))
        return;
    const uint8_t* p = memory.Find(address, size);
    if (!p)
        return;
    flashBefore_ = address;
    flashOld_.assign(p, p + size);
}

SetupAction MakerSetupRegisters::AfterWrite(RegisterMap& memory, uint64_t address, size_t size) {
    if (layout_ == SetupLayout::SLine) {
        // Address and size must match, so only the bytes saved for this same write are merged.
        if (!flashOld_.empty() && flashBefore_ == address && flashOld_.size() == size) {
            uint8_t* p = memory.Find(address, size);
            // ANDing with the old byte lets bits only clear: 0xF0 written over 0x35 leaves 0x30.
            // Over an erased 0xFF the new byte is kept as written.
            for (size_t i = 0; p && i < size; ++i)
                p[i] &= flashOld_[i];
            flashOld_.clear();
        }
        const auto word = [&](uint64_t at) { return memory.ReadUInt(at, 4, bigEndian_); };
        if (Overlaps(address, size, kSLineFlashCommand, kSLineFlashCommand + 4) &&
            word(kSLineFlashCommand) == kSLineFlashValue)
            ++flashWrites_;
        if (Overlaps(address, size, kSLineFlashErase, kSLineFlashErase + 4)) {
            // The register takes the page's full address. 0x41280000 erases the first description
            // page; 0x41290000 lies mid-page and erases nothing.
            const uint64_t page = word(kSLineFlashErase);
            // Any write to the erase register uses up one ignored erase, whatever address it
            // holds, and flashErases_ does not count it.
            if (erasesToIgnore_ > 0)
                --erasesToIgnore_;
            else if (page % kSLineFlashPage == 0 && InFlash(page, kSLineFlashPage)) {
                // Needs the areas that AddRegions put into this memory.
                std::memset(memory.Find(page, kSLineFlashPage), 0xFF, kSLineFlashPage);
                ++flashErases_;
            }
        }
        if (Overlaps(address, size, kSLineFlashSave, kSLineFlashSave + 4)) {
            ++flashSaves_;
            lastFlashSave_ = word(kSLineFlashSave);
        }
        // Comes last because it returns: a write that also covers the erase or save register has
        // those handled first. Any value commits.
        if (Overlaps(address, size, kSLineFpgaCommit, kSLineFpgaCommit + 4)) {
            ++fpgaCommits_;
            lastFpgaCommit_ = word(kSLineFpgaCommit);
            // The camera restarts into the new image; manufacturer mode ends.
            memory.WriteUInt(kSLineManufacturerMode, 4, 0, bigEndian_);
            return SetupAction::Restart;
        }
        return SetupAction::None;
    }
    if (layout_ == SetupLayout::None)
        return SetupAction::None;
    if (Overlaps(address, size, kSetupCommit, kSetupCommit + 4)) {
        ++commits_;
        lastCommit_ = memory.ReadUInt(kSetupCommit, 4, bigEndian_);
    }
    // Writing the key is what stores the pair, so the integer must be in place by then: 7 in the
    // integer register, then key 5, gives intValues_[5] = 7. A later integer alone changes nothing
    // until a key is written again.
    if (Overlaps(address, size, KeyLocation(), KeyLocation() + 4)) {
        ++keyWrites_;
        const auto key = static_cast<uint32_t>(memory.ReadUInt(KeyLocation(), 4, bigEndian_));
        intValues_[key] = static_cast<uint32_t>(memory.ReadUInt(IntLocation(), 4, bigEndian_));
    }
    return SetupAction::None;
}

// On false, value is left untouched. The counters answer under every layout, ManufacturerMode only
// under SLine.
bool MakerSetupRegisters::Value(const std::string& name, const RegisterMap& memory, uint64_t& value) const {
    if (name == "Commits")
        value = commits_;
    else if (name == "LastCommit")
        value = lastCommit_;
    else if (name == "KeyWrites")
        value = keyWrites_;
    else if (name == "FlashWrites")
        value = flashWrites_;
    else if (name == "FlashErases")
        value = flashErases_;
    else if (name == "FlashSaves")
        value = flashSaves_;
    else if (name == "LastFlashSave")
        value = lastFlashSave_;
    else if (name == "FpgaCommits")
        value = fpgaCommits_;
    else if (name == "LastFpgaCommit")
        value = lastFpgaCommit_;
    else if (name == "ManufacturerMode" && layout_ == SetupLayout::SLine)
        value = memory.ReadUInt(kSLineManufacturerMode, 4, bigEndian_);
    else if (name.rfind("KeyInt:", 0) == 0) {
        char* end = nullptr;
        const std::string digits = name.substr(7);
        const unsigned long key = std::strtoul(digits.c_str(), &end, 10);
        // The empty case needs its own test, because strtoul then stops at the terminator just as
        // after a good number. "5x" fails on the x.
        if (digits.empty() || *end != '\0')
            return false;
        // A key never written gives false, which tells it apart from one stored with 0.
        const auto it = intValues_.find(static_cast<uint32_t>(key));
        if (it == intValues_.end())
            return false;
        value = it->second;
    } else
        return false;
    return true;
}

} // namespace zksim
