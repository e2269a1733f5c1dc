// The dark-current ("DarkCurrentFilter") and flat-field ("FlatFieldFilter")
// steps: one correction image owned by the step, shared by the filters of
// all requests, calibrated from N consecutive requests prepared with Mode
// "Calibrate", stored as the step's "DeviceSpecificData" entry and reloaded
// from it (OnSettingsLoaded).
//
// Calibration, drawn once:
//
//   Prepare, Mode "Calibrate":  idle --start (op 5: reset, add)--> running
//                               running --op 2 (add)--> running
//                               running --last (op 4: add, finish)--> idle,
//                                         Mode written "Off"
//   N = 1: the start is also the last image (op 5, then finish).
//   Any other Mode while running: the run is abandoned; the next
//   "Calibrate" starts a new one with op 5, so runs never mix.
//
//   Execute counts the images its filter actually added to the sums of the
//   run that is in the correction image, and finishes with that count. While
//   the correction image holds sums it is never applied: a request that
//   wants a correction reloads the stored data first, or passes unchanged.
//
// Thread safety: Prepare runs on the application threads that queue
// requests, Execute on the thread that runs the chain, handlers and
// OnSettingsLoaded on the thread that writes a property or loads a setting.
// The calibration state and the correction image are guarded by lock_;
// Execute holds it while its filter reads or writes the image, so a reload
// never frees the image under a correction. No store call is made while
// lock_ is held by Prepare.
#pragma once

#include "driver/ImageLayout.h"
#include "filters/FltDarkCurrent.h"
#include "filters/FltFlatField.h"
#include "imageproc/ImageProcFunc.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace zk {

template <class Flt, class Sample, class Sum>
class CPixelCorrectionFunc : public CImageProcFunc {
public:
    // Positions in the step's list.
    enum : uint16_t {
        kMode = 0,
        kCorrectionMode = 1,
        kCorrectionAoiMode = 2,
        kCorrectionAoi = 3,
        kReverseX = 4,
        kReverseY = 5,
        kCalibrationImageCount = 6,
        kCalibrationAoiMode = 7,
        kCalibrationAoi = 8
    };
    enum : int32_t { kModeOff = 0, kModeOn = 1, kModeCalibrate = 2, kModeTransmit = 3 };
    static constexpr int32_t kUnsupportedFormat = -2108;

    // The filter of one request and what its Prepare decided.
    class CData : public CFuncObjData {
    public:
        CData(CImageLayout2D* correction, CCorrectionCopy* copy)
            : filter(correction) {
            filter.AttachCorrectionCopy(copy);
        }
        Flt filter;
        // The calibration run this request belongs to, and whether it is
        // the run's last image.
        uint32_t run = 0;
        bool finish = false;
        // The acceptable formats before this step's Prepare narrowed them
        // (kept so the list reuses its memory from request to request).
        std::vector<int32_t> previousFormats;
        // The switches its Prepare read, while the setting is unchanged.
        KeptSettings kept;
    };

    CPixelCorrectionFunc(CDriver* driver, const std::string& name, uint16_t dataEntry, uint16_t listPosition);
    ~CPixelCorrectionFunc() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;
    // Cleanup: the correction image's buffer goes.
    void Close() override;
    // Update: the stored correction data replace the correction image.
    void OnSettingsLoaded() override;

    virtual int32_t PropertyChanged(uint32_t component) = 0;

    uint16_t GetDataEntry() const { return dataEntry_; }
    uint16_t GetListPosition() const { return GetStepPosition(); }
    // For tests: the shared state, read under the lock.
    int32_t GetRemainingImages() const;
    bool IsHoldingSums() const;
    const CImageLayout2D& GetCorrectionImage() const { return correction_; }

protected:
    CImageLayout2D* CorrectionImage() { return &correction_; }
    CCorrectionCopy* NarrowCopy() { return &copy_; }
    // Copies step settings into the request's filter (flat field only);
    // `base` is the step's first property in the request's setting.
    virtual void CopyFilterParameters(uint32_t base, CData& data);
    static const char* PrepareFunctionName();
    static const char* UpdateFunctionName();
    // Shows or hides a component (flag 16).
    static void SetHidden(uint32_t component, bool hidden);
    // The list that holds a changed component.
    static uint32_t OwnerList(uint32_t component);
    // Abandons a running calibration (Mode left "Calibrate").
    void AbandonCalibration();

private:
    // Loads the stored block into the correction image; lock_ held.
    void ReloadLocked();

    CImageLayout2D correction_;
    // The filters' narrow copy of correction_; every write of correction_
    // made here calls copy_.Changed().
    CCorrectionCopy copy_;
    uint16_t dataEntry_;
    mutable std::mutex lock_;
    // Prepare side: images still to prepare (-1: idle), the count the
    // running calibration started with, its run number.
    int32_t remaining_ = -1;
    uint32_t imageCount_ = 0;
    uint32_t run_ = 0;
    // Execute side: the run whose sums the image holds, how many images
    // were added to them, and whether the image holds sums at all.
    uint32_t summedRun_ = 0;
    uint32_t added_ = 0;
    bool holdsSums_ = false;
};

class CDarkCurrentFunc : public CPixelCorrectionFunc<CFltDarkCurrent, short, int> {
public:
    static constexpr uint16_t kPosition = 3;
    static constexpr uint16_t kEntry = 2;
    explicit CDarkCurrentFunc(CDriver* driver);
    int32_t PropertyChanged(uint32_t component) override;
};

class CFlatFieldFunc : public CPixelCorrectionFunc<CFltFlatField, unsigned short, unsigned int> {
public:
    static constexpr uint16_t kPosition = 4;
    static constexpr uint16_t kEntry = 1;
    explicit CFlatFieldFunc(CDriver* driver);
    int32_t PropertyChanged(uint32_t component) override;
    CFuncObjData* CreateData() override;

protected:
    void CopyFilterParameters(uint32_t base, CData& data) override;

private:
    // The smallest gain of the last grey calibration, shared by all filters.
    uint32_t minimumGain_ = 0;
};

extern template class CPixelCorrectionFunc<CFltDarkCurrent, short, int>;
extern template class CPixelCorrectionFunc<CFltFlatField, unsigned short, unsigned int>;

} // namespace zk
