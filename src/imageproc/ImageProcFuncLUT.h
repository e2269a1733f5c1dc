// The LUT step ("LUTOperations"): maps every pixel value through one of four
// tables (LUT-0 for mono data, LUT-1 ... LUT-3 for the colour channels),
// given as a gamma curve, as value pairs interpolated by the filter, or as
// the table values themselves, and applied on the host by CFltLUT.
//
// Gamma tables are computed here (CalculateGammaLUT) and kept per setting:
// requests of two settings never share a table. A table is computed again
// when its LUT list in that setting changed, when its mapping changed or when
// a handler marked it; the marks are counters, read before the computation,
// so a change made while a table is computed is never lost.
//
// Thread safety: Prepare runs on the application threads that queue
// requests, the handlers on the threads that write the properties; the
// tables are kept under the step's lock, the marks are atomic. Execute runs
// the request's own filter.
#pragma once

#include "filters/FltLUT.h"
#include "imageproc/ImageProcFunc.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace zk {

class CImageProcFuncLUT : public CImageProcFunc {
public:
    static constexpr uint16_t kPosition = 23;
    static constexpr int kLUTCount = 4;
    // Positions in "LUTOperations".
    enum : uint16_t {
        kLUTEnable = 0,
        kLUTMode,
        kLUTInterpolationMode,
        kLUTImplementation,
        kLUTMappingHardware,
        kLUTMappingSoftware,
        kLUTs
    };
    // Positions in each LUT-n list.
    enum : uint16_t {
        kGamma = 0,
        kGammaAlpha,
        kGammaMode,
        kGammaStartThreshold,
        kGammaInverter,
        kValueCount,
        kInputValues,
        kOutputValues,
        kDirectValues,
        kFileName,
        kImport
    };

    class CData : public CFuncObjData {
    public:
        explicit CData(CImageProcFuncLUT& step);
        CFltLUT filter;
        // The acceptable formats before this step's Prepare narrowed them
        // (kept so the list reuses its memory from request to request).
        std::vector<int32_t> previousFormats;
        // The switches its Prepare read, while the setting is unchanged.
        KeptSettings kept;
        // Which gamma table each of the request's LUTs holds (its version,
        // 0 for none), so an unchanged table is not copied again.
        struct HeldTable {
            uint64_t version = 0;
            const CProcHead* request = nullptr;
            const int32_t* values = nullptr;
        };
        std::array<HeldTable, kLUTCount> held{};
    };

    explicit CImageProcFuncLUT(CDriver* driver);
    ~CImageProcFuncLUT() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;

    // Handlers (the handle of the changed property); each logs a store
    // failure and returns 0.
    int32_t PropertyChanged(uint32_t component);
    int32_t InterpolationModeChanged(uint32_t component);
    int32_t GammaValueChanged(uint32_t component);
    int32_t GammaModeChanged(uint32_t component);
    int32_t InterpolationValueCountChanged(uint32_t component);
    int32_t InterpolationValuesChanged(uint32_t component);
    // "Import@i" of a LUT-n list (the method's handle).
    int32_t FileImport(uint32_t method);

    // For tests: how often a gamma table was computed.
    uint64_t GetCalculationCount() const { return calculations_.load(); }

private:
    struct Table {
        std::vector<int32_t> values;
        uint32_t mapping = 0;
        uint32_t changes = 0;
        uint64_t mark = ~uint64_t{0};
        uint64_t version = 0; // new with every calculation, never 0
    };
    // The LUT number of a component of a LUT-n list.
    static int LUTNumber(uint32_t component);
    void Mark(uint32_t component);
    uint32_t TopList(uint32_t lutComponent) const;
    // The gamma table of LUT `n` of the setting's LUT list, computed when
    // needed, into the request's LUT `n` unless that holds it already.
    void GammaTable(uint32_t lutList, int n, uint32_t mapping, CProcHead* request, CData::HeldTable& held);

    std::array<std::atomic<uint64_t>, kLUTCount> marks_{};
    std::mutex tablesLock_;
    std::map<std::pair<uint32_t, int>, Table> tables_;
    std::atomic<uint64_t> calculations_{0};
    uint64_t versions_ = 0; // under tablesLock_
    std::vector<uint32_t> handlers_;
};

} // namespace zk
