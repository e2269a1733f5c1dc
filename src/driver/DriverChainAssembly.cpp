// How a driver object builds its processing chain: the two lists of the
// processing steps' settings, the built-in steps at their keys, further
// steps behind given keys, the chain indexes, and the walks over the chain.
#include "discovery/DeviceBase.h"
#include "driver/DeviceFuncObj.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/FuncObj.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/ImageProcessingSteps.h"

#include <memory>

namespace zk {
namespace {

const char kHostProcessingText[] = "Image processing functions executed on the host unless stated otherwise";

} // namespace

void CDriver::SetupImageProcessing(CDeviceFuncObj* device, int32_t bayerOption) {
    // The device is ours from here on, whatever fails below.
    std::unique_ptr<CDeviceFuncObj> owned(device);
    if (!owned)
        throw EInternalError("No device function object was given to the processing chain");
    if (!funcObjects_.empty())
        throw EInternalError("The processing chain of this driver instance has been built already");
    AddFuncObj(cpDevice, owned.release());
    CreateImageProcessingLists();
    LinkBuiltInSteps(bayerOption);
    for (const CustomFuncObjRecord& record : GetCustomFuncObjects())
        InsertCustomFuncObject(record);
    NumberFuncObjects();
}

void CDriver::CreateImageProcessingLists() {
    // Inside the setting template, so that every setting derived from it
    // (the base setting first) has both lists at the same positions.
    CreateList(settingTemplate_, imageProcessing_, "ImageProcessing", 0, 3, kSettingImageProcessing);
    SetComponentDocString(
        imageProcessing_,
        "This list contains various image processing related features. Most of them will "
        "introduce additional CPU load. The order of the features in this list represents the "
        "order of the processing pipeline, thus e.g. mirror operations will be applied AFTER "
        "the flat field correction");
    SetComponentAttribute25(imageProcessing_, kHostProcessingText);

    CreateList(settingTemplate_, imageDestination_, "ImageDestination", 0, 3, kSettingImageDestination);
    SetComponentDocString(imageDestination_,
                          "This list contains features to modify the size and format of the "
                          "captured image before it is passed to an application");
    SetComponentAttribute25(imageDestination_, kHostProcessingText);
}

void CDriver::LinkBuiltInSteps(int32_t bayerOption) {
    const bool withDecoupler = device_->IsUserControlledImageProcessingEnabled();
    CFuncObj* bufferStep = nullptr;
    // Each step is entered in the map as soon as it exists, so that one
    // that fails later leaves nothing that the clean-up does not delete.
    auto make = [&](int32_t key) {
        CFuncObj* step = CreateChainStep(key, bayerOption, bufferStep);
        if (step && !AddFuncObj(key, step)) {
            delete step;
            throw EInternalError("The processing chain got two steps for one position");
        }
        if (key == cpBuffer)
            bufferStep = step;
    };
    for (const int32_t key : BaseChainKeys())
        if (key != cpDevice)
            make(key);
    for (const CustomFuncObjRecord& insertion : BuiltInInsertions())
        if (insertion.key != cpDecoupler || withDecoupler)
            make(insertion.key);

    // The steps there are, in the order of the full chain: a missing step
    // changes nothing about the order of the others.
    CFuncObj* previous = deviceFuncObj_;
    for (const int32_t key : BuiltInChainOrder(withDecoupler)) {
        const auto it = funcObjects_.find(key);
        if (key == cpDevice || it == funcObjects_.end())
            continue;
        previous->SetNext(it->second);
        it->second->SetPrev(previous);
        previous = it->second;
    }
    previous->SetNext(nullptr);
    SetLastFuncObj(previous);
}

CFuncObj* CDriver::CreateChainStep(int32_t key, int32_t bayerOption, CFuncObj* bufferStep) {
    return CreateImageProcessingStep(key, this, bayerOption, bufferStep);
}

bool CDriver::InsertCustomFuncObject(const CustomFuncObjRecord& record) {
    static const char* const kFunction = "zk::CDriver::InsertCustomFuncObject";
    CFuncObj* object = record.object;
    if (!object) {
        logWriter_->writeError("%s: Invalid custom filter pointer detected!\n", kFunction);
        return false;
    }
    for (const auto& [key, element] : funcObjects_) {
        if (element == object) {
            // Owned already: linking it twice would make the chain a cycle.
            logWriter_->writeError("%s: The custom filter %p is part of the chain already(position %d)!\n",
                                   kFunction, static_cast<void*>(object), key);
            return false;
        }
    }
    // A refused object is deleted: the caller handed it over.
    std::unique_ptr<CFuncObj> owned(object);
    const auto after = funcObjects_.find(record.afterKey);
    if (after == funcObjects_.end()) {
        logWriter_->writeError("%s: Invalid insertion position(%d) for custom filter detected!\n", kFunction,
                               record.afterKey);
        return false;
    }
    if (funcObjects_.count(record.key) != 0) {
        // Replacing the entry would leave the old element linked but owned
        // by nobody.
        logWriter_->writeError("%s: Position key(%d) for custom filter is already in use!\n", kFunction,
                               record.key);
        return false;
    }
    CFuncObj* previous = after->second;
    CFuncObj* next = previous->GetNext();
    object->SetNext(next);
    if (next)
        next->SetPrev(object);
    previous->SetNext(object);
    object->SetPrev(previous);
    funcObjects_.emplace(record.key, owned.release());

    if (deviceFuncObj_ && deviceFuncObj_->GetPrev()) {
        logWriter_->writeError(
            "%s: Internal error: A device function object should NEVER have a predecessor!\n", kFunction);
        return true;
    }
    if (IsChainConsistent()) {
        CFuncObj* last = deviceFuncObj_;
        while (last && last->GetNext())
            last = last->GetNext();
        SetLastFuncObj(last);
        NumberFuncObjects();
    } else {
        DumpFuncObjects(kFunction);
    }
    return true;
}

bool CDriver::IsChainConsistent() const {
    // Every element of the map is reached exactly once from the device and
    // names the element before it.
    size_t count = 0;
    const CFuncObj* previous = nullptr;
    for (const CFuncObj* element = deviceFuncObj_; element; element = element->GetNext()) {
        if (element->GetPrev() != previous || ++count > funcObjects_.size())
            return false;
        previous = element;
    }
    return count == funcObjects_.size();
}

void CDriver::DumpFuncObjects(const char* function) const {
    logWriter_->writeError("%s: List of function objects has been corrupted! Dump:\n", function);
    for (const auto& [key, element] : funcObjects_)
        logWriter_->writeError("%s: %d: %p %s %p\n", function, key, static_cast<void*>(element->GetPrev()),
                               element->GetName().c_str(), static_cast<void*>(element->GetNext()));
}

void CDriver::NumberFuncObjects() {
    uint16_t index = 0;
    size_t visited = 0;
    for (CFuncObj* element = deviceFuncObj_ ? deviceFuncObj_->GetNext() : nullptr;
         element && visited < funcObjects_.size(); element = element->GetNext(), ++visited)
        element->SetChainIndex(index++);
}

void CDriver::ForEachFuncObj() {
    for (auto& [key, element] : funcObjects_) {
        try {
            element->OnSettingsLoaded();
        } catch (const Ezk& e) {
            logWriter_->writeError("%s: ERROR!!! %s(%d)\n", "zk::CDriver::ForEachFuncObj",
                                   e.getMessage().c_str(), e.getErrorCode());
        }
    }
}

} // namespace zk
