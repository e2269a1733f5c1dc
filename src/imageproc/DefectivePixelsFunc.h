// The defective-pixel step ("DefectivePixelsFilter"): one list of sensor
// coordinates, shared by the filters of all requests and settings, found by
// a one-image calibration (hot, cold, leaky pixels) and replaced from the
// neighbours in later images. The list moves between the filter, the
// setting's "DefectivePixelOffsetX/Y", the stored driver data (entry 0) and
// the device.
//
// Mode moves by itself: a calibration value becomes "Replace 3x3 median"
// when its request is prepared; "Reset Calibration Data" becomes "Off" in
// the handler; "Off" may become "Replace 3x3 median" on a settings load that
// brought pixels from the device the device does not correct itself.
//
// Thread safety: the vectors and the maximum count are guarded by the list
// lock (recursive). Prepare runs on the application threads, Execute on the
// chain's thread, the handler and the device methods on the caller's thread.
// The list is published from a copy taken under the lock, and no store call
// is made while the lock is held, except reads of the request's setting.
#pragma once

#include "filters/FltDefectivePixel.h"
#include "foundation/CCriticalSection.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

// Appends to (xs, ys) every pair of (addX, addY) that is not listed yet, in
// the order given; pairs with a negative coordinate are left out. Linear in
// both lengths. Returns the number of pairs appended.
size_t MergePixelList(std::vector<int32_t>& xs, std::vector<int32_t>& ys, const std::vector<int32_t>& addX,
                      const std::vector<int32_t>& addY);

class CDefectivePixelsFunc : public CImageProcFunc {
public:
    static constexpr uint16_t kPosition = 2;
    enum : uint16_t {
        kMode = 0,
        kLeakyLimit = 1,
        kColdDeviation = 2,
        kMaxDetectionCount = 3,
        kFound = 4,
        kOffsetX = 5,
        kOffsetY = 6,
        kReadFromDevice = 7,
        kWriteToDevice = 8
    };
    static constexpr uint32_t kDefaultMaximum = 1024;
    static constexpr int32_t kUnequalDeviceLists = -2122;
    static constexpr int32_t kMissingArgument = -2021;

    class CData : public CFuncObjData {
    public:
        explicit CData(CDefectivePixelsFunc& step);
        ~CData() override;
        CFltDefectivePixel* filter;
        // The acceptable formats before this step's Prepare narrowed them
        // (kept so the list reuses its memory from request to request).
        std::vector<int32_t> previousFormats;
        // The switches its Prepare read, while the setting is unchanged.
        KeptSettings kept;
    };

    explicit CDefectivePixelsFunc(CDriver* driver);
    ~CDefectivePixelsFunc() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;
    // Update: the stored block, the setting's lists and the device's list
    // merged into the step's list.
    void OnSettingsLoaded() override;

    int32_t PropertyChanged(uint32_t component);
    // The device methods; `method` is the handle of the method called, in
    // the step's list of some setting.
    int32_t ReadFromDevice(uint32_t method);
    int32_t WriteToDevice(uint32_t method);

    // For tests: a copy of the list and the maximum, read under the lock.
    void GetPixelList(std::vector<int32_t>& xs, std::vector<int32_t>& ys) const;
    uint32_t GetMaximumCount() const;

private:
    // Writes the list into the step's list `list` (any setting's).
    void Publish(uint32_t list);
    // Appends every pair not yet listed; pairs with a negative coordinate
    // are left out. The list lock is taken here.
    size_t Merge(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys);
    static uint32_t OwnerList(uint32_t component);

    mutable CCriticalSection lock_;
    std::vector<int32_t> xs_;
    std::vector<int32_t> ys_;
    uint32_t lastList_ = 0xFFFFFFFFu;
    uint32_t counterX_ = 0;
    uint32_t counterY_ = 0;
    uint32_t maximum_ = kDefaultMaximum;
};

} // namespace zk
