#include "Modules.h"

#include "ModuleTables.h"
#include "Producer.h"
#include "Variant.h"

namespace zksim {
namespace {

DescriptionHeader StreamHeader() {
    DescriptionHeader h;
    h.modelName = std::string(kVariant.id) + "_DataStream";
    h.vendorName = kVariant.vendor;
    h.toolTip = std::string(kVariant.model) + " data stream module";
    h.portName = "StreamPort";
    return h;
}

} // namespace

DataStreamModule::DataStreamModule(std::string id, uint32_t index, std::shared_ptr<DeviceModule> parentDevice)
    : Module(Type::DataStream)
    , device(parentDevice)
    , id_(std::move(id))
    , index_(index)
    , camera_(parentDevice->camera())
    , space_(StreamHeader(), std::string(kVariant.id) + "_DataStream", kModuleDescriptionAddress) {
    std::lock_guard<std::recursive_mutex> lock(space_.mutex());
    BuildStreamTable(space_.table());
    space_.SetBehaviour(this);
    space_.Build(kModuleFeatureBase);
    space_.SetString("StreamID", id_);
    const std::string tl = camera_->identity().tlType;
    space_.SetInt("StreamType", tl == "GEV" ? 1 : (tl == "U3V" ? 2 : 3));
}

PortIdentity DataStreamModule::Identity() {
    return {id_,
            kVariant.vendor,
            kVariant.model,
            camera_->identity().tlType,
            "TLDataStream",
            kVariant.version,
            "StreamPort"};
}

void DataStreamModule::CheckUsable() {
    auto dev = device.lock();
    if (!dev || dev->lost)
        Fail(GenTL::GC_ERR_INVALID_HANDLE, "the stream's device was lost");
}

void DataStreamModule::BeforeRead(RegisterSpace&, const FeatureDef&, uint32_t) {}

InfoValue DataStreamModule::Info(GenTL::STREAM_INFO_CMD cmd) {
    switch (cmd) {
    case GenTL::STREAM_INFO_ID:
        return InfoValue::String(id_);
    case GenTL::STREAM_INFO_TLTYPE:
        return InfoValue::String(camera_->identity().tlType);
    default:
        break;
    }
    Fail(GenTL::GC_ERR_NOT_IMPLEMENTED, "STREAM_INFO_CMD " + std::to_string(cmd) + " is not available");
}

} // namespace zksim
