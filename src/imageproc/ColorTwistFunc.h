// The colour twist step ("ColorTwist"): one 3 x 4 matrix applied to every
// pixel of a colour image by CFltColorTwist. The matrix is composed of an
// input correction (user rows, the device's code or a stored sensor
// calibration), the twist proper (3 x 3 plus an offset per row) and an output
// correction (user rows or an XYZ-to-RGB conversion), each with its own
// enable. The handler recomputes the read-only resulting rows after every
// change; Prepare hands the resulting rows of the request's setting to the
// request's filter.
//
// Thread safety: the handler runs on the thread that writes a property and
// touches only the store; Prepare reads the store and the request's own
// filter.
#pragma once

#include "filters/FltColorTwist.h"
#include "imageproc/ImageProcFunc.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zk {

class CColorTwistFunc : public CImageProcFunc {
public:
    static constexpr uint16_t kPosition = 22;
    // Positions in "ColorTwist".
    enum : uint16_t {
        kInputEnable = 0,
        kInputMode = 1,
        kInputRow0 = 2,
        kTwistEnable = 5,
        kTwistRow0 = 6,
        kOutputEnable = 9,
        kOutputMode = 10,
        kOutputRow0 = 11,
        kResultingRow0 = 14
    };
    static constexpr uint32_t kModeUser = 0x11000;
    static constexpr uint32_t kModeDeviceSpecific = 0x12000;

    using Matrix3 = std::array<std::array<double, 3>, 3>;

    class CData : public CFuncObjData {
    public:
        explicit CData(CColorTwistFunc& step);
        CFltColorTwist filter;
        // The acceptable formats before this step's Prepare narrowed them
        // (kept so the list reuses its memory from request to request).
        std::vector<int32_t> previousFormats;
        // The switches its Prepare read, while the setting is unchanged.
        KeptSettings kept;
    };

    explicit CColorTwistFunc(CDriver* driver);
    ~CColorTwistFunc() override;

    int32_t Prepare(CProcHead* request) override;
    int32_t Execute(CProcHead* request) override;
    CFuncObjData* CreateData() override;

    // Visibility and the resulting rows; logs a store failure, returns 0.
    int32_t ColorTwistFeatureChanged(uint32_t component);

    // The stored matrix of an input correction code; false for a code
    // without one.
    static bool StoredInputMatrix(uint32_t code, Matrix3& m);
    // The output correction of modes 1 .. 5; false otherwise.
    static bool OutputMatrix(int32_t mode, Matrix3& m);

private:
    void CreateMatrixProperties(const char* prefix, bool withEnable, bool withMode, uint16_t first,
                                double maximum, double minimum, double step, const double defaults[3][4],
                                bool readOnly, bool withOffset);
    static void SetRowsHidden(uint32_t list, uint16_t first, bool hidden);
};

} // namespace zk
