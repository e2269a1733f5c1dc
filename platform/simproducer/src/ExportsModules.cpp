// System, interface and device functions.
#include "Call.h"
#include "Info.h"
#include "Producer.h"
#include "Variant.h"

using namespace GenTL;
using namespace zksim;

namespace {

Producer& P() {
    return Producer::Instance();
}

std::shared_ptr<SystemModule> SystemOf(TL_HANDLE hTL) {
    return P().Get<SystemModule>(hTL, Module::Type::System);
}
std::shared_ptr<InterfaceModule> InterfaceOf(IF_HANDLE h) {
    return P().Get<InterfaceModule>(h, Module::Type::Interface);
}
std::shared_ptr<DeviceModule> DeviceOf(DEV_HANDLE h) {
    return P().Get<DeviceModule>(h, Module::Type::Device);
}

std::string IdText(const char* id, const char* what) {
    RequirePointer(id, what);
    return id;
}

} // namespace

// The GenTL functions are the library's interface; everything else stays hidden.
#pragma GCC visibility push(default)
extern "C" {

GC_ERROR GC_CALLTYPE TLOpen(TL_HANDLE* phTL) {
    return Call(Fn::TLOpen, Arg(phTL), 0, 0, [&](CallContext&) {
        RequirePointer(phTL, "phTL");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        if (P().system)
            Fail(GC_ERR_RESOURCE_IN_USE, "the system module is open already");
        auto system = std::make_shared<SystemModule>();
        system->UpdateInterfaceList();
        *phTL = P().Register(system);
        P().system = system;
    });
}

GC_ERROR GC_CALLTYPE TLClose(TL_HANDLE hTL) {
    return Call(Fn::TLClose, Arg(hTL), 0, 0, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        SystemOf(hTL);
        P().CloseSystem();
    });
}

GC_ERROR GC_CALLTYPE TLGetInfo(TL_HANDLE hTL, TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                               size_t* piSize) {
    return Call(Fn::TLGetInfo, Arg(hTL), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        SystemOf(hTL);
        SystemModule::StaticInfo(iInfoCmd).Answer(piType, pBuffer, piSize);
    });
}

GC_ERROR GC_CALLTYPE TLGetNumInterfaces(TL_HANDLE hTL, uint32_t* piNumIfaces) {
    return Call(Fn::TLGetNumInterfaces, Arg(hTL), Arg(piNumIfaces), 0, [&](CallContext&) {
        RequirePointer(piNumIfaces, "piNumIfaces");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        *piNumIfaces = static_cast<uint32_t>(SystemOf(hTL)->listed().size());
    });
}

GC_ERROR GC_CALLTYPE TLGetInterfaceID(TL_HANDLE hTL, uint32_t iIndex, char* sID, size_t* piSize) {
    return Call(Fn::TLGetInterfaceID, Arg(hTL), iIndex, Arg(sID), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        const auto& listed = SystemOf(hTL)->listed();
        if (iIndex >= listed.size())
            Fail(GC_ERR_INVALID_INDEX,
                 "interface index " + std::to_string(iIndex) + " of " + std::to_string(listed.size()));
        InfoValue::String(listed[iIndex]->id).Answer(nullptr, sID, piSize);
    });
}

GC_ERROR GC_CALLTYPE TLGetInterfaceInfo(TL_HANDLE hTL, const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd,
                                        INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Call(Fn::TLGetInterfaceInfo, Arg(hTL), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto system = SystemOf(hTL);
        auto hw = system->Listed(IdText(sIfaceID, "sIfaceID"));
        if (!hw)
            Fail(GC_ERR_INVALID_ID, std::string("no interface ") + sIfaceID + " in the list");
        InterfaceInfo(*hw, iInfoCmd).Answer(piType, pBuffer, piSize);
    });
}

GC_ERROR GC_CALLTYPE TLOpenInterface(TL_HANDLE hTL, const char* sIfaceID, IF_HANDLE* phIface) {
    return Call(Fn::TLOpenInterface, Arg(hTL), Arg(sIfaceID), Arg(phIface), [&](CallContext&) {
        RequirePointer(phIface, "phIface");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto system = SystemOf(hTL);
        const std::string id = IdText(sIfaceID, "sIfaceID");
        auto hw = system->Listed(id);
        if (!hw)
            Fail(GC_ERR_INVALID_ID, "no interface " + id + " in the list");
        if (system->open.count(id))
            Fail(GC_ERR_RESOURCE_IN_USE, "interface " + id + " is open already");
        auto iface = std::make_shared<InterfaceModule>(hw, system);
        iface->UpdateDeviceList();
        *phIface = P().Register(iface);
        system->open[id] = iface;
    });
}

