/*
 * Builds the register space of the system module, answers info queries about the producer and its
 * interfaces, and keeps the interface list that clients see. The shared state is listed_, a
 * snapshot of the world's interfaces: UpdateInterfaceList replaces it, WriteList copies it into
 * the selector registers and Listed searches it. A change in the world therefore stays out of
 * sight until an update runs, either by a direct call or through AfterWrite when the update
 * command is written. Info commands that the variant does not support end in Fail.
 */
#include "Modules.h"

#include "ModuleTables.h"
#include "Producer.h"
#include "Text.h"
#include "Variant.h"

namespace zksim {
namespace {

// The port name is the same "TLPort" that Identity reports, so both must change together. With
// "System" as the argument, the model name is the variant id followed by "_System".
DescriptionHeader ModuleHeader(const std::string& what) {
    DescriptionHeader h;
    h.modelName = std::string(kVariant.id) + "_" + what;
    h.vendorName = kVariant.vendor;
    h.toolTip = std::string(kVariant.model) + " " + what + " module";
    h.portName = "TLPort";
    return h;
}

// Keeps what follows the last slash: "lib/sim.cti" gives "sim.cti". A path without a slash comes
// back whole, and one that ends in a slash gives an empty text.
std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

SystemModule::SystemModule()
    : Module(Type::System)
    , space_(ModuleHeader("System"), std::string(kVariant.id) + "_System", kModuleDescriptionAddress) {
    // WriteList, called at the end of this constructor, takes the same mutex again, which works
    // because it is recursive.
    std::lock_guard<std::recursive_mutex> lock(space_.mutex());
    // The rows must exist before the SetString and SetInt calls below can refer to them by name,
    // so the table is filled first.
    BuildSystemTable(space_.table());
    space_.SetBehaviour(this);
    space_.Build(kModuleFeatureBase);
    const std::string path = Producer::LibraryPath();
    space_.SetString("TLVendorName", kVariant.vendor);
    space_.SetString("TLModelName", kVariant.model);
    space_.SetString("TLID", kVariant.id);
    space_.SetString("TLVersion", kVariant.version);
    space_.SetString("TLFileName", FileName(path));
    space_.SetString("TLPath", path);
    space_.SetString("TLDisplayName", std::string(kVariant.vendor) + " " + kVariant.model);
    space_.SetString("TLType", kVariant.tlType);
    space_.SetInt("GenTLVersionMajor", kVariant.major);
    space_.SetInt("GenTLVersionMinor", kVariant.minor);
    // Nothing here has filled listed_, so this writes the empty state: a selector maximum of 0 and
    // blank interface texts.
    WriteList();
}

// The values are matched to the fields of PortIdentity by position, so a change in the field order
// there needs the same change here.
PortIdentity SystemModule::Identity() {
    return {kVariant.id, kVariant.vendor,  kVariant.model, kVariant.tlType,
            "TLSystem",  kVariant.version, "TLPort"};
}

// A case whose guard fails breaks out of the switch and ends in the same Fail as an unknown
// command. With a variant of version 1.4, the character encoding is answered, but the two GenTL
// version items are refused, because they need 1.5.
InfoValue SystemModule::StaticInfo(GenTL::TL_INFO_CMD cmd) {
    const std::string path = Producer::LibraryPath();
    switch (cmd) {
    case GenTL::TL_INFO_ID:
        return InfoValue::String(kVariant.id);
    case GenTL::TL_INFO_VENDOR:
        return InfoValue::String(kVariant.vendor);
    case GenTL::TL_INFO_MODEL:
        return InfoValue::String(kVariant.model);
    case GenTL::TL_INFO_VERSION:
        return InfoValue::String(kVariant.version);
    case GenTL::TL_INFO_TLTYPE:
        return InfoValue::String(kVariant.tlType);
    case GenTL::TL_INFO_NAME:
        return InfoValue::String(FileName(path));
    case GenTL::TL_INFO_PATHNAME:
        return InfoValue::String(path);
    case GenTL::TL_INFO_DISPLAYNAME:
        return InfoValue::String(std::string(kVariant.vendor) + " " + kVariant.model);
    case GenTL::TL_INFO_CHAR_ENCODING:
        if (AtLeast(1, 4))
            return InfoValue::Int32(GenTL::TL_CHAR_ENCODING_ASCII);
        break;
    case GenTL::TL_INFO_GENTL_VER_MAJOR:
        if (AtLeast(1, 5))
            return InfoValue::UInt32(kVariant.major);
        break;
    case GenTL::TL_INFO_GENTL_VER_MINOR:
        if (AtLeast(1, 5))
            return InfoValue::UInt32(kVariant.minor);
        break;
    case GenTL::TL_INFO_LEGACY_MODE:
        if (kVariant.maker)
            return InfoValue::Bool8(Producer::Instance().legacyMode);
        break;
    case GenTL::TL_INFO_PRODUCTION_FEATURES_UNLOCKED:
        if (kVariant.maker)
            return InfoValue::Bool8(Producer::Instance().productionFeatures);
        break;
    default:
        break;
    }
    Fail(GenTL::GC_ERR_NOT_IMPLEMENTED, "TL_INFO_CMD " + std::to_string(cmd) + " is not available");
}

// Searches the last snapshot, not the world, so an interface added since the last update gives
// null. The shared pointer keeps the interface alive for the caller even if a later update drops
// it from the list.
std::shared_ptr<SimInterface> SystemModule::Listed(const std::string& id) const {
    for (const auto& i : listed_) {
        if (i->id == id)
            return i;
    }
    return nullptr;
}

// The comparison is between shared pointers in order: a swapped order counts as a change, while a
// new display name on the same object does not.
bool SystemModule::UpdateInterfaceList() {
    const auto& now = Producer::Instance().world.interfaces;
    const bool changed = now != listed_;
    listed_ = now;
    // Runs even when the list is unchanged, because the texts of a listed interface may differ
    // from what the registers hold.
    WriteList();
    return changed;
}

// The selector tables show the list as it was last updated.
void SystemModule::WriteList() {
    std::lock_guard<std::recursive_mutex> lock(space_.mutex());
    const size_t n = std::min<size_t>(listed_.size(), kMaxListedInterfaces);
    // Three interfaces give a maximum of 2. An empty list gives 0 and not -1, so the selector
    // keeps one valid position.
    space_.SetInt("InterfaceSelectorMax", n > 0 ? int64_t(n) - 1 : 0);
    RegisterMap& m = space_.memory();
    for (const char* id : {"InterfaceID", "InterfaceDisplayName", "InterfaceTLType"}) {
        const FeatureDef& row = space_.table().Get(id);
        // The loop covers the whole row and not just the n listed interfaces, so the texts of
        // interfaces that are gone are overwritten with blanks.
        for (uint32_t e = 0; e < row.elementCount; ++e) {
            std::string text;
            if (e < n) {
                const SimInterface& hw = *listed_[e];
                text = row.id == "InterfaceID"
                           ? hw.id
                           : (row.id == "InterfaceDisplayName" ? hw.displayName : hw.tlType);
            }
            m.WriteString(space_.table().ElementAddress(row, e), row.length, text);
        }
    }
}

void SystemModule::AfterWrite(RegisterSpace&, const FeatureDef& row, uint32_t) {
    if (row.id == "InterfaceUpdateList") {
        // The update reads the producer's shared world and replaces listed_, hence the producer's
        // mutex around it. The returned change flag is not needed here.
        std::lock_guard<std::recursive_mutex> lock(Producer::Instance().mutex());
        UpdateInterfaceList();
    }
}

InfoValue InterfaceInfo(const SimInterface& hw, GenTL::INTERFACE_INFO_CMD cmd) {
    const bool gev = hw.tlType == "GEV";
    switch (cmd) {
    case GenTL::INTERFACE_INFO_ID:
        return InfoValue::String(hw.id);
    case GenTL::INTERFACE_INFO_DISPLAYNAME:
        return InfoValue::String(hw.displayName);
    case GenTL::INTERFACE_INFO_TLTYPE:
        return InfoValue::String(hw.tlType);
    default:
        break;
    }
    // The maker's items are recognised by their numeric range, so a new item must lie between
    // these two constants to reach the switch below.
    if (kVariant.maker && cmd >= GenTL::INTERFACE_INFO_MAC_STRING &&
        cmd <= GenTL::INTERFACE_INFO_UNUSED_IP_STRING) {
        // Answered before the network check, so interfaces that are not GigE Vision report their
        // adapter name too.
        if (cmd == GenTL::INTERFACE_INFO_NAME)
            return InfoValue::String(hw.adapterName);
        // NOT_AVAILABLE tells the client that the item is known but does not apply to this kind of
        // interface, in contrast to NOT_IMPLEMENTED at the end.
        if (!gev)
            Fail(GenTL::GC_ERR_NOT_AVAILABLE, "a network item of an interface that is not GigE Vision");
        switch (cmd) {
        case GenTL::INTERFACE_INFO_MAC_STRING:
            return InfoValue::String(MacText(hw.mac));
        case GenTL::INTERFACE_INFO_MAC:
            return InfoValue::UInt64(hw.mac);
        case GenTL::INTERFACE_INFO_IP_STRING:
            return InfoValue::String(DottedIp(hw.ip));
        case GenTL::INTERFACE_INFO_IP:
            return InfoValue::UInt32(hw.ip);
        case GenTL::INTERFACE_INFO_NETMASK_STRING:
            return InfoValue::String(DottedIp(hw.subnet));
        case GenTL::INTERFACE_INFO_NETMASK:
            return InfoValue::UInt32(hw.subnet);
        case GenTL::INTERFACE_INFO_ADVANCED_DEVICE_DISCOVERY_MODE:
            return InfoValue::UInt32(0);
        case GenTL::INTERFACE_INFO_GATEWAY:
            return InfoValue::UInt32(hw.gateway);
        case GenTL::INTERFACE_INFO_MTU:
            return InfoValue::UInt32(hw.mtu);
        case GenTL::INTERFACE_INFO_LINK_SPEED:
            return InfoValue::UInt32(hw.linkSpeedMbps);
        case GenTL::INTERFACE_INFO_UNUSED_IP_STRING:
            // Keeps the network part of the address and sets the bits of 250 in the host part:
            // under a 24-bit mask a last byte of 3 becomes 250.
            return InfoValue::String(DottedIp((hw.ip & hw.subnet) | 0xFA));
        default:
            break;
        }
    }
    Fail(GenTL::GC_ERR_NOT_IMPLEMENTED, "INTERFACE_INFO_CMD " + std::to_string(cmd) + " is not available");
}

} // namespace zksim
