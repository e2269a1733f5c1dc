// The maker's TLIZK_* functions.
#include "BriefLock.h"
#include "Call.h"
#include "Info.h"
#include "Producer.h"

#include "gentl/GenTLExtensions.h"

using namespace GenTL;
using namespace zksim;

namespace {

Producer& P() {
    return Producer::Instance();
}

std::string Detail(uint32_t item, uint64_t value) {
    return "item=" + std::to_string(item) + " value=" + std::to_string(value);
}

} // namespace

// The GenTL functions are the library's interface; everything else stays hidden.
#pragma GCC visibility push(default)
extern "C" {

GC_ERROR GC_CALLTYPE TLIZK_GCSetParam(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, const void* pBuffer,
                                      size_t* piSize) {
    return Call(Fn::TLIZK_GCSetParam, Arg(iInfoCmd), Arg(pBuffer), Arg(piSize), [&](CallContext& ctx) {
        RequirePointer(piSize, "piSize");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        if (iInfoCmd != TL_INFO_LEGACY_MODE && iInfoCmd != TL_INFO_PRODUCTION_FEATURES_UNLOCKED)
            Fail(GC_ERR_NOT_IMPLEMENTED, "TL_INFO_CMD " + std::to_string(iInfoCmd) + " cannot be set");
        const uint64_t v = ReadSetValue(pBuffer, *piSize, 1, piType, INFO_DATATYPE_BOOL8);
        ctx.detail = Detail(uint32_t(iInfoCmd), v);
        (iInfoCmd == TL_INFO_LEGACY_MODE ? P().legacyMode : P().productionFeatures) = v != 0;
    });
}

GC_ERROR GC_CALLTYPE TLIZK_IFSetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd,
                                           INFO_DATATYPE* piType, const void* pBuffer, size_t* piSize) {
    return Call(Fn::TLIZK_IFSetDeviceInfo, Arg(hIface), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext& ctx) {
        RequirePointer(piSize, "piSize");
        RequirePointer(sDeviceID, "sDeviceID");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto iface = P().Get<InterfaceModule>(hIface, Module::Type::Interface);
        auto camera = iface->Listed(sDeviceID);
        if (!camera)
            Fail(GC_ERR_INVALID_ID, std::string("no device ") + sDeviceID + " in the list");
        CameraParams p = camera->params();
        uint64_t v = 0;
        switch (iInfoCmd) {
        case DEVICE_INFO_PRIMARY_APP_SWITCHOVER_ENABLE:
            v = ReadSetValue(pBuffer, *piSize, 1, piType, INFO_DATATYPE_BOOL8);
            p.switchoverEnable = v != 0;
            break;
        case DEVICE_INFO_PRIMARY_APP_SWITCHOVER_KEY:
            v = ReadSetValue(pBuffer, *piSize, 4, piType, INFO_DATATYPE_UINT32);
            p.switchoverKey = uint32_t(v);
            break;
        case DEVICE_INFO_DO_FIRMWARE_UPDATE_DRUMLIN:
            v = ReadSetValue(pBuffer, *piSize, 1, piType, INFO_DATATYPE_BOOL8);
            if (v)
                ++p.firmwareUpdates;
            break;
        default:
            Fail(GC_ERR_NOT_IMPLEMENTED, "DEVICE_INFO_CMD " + std::to_string(iInfoCmd) + " cannot be set");
        }
        ctx.detail = Detail(uint32_t(iInfoCmd), v);
        camera->SetParams(p);
    });
}

GC_ERROR GC_CALLTYPE TLIZK_DevSetParam(DEV_HANDLE hDevice, uint32_t iParamID, const void* pBuffer,
                                       size_t iSize) {
    return Call(Fn::TLIZK_DevSetParam, Arg(hDevice), iParamID, iSize, [&](CallContext& ctx) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto device = P().Get<DeviceModule>(hDevice, Module::Type::Device);
        device->CheckUsable();
        VirtualCamera& camera = *device->camera();
        CameraParams p = camera.params();
        const bool gev = camera.identity().IsGigE();
        auto network = [&] {
            if (!gev)
                Fail(GC_ERR_NOT_AVAILABLE, "a network item of a device that is not GigE Vision");
        };
        uint64_t v = 0;
        switch (iParamID) {
        case DEVICE_INFO_GVCP_MESSAGE_TIMEOUT:
            network();
            v = ReadSetValue(pBuffer, iSize, 4, nullptr, INFO_DATATYPE_UINT32);
            p.gvcpTimeoutMs = uint32_t(v);
            break;
        case DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE:
            network();
            v = ReadSetValue(pBuffer, iSize, 1, nullptr, INFO_DATATYPE_BOOL8);
            p.autoNegotiate = v != 0;
            break;
        case DEVICE_INFO_AUTONEG_OPTIMAL_SCPS_VALUE_MODE:
            network();
            v = ReadSetValue(pBuffer, iSize, 4, nullptr, INFO_DATATYPE_UINT32);
            if (v > 1)
                Fail(GC_ERR_INVALID_PARAMETER, "negotiation mode " + std::to_string(v) + " is not 0 or 1");
            p.autoNegotiateMode = uint32_t(v);
            break;
        case DEVICE_INFO_DO_UPDATE_BOOT_PROGRAMMER:
            v = ReadSetValue(pBuffer, iSize, 1, nullptr, INFO_DATATYPE_BOOL8);
            if (v) {
                ++p.bootProgrammerUpdates;
                p.bootProgrammerOutdated = false;
            }
            break;
        case DEVICE_INFO_DO_WRITE_BOOT_LOADER_AND_BOOT_PROGRAMMER:
            v = ReadSetValue(pBuffer, iSize, 1, nullptr, INFO_DATATYPE_BOOL8);
            if (v)
                ++p.bootLoaderWrites;
            break;
        default:
            Fail(GC_ERR_NOT_IMPLEMENTED, "parameter " + std::to_string(iParamID) + " cannot be set");
        }
        ctx.detail = Detail(iParamID, v);
        camera.SetParams(p);
    });
}

GC_ERROR GC_CALLTYPE TLIZK_DSQueueBufferEx(DS_HANDLE hDataStream, BUFFER_HANDLE hBuffer,
                                           uint32_t iTimeout_ms) {
    return Call(Fn::TLIZK_DSQueueBufferEx, Arg(hDataStream), Arg(hBuffer), iTimeout_ms, [&](CallContext&) {
        std::shared_ptr<VirtualCamera> engine;
        {
            const auto lock = BriefLock(P().mutex());
            auto stream = P().Get<DataStreamModule>(hDataStream, Module::Type::DataStream);
            engine = stream->Queue(*stream->BufferOf(hBuffer), iTimeout_ms);
        }
        DataStreamModule::WakeEngine(engine);
    });
}

GC_ERROR GC_CALLTYPE TLIZK_DSSetStreamParam(DS_HANDLE hDataStream, uint32_t iInfoCmd, INFO_DATATYPE* piType,
                                            const void* pBuffer, size_t iSize) {
    return Call(Fn::TLIZK_DSSetStreamParam, Arg(hDataStream), iInfoCmd, iSize, [&](CallContext& ctx) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto stream = P().Get<DataStreamModule>(hDataStream, Module::Type::DataStream);
        stream->SetParam(iInfoCmd, piType, pBuffer, iSize);
        ctx.detail = Detail(iInfoCmd, 1);
    });
}

} // extern "C"
#pragma GCC visibility pop
