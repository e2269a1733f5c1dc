// The request array and the system settings of a driver object: requests
// made and removed to follow "RequestCount", the layout request, the
// worker's priority, and the chain's close and acquisition commands.
#include "discovery/DeviceBase.h"
#include "driver/DeviceFuncObj.h"
#include "driver/DriverMethodEntries.h"
#include "driver/DriverRequestEngine.h"
#include "driver/EDriver.h"
#include "driver/FuncObj.h"
#include "driver/TreeUtilities.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <algorithm>
#include <string>

namespace zk {
namespace {

constexpr int32_t kRequestInUse = -2137;
constexpr int32_t kInternal = -2124;
constexpr uint16_t kSystemWorkerPriority = 0;
constexpr uint16_t kSystemRequestCount = 1;
constexpr uint16_t kSystemImageProcessingControl = 3;

uint32_t At(uint32_t first, uint16_t position) {
    return (first & 0xFFFF0000u) | position;
}

std::string DumpRequests(const char* function, const char* title, const std::vector<CProcHead*>& requests) {
    std::string text = FormatString("%s%s", function, title);
    for (const CProcHead* request : requests)
        text += FormatString("%p, ", static_cast<const void*>(request));
    return text + "\n";
}

} // namespace

// ---- request array ---------------------------------------------------------------------

int32_t CDriver::UpdateRequestArray() {
    std::lock_guard<CCriticalSection> lock(engine_->freeListLock);
    const int32_t wanted =
        std::clamp(ReadIntProperty(At(GetFirstChild(system_), kSystemRequestCount)), 1, 32767);
    if (!GetLayoutRequest())
        CreateLayoutRequest();
    const int32_t current = static_cast<int32_t>(engine_->requests.size());
    if (wanted == current)
        return 0;
    if (wanted > current) {
        GrowRequestArray(wanted);
        return 0;
    }
    return ShrinkRequestArray(wanted);
}

void CDriver::CreateLayoutRequest() {
    uint32_t list = kInvalidHandle;
    CopyListIntoParent(info_, list, requestTemplate_, "CurrentRequestLayout", 0xFFFF);
    std::unique_ptr<CProcHead> request;
    try {
        SetComponentAttribute25(list, "This list will be updated whenever a request with an associated image "
                                      "request control object with 'Mode' set to 'ircmUpdateBufferLayout' is "
                                      "send to the driver");
        request.reset(CreateProcHead(list));
    } catch (...) {
        RemoveComponentIfExists(list);
        throw;
    }
    request->SetRequestNumber(-1);
    std::lock_guard<CCriticalSection> lock(engine_->layoutLock);
    engine_->layoutRequest = std::move(request);
    engine_->layoutRequestList = list;
}

void CDriver::GrowRequestArray(int32_t wanted) {
    // Unlocking and taking requests then never allocate.
    engine_->freeList.reserve(static_cast<size_t>(wanted));
    try {
        for (int32_t n = static_cast<int32_t>(engine_->requests.size()); n < wanted; ++n) {
            uint32_t list = kInvalidHandle;
            CopyListIntoParent(requests_, list, requestTemplate_, "Entry " + std::to_string(n),
                               static_cast<uint16_t>(n));
            std::unique_ptr<CProcHead> request;
            try {
                request.reset(CreateProcHead(list));
            } catch (...) {
                RemoveComponentIfExists(list);
                throw;
            }
            engine_->freeList.push_back(request.get());
            engine_->requests.push_back(std::move(request));
            engine_->requestLists.push_back(list);
        }
    } catch (...) {
        // The chain's per-request data follows the requests that exist.
        OnRequestCountChanged(static_cast<uint32_t>(engine_->requests.size()));
        throw;
    }
    OnRequestCountChanged(static_cast<uint32_t>(engine_->requests.size()));
}

int32_t CDriver::ShrinkRequestArray(int32_t wanted) {
    static const char* const kFunction = "zk::CDriver::UpdateRequestArray";
    std::vector<std::unique_ptr<CProcHead>>& requests = engine_->requests;
    std::vector<CProcHead*>& freeList = engine_->freeList;
    const int32_t current = static_cast<int32_t>(requests.size());
    const uint32_t countProperty = At(GetFirstChild(system_), kSystemRequestCount);
    const int32_t inUse = current - static_cast<int32_t>(freeList.size());
    if (inUse > 0) {
        logWriter_->writeError("%s: Request count cannot be reduced as %d requests are currently in use.\n",
                               kFunction, inUse);
        // "RequestCount" tells the number of requests there are.
        WriteIntProperty(countProperty, current);
        const std::string text =
            FormatString("Request count cannot be reduced as %d requests are currently in use", inUse);
        zkPropLib::SetLastError(kRequestInUse, text.c_str());
        return kRequestInUse;
    }
    for (int32_t n = wanted; n < current; ++n) {
        if (std::find(freeList.begin(), freeList.end(), requests[n].get()) != freeList.end())
            continue;
        // Deleting it would leave a dangling pointer wherever it is.
        std::vector<CProcHead*> all;
        for (const auto& request : requests)
            all.push_back(request.get());
        logWriter_->writeError("%s: A ProcHead that is deletable MUST be in the list of free ProcHeads!\n",
                               kFunction);
        logWriter_->writeError("%s", DumpRequests(kFunction, ": ProcHead dump: ", all).c_str());
        logWriter_->writeError("%s", DumpRequests(kFunction, ": FREE ProcHead dump: ", freeList).c_str());
        WriteIntProperty(countProperty, current);
        zkPropLib::SetLastError(kInternal,
                                "The request count cannot be reduced: the free list is inconsistent");
        return kInternal;
    }
    for (int32_t n = current - 1; n >= wanted; --n) {
        freeList.erase(std::find(freeList.begin(), freeList.end(), requests[n].get()));
        requests[n].reset();
        RemoveComponentIfExists(engine_->requestLists[n]);
        requests.pop_back();
        engine_->requestLists.pop_back();
    }
    OnRequestCountChanged(static_cast<uint32_t>(wanted));
    return 0;
}

void CDriver::OnRequestCountChanged(uint32_t count) {
    const std::string serial = ReadStringValue(device_->GetEntry(DeviceBase::kSerial));
    const std::string product = ReadStringValue(device_->GetEntry(DeviceBase::kProduct));
    logWriter_->writeInformation("Current 'RequestCount' for device %s(%s): %u.\n", serial.c_str(),
                                 product.c_str(), count);
    for (auto& [key, element] : funcObjects_)
        PointerVectorResize(*element, count);
}

// ---- system settings -------------------------------------------------------------------

int32_t CDriver::UpdateSystemSettings(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    return UpdateSystemSettings();
}

int32_t CDriver::UpdateSystemSettings() {
    int32_t status = 0;
    // A step that fails does not keep the others from being applied.
    auto step = [this, &status](auto&& apply) {
        try {
            const int32_t result = apply();
            if (status == 0)
                status = result;
        } catch (const Ezk& e) {
            const std::string text = FormatString("Failed to update system settings(%s/%d)",
                                                  e.getMessage().c_str(), e.getErrorCode());
            logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::UpdateSystemSettings", __LINE__,
                                   text.c_str());
            zkPropLib::SetLastError(e.getErrorCode(), text.c_str());
            if (status == 0)
                status = e.getErrorCode();
        }
    };
    step([this] { return UpdateRequestArray(); });
    step([this] {
        ApplyWorkerPriority();
        return 0;
    });
    step([this] {
        ReadImageProcessingSettings();
        return 0;
    });
    step([this] {
        UpdateDeviceSystemSettings();
        return 0;
    });
    return status;
}

