#include "MakerSetupRegisters.h"

#include "Error.h"

#include <cstdlib>

namespace zksim {

MakerSetupRegisters::MakerSetupRegisters(SetupLayout layout, bool bigEndian)
    : layout_(layout)
    , bigEndian_(bigEndian) {}

void MakerSetupRegisters::AddRegions(RegisterMap& memory) const {
    if (layout_ != SetupLayout::SLine)
        return;
    memory.AddRegion(kSLineRegisterBase, kSLineRegisterSize, true);
    memory.AddRegion(kSLineModeBase, kSLineModeSize, true);
}

bool MakerSetupRegisters::Overlaps(uint64_t address, size_t size, uint64_t first, uint64_t end) {
    return address < end && address + size > first;
}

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
        const bool guarded = Overlaps(address, size, kSLineIdentityFirst, kSLineIdentityEnd) ||
                             Overlaps(address, size, kSLineFlashCommand, kSLineFlashCommand + 4);
        if (guarded && memory.ReadUInt(kSLineManufacturerMode, 4, bigEndian_) == 0)
            Fail(GenTL::GC_ERR_ACCESS_DENIED, "identity registers are writable in manufacturer mode only");
        return;
    }
    case SetupLayout::Memory108:
    case SetupLayout::Memory108Pellix3:
        if (unlockWord_ != 0 && Overlaps(address, size, kSetupUserDataTable, kSetupSectionLock) &&
            memory.ReadUInt(kSetupSectionLock, 4, bigEndian_) != unlockWord_)
            Fail(GenTL::GC_ERR_ACCESS_DENIED, "the 'zkCustomData' section is locked");
        return;
    }
}

void MakerSetupRegisters::AfterWrite(const RegisterMap& memory, uint64_t address, size_t size) {
    if (layout_ == SetupLayout::SLine) {
        if (Overlaps(address, size, kSLineFlashCommand, kSLineFlashCommand + 4) &&
            memory.ReadUInt(kSLineFlashCommand, 4, bigEndian_) == kSLineFlashValue)
            ++flashWrites_;
        return;
    }
    if (layout_ == SetupLayout::None)
        return;
    if (Overlaps(address, size, kSetupCommit, kSetupCommit + 4)) {
        ++commits_;
        lastCommit_ = memory.ReadUInt(kSetupCommit, 4, bigEndian_);
    }
    if (Overlaps(address, size, KeyLocation(), KeyLocation() + 4)) {
        ++keyWrites_;
        const auto key = static_cast<uint32_t>(memory.ReadUInt(KeyLocation(), 4, bigEndian_));
        intValues_[key] = static_cast<uint32_t>(memory.ReadUInt(IntLocation(), 4, bigEndian_));
    }
}

bool MakerSetupRegisters::Value(const std::string& name, const RegisterMap& memory, uint64_t& value) const {
    if (name == "Commits")
        value = commits_;
    else if (name == "LastCommit")
        value = lastCommit_;
    else if (name == "KeyWrites")
        value = keyWrites_;
    else if (name == "FlashWrites")
        value = flashWrites_;
    else if (name == "ManufacturerMode" && layout_ == SetupLayout::SLine)
        value = memory.ReadUInt(kSLineManufacturerMode, 4, bigEndian_);
    else if (name.rfind("KeyInt:", 0) == 0) {
        char* end = nullptr;
        const std::string digits = name.substr(7);
        const unsigned long key = std::strtoul(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0')
            return false;
        const auto it = intValues_.find(static_cast<uint32_t>(key));
        if (it == intValues_.end())
            return false;
        value = it->second;
    } else
        return false;
    return true;
}

} // namespace zksim