GC_ERROR GC_CALLTYPE TLUpdateInterfaceList(TL_HANDLE hTL, bool8_t* pbChanged, uint64_t iTimeout) {
    return Call(Fn::TLUpdateInterfaceList, Arg(hTL), Arg(pbChanged), iTimeout, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        const bool changed = SystemOf(hTL)->UpdateInterfaceList();
        if (pbChanged)
            *pbChanged = changed;
    });
}

GC_ERROR GC_CALLTYPE IFClose(IF_HANDLE hIface) {
    return Call(Fn::IFClose, Arg(hIface), 0, 0, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        P().CloseInterface(*InterfaceOf(hIface));
    });
}

GC_ERROR GC_CALLTYPE IFGetInfo(IF_HANDLE hIface, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                               void* pBuffer, size_t* piSize) {
    return Call(Fn::IFGetInfo, Arg(hIface), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        InterfaceInfo(*InterfaceOf(hIface)->hardware(), iInfoCmd).Answer(piType, pBuffer, piSize);
    });
}

GC_ERROR GC_CALLTYPE IFGetNumDevices(IF_HANDLE hIface, uint32_t* piNumDevices) {
    return Call(Fn::IFGetNumDevices, Arg(hIface), Arg(piNumDevices), 0, [&](CallContext&) {
        RequirePointer(piNumDevices, "piNumDevices");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        *piNumDevices = static_cast<uint32_t>(InterfaceOf(hIface)->listed().size());
    });
}

GC_ERROR GC_CALLTYPE IFGetDeviceID(IF_HANDLE hIface, uint32_t iIndex, char* sIDeviceID, size_t* piSize) {
    return Call(Fn::IFGetDeviceID, Arg(hIface), iIndex, Arg(sIDeviceID), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        const auto& listed = InterfaceOf(hIface)->listed();
        if (iIndex >= listed.size())
            Fail(GC_ERR_INVALID_INDEX,
                 "device index " + std::to_string(iIndex) + " of " + std::to_string(listed.size()));
        InfoValue::String(listed[iIndex]->identity().DeviceId()).Answer(nullptr, sIDeviceID, piSize);
    });
}

GC_ERROR GC_CALLTYPE IFUpdateDeviceList(IF_HANDLE hIface, bool8_t* pbChanged, uint64_t iTimeout) {
    return Call(Fn::IFUpdateDeviceList, Arg(hIface), Arg(pbChanged), iTimeout, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        const bool changed = InterfaceOf(hIface)->UpdateDeviceList();
        if (pbChanged)
            *pbChanged = changed;
    });
}

GC_ERROR GC_CALLTYPE IFGetDeviceInfo(IF_HANDLE hIface, const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd,
                                     INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    return Call(Fn::IFGetDeviceInfo, Arg(hIface), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto iface = InterfaceOf(hIface);
        const std::string id = IdText(sDeviceID, "sDeviceID");
        auto camera = iface->Listed(id);
        if (!camera)
            Fail(GC_ERR_INVALID_ID, "no device " + id + " in the list");
        DeviceInfo(*camera, *iface->hardware(), iInfoCmd, nullptr).Answer(piType, pBuffer, piSize);
    });
}

GC_ERROR GC_CALLTYPE IFOpenDevice(IF_HANDLE hIface, const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlag,
                                  DEV_HANDLE* phDevice) {
    return Call(Fn::IFOpenDevice, Arg(hIface), Arg(iOpenFlag), Arg(phDevice), [&](CallContext&) {
        RequirePointer(phDevice, "phDevice");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto iface = InterfaceOf(hIface);
        const std::string id = IdText(sDeviceID, "sDeviceID");
        auto camera = iface->Listed(id);
        if (!camera)
            Fail(GC_ERR_INVALID_ID, "no device " + id + " in the list");
        camera->Open(iOpenFlag);
        std::shared_ptr<DeviceModule> device;
        try {
            device = std::make_shared<DeviceModule>(camera, iface, iOpenFlag);
            device->remote = std::make_shared<RemoteDeviceModule>(camera, *device);
        } catch (...) {
            camera->Close(iOpenFlag);
            throw;
        }
        P().Register(device->remote);
        *phDevice = P().Register(device);
        iface->open[device->handle()] = device;
    });
}

GC_ERROR GC_CALLTYPE IFGetParentTL(IF_HANDLE hIface, TL_HANDLE* phSystem) {
    return Call(Fn::IFGetParentTL, Arg(hIface), Arg(phSystem), 0, [&](CallContext&) {
        RequirePointer(phSystem, "phSystem");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto system = InterfaceOf(hIface)->parent.lock();
        if (!system)
            Fail(GC_ERR_INVALID_HANDLE, "the interface's system module is closed");
        *phSystem = system->handle();
    });
}