void CDriver::ApplyWorkerPriority() {
    const int32_t value = ReadIntProperty(At(GetFirstChild(system_), kSystemWorkerPriority));
    engine_->worker.setPriority(value >= 3 && value <= 6 ? value : 6);
}

void CDriver::ReadImageProcessingSettings() {
    const uint32_t control = GetListEntryHandle(GetFirstChild(system_), kSystemImageProcessingControl);
    if (control == kInvalidHandle)
        return;
    const uint32_t first = GetFirstChild(control);
    engine_->imageProcessingOptimization.store(ReadIntProperty(At(first, 0)));
    if (device_->IsUserControlledImageProcessingEnabled())
        engine_->imageProcessingMode.store(ReadIntProperty(At(first, 1)));
}

int32_t CDriver::GetImageProcessingOptimization() const {
    return engine_->imageProcessingOptimization.load();
}

int32_t CDriver::GetImageProcessingMode() const {
    return engine_->imageProcessingMode.load();
}

// ---- chain and acquisition commands ------------------------------------------------------

void CDriver::CloseFuncObjects(const char* function) {
    for (auto& [key, element] : funcObjects_) {
        try {
            element->Close();
        } catch (const Ezk& e) {
            logWriter_->writeError("%s: ERROR!!! %s(%d)\n", function, e.getMessage().c_str(),
                                   e.getErrorCode());
        }
    }
}

void CDriver::CreateAcquisitionMethods() {
    RegisterMethod(methods_, "AcquisitionStart@i", &AcquisitionStartStub, 0xFFFF);
    RegisterMethod(methods_, "AcquisitionStop@i", &AcquisitionStopStub, 0xFFFF);
}

int32_t CDriver::AcquisitionStart(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                  zkPropValue*) {
    if (!deviceFuncObj_)
        return CDeviceFuncObj::kNotAvailable;
    try {
        return deviceFuncObj_->AcquisitionStartHandler(call, params, count);
    } catch (const Ezk& e) {
        const std::string text = FormatString("Failed to start the acquisition engine. Message: %s(%d)",
                                              e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::AcquisitionStart", __LINE__, text.c_str());
        zkPropLib::SetLastError(e.getErrorCode(), text.c_str());
        return e.getErrorCode();
    }
}

int32_t CDriver::AcquisitionStop(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                 zkPropValue*) {
    if (!deviceFuncObj_)
        return CDeviceFuncObj::kNotAvailable;
    try {
        return deviceFuncObj_->AcquisitionStopHandler(call, params, count);
    } catch (const Ezk& e) {
        const std::string text = FormatString("Failed to stop the acquisition engine. Message: %s(%d)",
                                              e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::AcquisitionStop", __LINE__, text.c_str());
        zkPropLib::SetLastError(e.getErrorCode(), text.c_str());
        return e.getErrorCode();
    }
}

} // namespace zk
