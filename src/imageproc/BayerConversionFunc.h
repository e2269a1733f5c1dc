// The Bayer conversion step ("ColorProcessing"): turns Bayer mosaic images
// into colour, luminance or four-plane images through CFltBayer, with white
// balance from light-source presets or from four user parameter sets
// ("WhiteBalanceSettings-1" .. "-4", derived from the template
// "WhiteBalanceParameter"), a one-shot white-balance calibration from the
// next image, and an optional sharpen filter behind the conversion.
//
// Its properties stand directly in every setting's "ImageProcessing" list at
// the positions 10 to 21. The handler shows and hides them by the effective
// mode: "Auto" converts only when the device reports a colour code (2 or 3)
// for the setting.
//
// Calibration: a request of a user set with "Calibrate Next Frame" takes the
// calibration into its own filter, writes "Off" back and marks the step's
// calibration pending; while it is pending no other request re-reads the
// gains. The pending mark is cleared when the result is stored, when the
// calibration ran without a result, and when the request that holds it ends
// without the filter having run (its calibration is then withdrawn); such a
// request carries the request's calibration flag, so no by-pass skips it.
//
// Thread safety: Prepare runs on the application threads that queue
// requests, the handler on the threads that write the properties, Execute on
// the thread that runs the chain. The engine and the intermediate layouts
// are shared by the filters of all requests, which Execute runs one after
// the other. The calibration bookkeeping is under the step's lock, the
// pending mark is atomic.
#pragma once

#include "filters/FltBayer.h"
#include "filters/FltSharpen.h"
#include "imageproc/ImageProcFunc.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zk {

class BayerMosaicConversion;

class CBayerConversionFunc : public CImageProcFunc {
public:
    // Positions in the setting's "ImageProcessing" list.
    enum : uint16_t {
        kColorProcessing = 10,
        kBayerConversionMode = 11,
        kSharpenThreshold = 12,
        kSharpenGain = 13,
        kWhiteBalance = 14,
        kWhiteBalanceCalibration = 15,
        kWhiteBalanceSettings1 = 16,
        kFilter = 20,
        kSaturation = 21
    };
    // Positions in a white-balance parameter set.
    enum : uint16_t {
        kWBAoiMode = 0,
        kWBAoi = 1,
        kTotalGain = 2,
        kOffset = 3,
        kRedGain = 4,
        kGreenGain = 5,
        kBlueGain = 6,
        kWBResult = 7
    };
    // Positions in "Saturation".
    enum : uint16_t { kSaturationMode = 0, kSaturationPercent = 1, kUVWeighting = 2 };
    // "ColorProcessing" values.
    enum TMode { cpmAuto = 0, cpmRaw = 1, cpmColorBayer = 2, cpmColorBayerToMono = 3, cpmRawToPlanes = 4 };
    // What the filter produces for a request.
    enum TKind { kColour = 0, kYUV422 = 1, kMono = 2, kPlanes = 3, kPlanarColour = 4 };
    // "WBResult" values.
    enum TWBResult { wbrUnknown = 0, wbrOK = 1, wbrUnknownError = 2, wbrTooDark = 3, wbrTooBright = 4 };
    static constexpr int32_t kPrepareFailed = -2122;
    static constexpr int32_t kNoHandlerObject = -2108;

    class CData : public CFuncObjData {
    public:
        CData(CBayerConversionFunc& step);
        ~CData() override;
        int32_t kind = kColour;
        CFltBayer bayer;
        CFltSharpen sharpen;
        // The acceptable formats before this step's Prepare narrowed them
        // (kept so the list reuses its memory from request to request).
        std::vector<int32_t> previousFormats;
        // The switches its Prepare read, while the setting is unchanged.
        KeptSettings kept;
        // The contents of the white-balance set in use (0: none).
        uint32_t whiteBalanceSet = 0;
        // This request's filter holds the pending calibration; what it was
        // handed with it (withdrawn with the same values).
        bool holdsCalibration = false;
        double handed[5] = {1.0, 1.0, 1.0, 0.0, 1.0}; // red, green, blue, offset, total
        // Set by another request's Prepare when this request ended without
        // running its calibration.
        std::atomic<bool> withdrawCalibration{false};

    private:
        CBayerConversionFunc& step_;
    };

    // `mode`: the default of "ColorProcessing" (the driver passes 0, Auto).
    CBayerConversionFunc(CDriver* driver, int32_t mode);
    ~CBayerConversionFunc() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    int32_t SetupRequestBuffer(CProcHead* request) override;
    void Close() override;
    CFuncObjData* CreateData() override;

    // "BayerConversionPropChangedStub@ii": kNoHandlerObject without the
    // changed component or the step, else PropertyChanged (a store failure
    // is logged and its code returned).
    static int32_t PropChangedStub(const zkPropCallContext* call, zkPropValue* params, int32_t count,
                                   zkPropValue* result) noexcept;
    // Visibility of the step's properties in the setting of the component
    // (a property of the step or one of the parameter sets).
    void PropertyChanged(uint32_t component);
    // Presets or the user set of the request's setting into its filter.
    void SetupWhiteBalance(CData& data, CProcHead* request);
    // The gains of a finished calibration into the set in use.
    void StoreCalibrationResult(CData& data);

    bool IsCalibrationPending() const { return calibrationPending_.load(); }
    uint32_t GetWhiteBalanceTemplate() const { return whiteBalanceTemplate_; }
    BayerMosaicConversion& GetEngine() { return *engine_; }
    // Red, green and blue gain of a preset (0 .. 5).
    static void PresetGains(int32_t preset, double& red, double& green, double& blue);

private:
    CData& Data(CProcHead* request);
    // True when the mode converts for a device code (rule of "Auto").
    static bool Converts(int32_t mode, int32_t deviceCode);
    void CreateMainProperties(int32_t mode);
    void CreateSaturationList();
    void CreateWhiteBalanceTemplate();
    // The calibration of a request that has come back without running it
    // no longer blocks the others.
    void ReleaseStaleCalibration(CProcHead* request);
    // The held calibration ended: with `ran` false it is withdrawn from the
    // filter. The pending mark goes when this request held it.
    void EndCalibration(CData& data, int32_t requestNumber, bool ran);
    void ClearPendingIfHolder(int32_t requestNumber);

    uint32_t whiteBalanceTemplate_ = 0xFFFFFFFFu;
    std::atomic<bool> calibrationPending_{false};
    // The request number whose filter holds the pending calibration (-2:
    // none); under calibrationLock_.
    std::mutex calibrationLock_;
    int32_t calibrationHolder_ = -2;
    std::unique_ptr<BayerMosaicConversion> engine_;
    std::vector<std::unique_ptr<CImageLayout2D>> ownedLayouts_;
    std::vector<CImageLayout2D*> layouts_;

    friend class CData;
};

} // namespace zk
