// The frame of every host image-processing step of the chain.
//
// A step publishes its settings in the setting template's "ImageProcessing"
// list (or "ImageDestination" for the steps that shape the delivered image),
// either as a list of its own at the step's fixed position or as properties
// directly in that list; every setting derived from the template (the base
// setting "Base" first) inherits them with the same positions, values and
// change handlers. A step reaches its properties in a request's setting by
// these positions.
//
// Construction follows one order: the function-object part, the handler
// method in the driver's "Callbacks" list (CreateHandlerMethod), the step's
// list (CreateStepList), its properties in index order (CreateStepProperty),
// then the handler attached to what it observes (AttachHandler). Store
// errors throw and reach the driver, whose opening fails.
//
// Per request, Prepare reads the step's settings and prepares the request's
// own filter (in the step's per-request data); Execute runs the filter
// through ExecuteFilter and then the next element's Execute.
//
// Thread safety: Prepare runs on the application thread that queues the
// request, Execute on the thread that runs the chain; the per-request data
// keeps requests apart, so the frame holds no lock of its own. Handlers run
// on the thread that writes the property.
#pragma once

#include "driver/EDriver.h"
#include "driver/FuncObj.h"
#include "driver/ProcHead.h"
#include "filters/FltSkippedBufferStatistics.h"
#include "propstore/zkPropHandling.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class CImageLayout2D;

struct KeptSettings;

class CImageProcFunc : public CFuncObj {
public:
    // The list of the setting template that holds a step's settings.
    enum TSettingList { slImageProcessing, slImageDestination };

    // One property of a step, created with these values in this order:
    // kind, count, flags and format; the translations in their order; the
    // limits (when `limited`); the default; documentation; visibility and
    // representation (when not -1).
    struct PropertyDefinition {
        uint16_t index = 0;
        const char* name = "";
        int32_t kind = ZKPROP_KIND_INT32;
        const char* documentation = "";
        double defaultValue = 0.0;
        std::string defaultText;
        std::vector<std::pair<std::string, int32_t>> translations;
        bool limited = false;
        double minimum = 0.0;
        double maximum = 0.0;
        int64_t count = 1;
        const char* format = "";
        uint32_t flags = 7;
        int32_t visibility = -1;
        int32_t representation = -1;
    };

    CImageProcFunc(CDriver* driver, const std::string& name, TSettingList where);
    ~CImageProcFunc() override;

    // Runs the filter on the request's current layout (its result starts as
    // Skipped) and records what it did (RecordFilterResult). The filter is
    // the request's own, so no lock is needed around it.
    template <class Filter>
    static void ExecuteFilter(CImageProcFunc* step, CProcHead* request, Filter& filter) {
        int32_t result = iprSkipped;
        CImageLayout2D* output =
            filter.Execute(step->GetDriver(), request, request->GetImageLayout(), result);
        step->RecordFilterResult(request, output, result);
    }
    // The output becomes the request's current layout; the result is stored
    // in the request's image-processing results under the step's chain
    // index, under the request's lock.
    void RecordFilterResult(CProcHead* request, CImageLayout2D* output, int32_t result) {
        request->SetImageLayout(output);
        request->SetImageProcessingResult(GetChainIndex(), result);
    }

    TSettingList GetSettingList() const { return where_; }
    // The step's own list in the setting template (invalid when its
    // properties stand directly in the setting list) and its position.
    uint32_t GetStepList() const { return stepList_; }
    uint16_t GetStepPosition() const { return stepPosition_; }
    uint32_t GetHandlerMethod() const { return handlerMethod_; }
    // Shared by the filters of all the step's settings (each filter is
    // given a pointer to it); it reports pending skips when the step goes.
    CFltSkippedBufferStatistics& GetSkippedBufferStatistics() { return skippedBufferStatistics_; }