GC_ERROR GC_CALLTYPE DevGetPort(DEV_HANDLE hDevice, PORT_HANDLE* phRemoteDevice) {
    return Call(Fn::DevGetPort, Arg(hDevice), Arg(phRemoteDevice), 0, [&](CallContext&) {
        RequirePointer(phRemoteDevice, "phRemoteDevice");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto device = DeviceOf(hDevice);
        device->CheckUsable();
        *phRemoteDevice = device->remote->handle();
    });
}

GC_ERROR GC_CALLTYPE DevGetNumDataStreams(DEV_HANDLE hDevice, uint32_t* piNumDataStreams) {
    return Call(Fn::DevGetNumDataStreams, Arg(hDevice), Arg(piNumDataStreams), 0, [&](CallContext&) {
        RequirePointer(piNumDataStreams, "piNumDataStreams");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto device = DeviceOf(hDevice);
        device->CheckUsable();
        *piNumDataStreams = device->StreamCount();
    });
}

GC_ERROR GC_CALLTYPE DevGetDataStreamID(DEV_HANDLE hDevice, uint32_t iIndex, char* sDataStreamID,
                                        size_t* piSize) {
    return Call(Fn::DevGetDataStreamID, Arg(hDevice), iIndex, Arg(sDataStreamID), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto device = DeviceOf(hDevice);
        device->CheckUsable();
        if (iIndex >= device->StreamCount())
            Fail(GC_ERR_INVALID_INDEX,
                 "stream index " + std::to_string(iIndex) + " of " + std::to_string(device->StreamCount()));
        InfoValue::String(device->StreamId(iIndex)).Answer(nullptr, sDataStreamID, piSize);
    });
}

GC_ERROR GC_CALLTYPE DevOpenDataStream(DEV_HANDLE hDevice, const char* sDataStreamID,
                                       DS_HANDLE* phDataStream) {
    return Call(Fn::DevOpenDataStream, Arg(hDevice), Arg(sDataStreamID), Arg(phDataStream),
                [&](CallContext&) {
                    RequirePointer(phDataStream, "phDataStream");
                    std::lock_guard<std::recursive_mutex> lock(P().mutex());
                    auto device = DeviceOf(hDevice);
                    device->CheckUsable();
                    const std::string id = IdText(sDataStreamID, "sDataStreamID");
                    uint32_t index = 0;
                    while (index < device->StreamCount() && device->StreamId(index) != id)
                        ++index;
                    if (index == device->StreamCount())
                        Fail(GC_ERR_INVALID_ID, "no data stream " + id);
                    if (device->streams.count(id))
                        Fail(GC_ERR_RESOURCE_IN_USE, "data stream " + id + " is open already");
                    auto stream = std::make_shared<DataStreamModule>(id, index, device);
                    *phDataStream = P().Register(stream);
                    device->streams[id] = stream;
                });
}

GC_ERROR GC_CALLTYPE DevGetInfo(DEV_HANDLE hDevice, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                void* pBuffer, size_t* piSize) {
    return Call(Fn::DevGetInfo, Arg(hDevice), Arg(iInfoCmd), Arg(pBuffer), [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto device = DeviceOf(hDevice);
        if (!(device->lost && device->camera()->params().keepLostHandles))
            device->CheckUsable();
        auto iface = device->parent.lock();
        if (!iface)
            Fail(GC_ERR_INVALID_HANDLE, "the device's interface is closed");
        if (iInfoCmd == DEVICE_INFO_ACCESS_STATUS) {
            InfoValue::Int32(device->camera()->AccessStatusForDevice()).Answer(piType, pBuffer, piSize);
            return;
        }
        DeviceInfo(*device->camera(), *iface->hardware(), iInfoCmd, device.get())
            .Answer(piType, pBuffer, piSize);
    });
}

GC_ERROR GC_CALLTYPE DevClose(DEV_HANDLE hDevice) {
    return Call(Fn::DevClose, Arg(hDevice), 0, 0, [&](CallContext&) {
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        P().CloseDevice(*DeviceOf(hDevice));
    });
}

GC_ERROR GC_CALLTYPE DevGetParentIF(DEV_HANDLE hDevice, IF_HANDLE* phIface) {
    return Call(Fn::DevGetParentIF, Arg(hDevice), Arg(phIface), 0, [&](CallContext&) {
        RequirePointer(phIface, "phIface");
        std::lock_guard<std::recursive_mutex> lock(P().mutex());
        auto iface = DeviceOf(hDevice)->parent.lock();
        if (!iface)
            Fail(GC_ERR_INVALID_HANDLE, "the device's interface is closed");
        *phIface = iface->handle();
    });
}

} // extern "C"
#pragma GCC visibility pop
