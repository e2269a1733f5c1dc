// Maps every sample through one of the request's four LUTs, in place: LUT 0
// for mono data, LUTs 1, 2, 3 for red, green, blue (or Y, U, V). The tables
// come with each request (zk::CProcHead::GetLUT); the filter chooses the
// LUT of each channel and how the primitive interpolates between points.
#pragma once

#include "filters/FltBase.h"
#include "ipp/ipp.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zk {

class CFltLUT : public CFltBase {
public:
    enum TMode : uint32_t { lmInterpolated = 0, lmGamma = 1, lmDirect = 2 };
    enum TInterpolation : uint32_t { liThreshold = 0, liLinear = 1, liCubic = 2 };

    CFltLUT();
    ~CFltLUT() override;

    CImageLayout2D* DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) override;
    bool NeedsOutputBuffer() const override { return false; }

    void SetMode(uint32_t mode);
    void SetInterpolationMode(uint32_t mode);

    // The level table of modes Gamma and Direct: 0, 1, ..., 65536, made once
    // per process (also when filters on several threads ask first at once).
    static const std::vector<Ipp32s>& IdentityLevels();

private:
    struct Settings {
        uint32_t mode = lmInterpolated;
        uint32_t interpolation = liLinear;
    };
    // The tables of up to three primitive channels.
    struct Tables {
        const Ipp32s* values[3] = {};
        const Ipp32s* levels[3] = {};
        int counts[3] = {};
    };

    // The tables for the primitive's channels 0 .. n-1 from the request's
    // LUTs `luts`, and the interpolation; an unknown mode or interpolation
    // is logged under `routine` and raised.
    IppiInterpolationType Prepare(CDriver* driver, CProcHead* request, const int* luts, int n,
                                  const char* routine, Tables& tables) const;
    void Process_8u_C3_Data(CDriver* driver, CProcHead* request, CImageLayout2D* layout, const int luts[3]);
    void Process_16u_C3_Data(CDriver* driver, CProcHead* request, CImageLayout2D* layout, const int luts[3]);

    std::unique_ptr<Settings> settings_;
};

// The LUT over a whole image in blocks of lines, each block with a
// state block of its own; a failing status is raised after the blocks.
// Both initialisations have one shape.
using LUTInit = IppStatus (*)(IppiInterpolationType, IppChannels, IppiSize, const Ipp32s*[], const Ipp32s*[],
                              int[], IppiLUT_Spec*);
using LUTApply8u = IppStatus (*)(Ipp8u*, int, IppiSize, IppiLUT_Spec*);
using LUTApply16u = IppStatus (*)(Ipp16u*, int, IppiSize, IppiLUT_Spec*);
void ippLUTFunctionCall(LUTInit init, LUTApply8u fn, Ipp8u* data, const CImageLayout2D& layout,
                        IppDataType dataType, IppiInterpolationType interpolation, IppChannels channels,
                        const Ipp32s* values[], const Ipp32s* levels[], int counts[]);
void ippLUTFunctionCall(LUTInit init, LUTApply16u fn, Ipp16u* data, const CImageLayout2D& layout,
                        IppDataType dataType, IppiInterpolationType interpolation, IppChannels channels,
                        const Ipp32s* values[], const Ipp32s* levels[], int counts[]);

} // namespace zk