    // The step's property at `index` in the setting of the request.
    uint32_t GetRequestProperty(CProcHead* request, uint16_t index) const;
    // The step's first property in the setting of the request, found once
    // for a Prepare that reads several: PropertyAt(base, index) is then
    // GetRequestProperty(request, index).
    uint32_t GetRequestPropertyBase(CProcHead* request) const;
    static uint32_t PropertyAt(uint32_t base, uint16_t index) { return (base & 0xFFFF0000u) | index; }
    // An integer of the request's setting as the driver's Prepare of the
    // request reads it: kept by the request while the setting is unchanged
    // (see CProcHead::FindKeptSettingValue); read from the store otherwise.
    static int32_t ReadSettingInt(CProcHead* request, uint32_t handle);
    // The step's integer at `index` of the request's setting, as `kept`
    // holds it while the setting is unchanged (read and kept otherwise): for
    // a step whose Prepare reads one switch.
    int32_t KeptSettingInt(CProcHead* request, KeptSettings& kept, uint16_t index) const;

protected:
    // The step's data for the request; a request the step made no data for
    // is an internal error.
    template <class Data>
    Data& RequestData(CProcHead* request) {
        auto* data = static_cast<Data*>(GetRequestData(request));
        if (!data)
            throw EInternalError(GetName() + " has no data for request " +
                                 std::to_string(request->GetRequestNumber()));
        return *data;
    }
    // "<Step>PropHandler@ii" and the like, in the driver's "Callbacks" list,
    // with this step as the instance of every call.
    uint32_t CreateHandlerMethod(const std::string& name, zkPropMethodFn entry);
    // The step's list at `position` of the setting list.
    uint32_t CreateStepList(const std::string& name, uint16_t position, const std::string& documentation);
    // In the step's list, or directly in the setting list without one.
    uint32_t CreateStepProperty(const PropertyDefinition& definition);
    // Makes the handler method the changed method of the component.
    void AttachHandler(uint32_t component);
    // The next element's Execute (0 at the tail).
    int32_t ExecuteNext(CProcHead* request) { return GetNext() ? GetNext()->Execute(request) : 0; }

private:
    uint32_t SettingList() const;

    TSettingList where_;
    uint32_t handlerMethod_ = 0xFFFFFFFFu;
    uint32_t stepList_ = 0xFFFFFFFFu;
    uint16_t stepPosition_ = 0xFFFF;
    CFltSkippedBufferStatistics skippedBufferStatistics_;
};

// The integers of a step's settings as its Prepare last read them for one
// request. They stay valid while the request's setting is the same one and
// unchanged: ApplySetting compares the setting's change counter, which any
// write below it moves, and counts a change (or another setting) in the
// request's setting generation. A Prepare with unchanged settings then asks
// the store nothing; one that never ran for the generation (an earlier step
// failed first) reads again the next time. Outside the driver's preparation
// (no ApplySetting) the request reports a change every time, so the values
// are read every time.
struct KeptSettings {
    static constexpr size_t kCount = 4;
    bool Valid(const CProcHead* request) const {
        return valid && !request->HasSettingChanged() && generation == request->GetSettingGeneration();
    }
    // The values were read for the request's setting as it is now.
    void Keep(const CProcHead* request) {
        generation = request->GetSettingGeneration();
        valid = true;
    }
    bool valid = false;
    uint32_t generation = 0;
    int32_t values[kCount] = {};
};

// The per-request data of a step that runs one filter of its own: the
// filter, built from `args`, counting its skipped buffers in the step's
// statistics.
template <class Flt>
class CStepFilterData : public CFuncObj::CFuncObjData {
public:
    template <class... Args>
    explicit CStepFilterData(CImageProcFunc& step, Args&&... args)
        : filter(std::forward<Args>(args)...) {
        filter.SetSkippedBufferStatistics(&step.GetSkippedBufferStatistics());
    }
    Flt filter;
    KeptSettings kept;
};

} // namespace zk
