/*
 * Folds up to three 3x3 colour matrices and an offset triplet into one 3x4 matrix, which a
 * per-request CFltColorTwist applies. A property write runs ColorTwistFeatureChanged, which
 * computes the product and stores it in the resulting rows; Prepare later copies those rows from
 * the request's settings into the filter. The rows are the only link between the two, so a new
 * setting that influences the product needs the handler attached. Properties are addressed by
 * their position within one list, which ties the creation order in the constructor to the position
 * constants.
 */
#include "imageproc/ColorTwistFunc.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ProcHead.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zk {
namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;
constexpr uint32_t kHidden = 16;
constexpr uint32_t kTargetAppearanceModel = 0x20000000u;
constexpr char kHandlerName[] = "zk::CColorTwistFunc::ColorTwistFeatureChanged";

// Swaps the position in the low 16 bits of a handle and keeps the rest, so any member of a list
// leads to its siblings: 0x00120003 with position 7 gives 0x00120007.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

int32_t Handler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&CColorTwistFunc::ColorTwistFeatureChanged, c, p, n, r);
}

// The bare-sensor entries of the input correction.
struct SensorEntry {
    const char* name;
    uint32_t code;
};
// The codes become the translation values of the input mode. Each has the kTargetAppearanceModel
// bit set, which lets the handler normalise the product for these entries; a new entry without
// that bit would be left unscaled.
const SensorEntry kSensors[] = {
    {"Aptina_AR0331_CIECAM16", 0x20010015},  {"Aptina_MT9F002_CIECAM16", 0x2001001a},
    {"Aptina_MT9J003_CIECAM16", 0x20010011}, {"Aptina_MT9M021_CIECAM16", 0x20010002},
    {"Aptina_MT9M023_CIECAM16", 0x20010003}, {"Aptina_MT9P031_CIECAM16", 0x20010006},
    {"Aptina_AR0135_CIECAM16", 0x2001002a},  {"Aptina_MT9V034_CIECAM16", 0x20010001},
    {"CMOSIS_CMV2000_CIECAM16", 0x20010012}, {"CMOSIS_CMV4000_CIECAM16", 0x20010013},
    {"e2v_EV76C560_CIECAM16", 0x20010004},   {"e2v_EV76C570_CIECAM16", 0x20010014},
    {"Sony_ICX204_CIECAM16", 0x20010016},    {"Sony_ICX267_CIECAM16", 0x2001000b},
    {"Sony_ICX274_CIECAM16", 0x2001000c},    {"Sony_ICX414_CIECAM16", 0x20010008},
    {"Sony_ICX415_CIECAM16", 0x20010009},    {"Sony_ICX424_CIECAM16", 0x20010007},
    {"Sony_ICX445_CIECAM16", 0x2001000a},    {"Sony_ICX625_CIECAM16", 0x20010019},
    {"Sony_ICX655_CIECAM16", 0x2001000d},    {"Sony_ICX674_CIECAM16", 0x2001000e},
    {"Sony_ICX694_CIECAM16", 0x2001000f},    {"Sony_ICX814_CIECAM16", 0x20010010},
    {"Sony_ICX834_CIECAM16", 0x20010018},    {"Sony_IMX174_CIECAM16", 0x20010017},
    {"Sony_IMX178_CIECAM16", 0x20010026},    {"Sony_IMX249_CIECAM16", 0x2001001b},
    {"Sony_IMX250_CIECAM16", 0x2001001c},    {"Sony_IMX420_CIECAM16", 0x20010027},
    {"Sony_IMX540_CIECAM16", 0x20010029},
};

// The sensor calibrations at hand; every other code has none.
struct StoredMatrix {
    uint32_t code;
    CColorTwistFunc::Matrix3 m;
};
const StoredMatrix kStored[] = {
    {0x20010001,
     {{{0.61441, 0.25853, 0.09117}, {0.14369, 0.96211, -0.10579}, {-0.11412, -0.34463, 1.28391}}}},
};

// Ordered like the names the constructor gives the output mode, less the leading User entry: mode
// 2, XYZTosRGB_D50, is element 1. Reordering one list without the other pairs names with the wrong
// matrices.
const CColorTwistFunc::Matrix3 kOutputMatrices[5] = {
    {{{2.0213974, -0.6288806, -0.3515975},
      {-1.0081799, 1.9737207, 0.0344593},
      {0.0295489, -0.1449024, 1.3892953}}},
    {{{3.228027, -1.6654528, -0.5053573},
      {-1.0081799, 1.9737207, 0.0344593},
      {0.0741072, -0.2358725, 1.4474696}}},
    {{{1.4728701, -0.1853286, -0.2762481},
      {-0.525383, 1.4571944, 0.0681886},
      {0.0351745, -0.0975596, 1.2972735}}},
    {{{2.2421113, -0.6205016, -0.3785906},
      {-1.0645808, 2.0604922, 0.0456425},
      {0.0147698, -0.1300318, 1.115262}}},
    {{{3.5654731, -1.6913141, -0.5485343},
      {-1.0664838, 2.0641755, 0.0457241},
      {0.0612245, -0.2244898, 1.1632653}}},
};

constexpr CColorTwistFunc::Matrix3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const double kIdentityRows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// Returns a times b. Applied to a column of channel values, the product has the effect of b first
// and a second, so the order of the arguments matters.
CColorTwistFunc::Matrix3 Multiply(const CColorTwistFunc::Matrix3& a, const CColorTwistFunc::Matrix3& b) {
    CColorTwistFunc::Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Takes the handle of the topmost row and expects the other two at the next two positions. It
// reads three columns only, so the offset in a twist row would be left out.
CColorTwistFunc::Matrix3 ReadRows(uint32_t first) {
    CColorTwistFunc::Matrix3 m{};
    for (uint16_t r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][static_cast<size_t>(c)] =
                ReadDoubleProperty(At(first, static_cast<uint16_t>((first & 0xFFFFu) + r)), c);
    return m;
}

const char* const kOrdinals[3] = {"first", "second", "third"};

} // namespace

bool CColorTwistFunc::StoredInputMatrix(uint32_t code, Matrix3& m) {
    for (const StoredMatrix& s : kStored)
        if (s.code == code) {
            m = s.m;
            return true;
        }
    return false;
}

// Mode 0 is User and has no fixed matrix: it returns false, as does a value below 0 or above 5,
// and m stays as it was. The handler then reads the user's rows instead.
bool CColorTwistFunc::OutputMatrix(int32_t mode, Matrix3& m) {
    if (mode < 1 || mode > 5)
        return false;
    m = kOutputMatrices[mode - 1];
    return true;
}

// The filter receives a pointer into the step, so the filters of all requests share one statistics
// object and the step has to outlive its request data.
CColorTwistFunc::CData::CData(CColorTwistFunc& step) {
    filter.SetSkippedBufferStatistics(&step.GetSkippedBufferStatistics());
}

CColorTwistFunc::CColorTwistFunc(CDriver* driver)
    : CImageProcFunc(driver, "ColorTwist", slImageProcessing) {
    CreateHandlerMethod("ColorTwistFeatureChangedHandler@ii", &Handler);
    const uint32_t list =
        CreateStepList("ColorTwist", kPosition,
                       "Features in this list will allow to apply various color transformation matrices.");
    SetComponentVisibility(list, 2);
    // Each call takes consecutive positions from its first one: the input block uses five (enable,
    // mode, three rows), the twist block four, the output block five and the result three. The
    // position constants have to match this layout, since later code finds the properties by
    // position alone.
    CreateMatrixProperties("ColorTwistInputCorrectionMatrix", true, true, kInputEnable, 100.0, -100.0,
                           0.00001, kIdentityRows, false, false);
    CreateMatrixProperties("ColorTwist", true, false, kTwistEnable, 100.0, -100.0, 0.00001, kIdentityRows,
                           false, true);
    CreateMatrixProperties("ColorTwistOutputCorrectionMatrix", true, true, kOutputEnable, 100.0, -100.0,
                           0.00001, kIdentityRows, false, false);
    CreateMatrixProperties("ColorTwistResultingMatrix", false, false, kResultingRow0, 10000.0, -10000.0,
                           0.00001, kIdentityRows, true, true);

    const uint32_t first = GetFirstChild(list);
    const uint32_t inputMode = At(first, kInputMode);
    AddTranslationEntry(inputMode, "User", kModeUser);
    AddTranslationEntry(inputMode, "DeviceSpecific", kModeDeviceSpecific);
    for (const SensorEntry& s : kSensors)
        AddTranslationEntry(inputMode, s.name, static_cast<int32_t>(s.code));
    // The mode is set once its translation entries exist. The handlers are attached further down,
    // so this write starts no recalculation.
    WriteIntProperty(inputMode, kModeDeviceSpecific);
    SetComponentDocString(
        inputMode,
        "User: A user-defined correction matrix using the properties "
        "'ColorTwistInputCorrectionMatrixRow0' to 'ColorTwistInputCorrectionMatrixRow2' will be "
        "used\nDeviceSpecific: For known sensors the color correction matrix of that sensor will be "
        "used. For unknown sensors a default matrix will be used\nOther: The selected correction "
        "matrix will be used");
    const uint32_t outputMode = At(first, kOutputMode);
    const char* const outputNames[] = {
        "User",         "XYZToAdobeRGB_D50", "XYZTosRGB_D50", "XYZToWideGamutRGB_D50", "XYZToAdobeRGB_D65",
        "XYZTosRGB_D65"};
    for (int32_t i = 0; i < 6; ++i)
        AddTranslationEntry(outputMode, outputNames[i], i);
    WriteIntProperty(outputMode, 2);
    SetComponentDocString(outputMode, "Defines the type of the output color correction matrix");

    SetComponentDocString(At(first, kInputEnable), "Enables the color twist input correction matrix.");
    SetComponentDocString(
        At(first, kTwistEnable),
        "Enables the color twist matrix. The color twist filter can be used to apply a "
        "linear transformation to a 3 channel image. Each pixel will at first be multiplied "
        "by a 3x3 matrix and afterwards an offset triplet can be added.");
    SetComponentDocString(At(first, kOutputEnable), "Enables the output color correction matrix.");
    for (uint16_t r = 0; r < 3; ++r) {
        const std::string nth = kOrdinals[r];
        SetComponentDocString(
            At(first, static_cast<uint16_t>(kInputRow0 + r)),
            "This property stores the " + nth +
                " row of a user defined 3x3 input color correction matrix if "
                "'ColorTwistInputCorrectionMatrixMode' is set to User. For other values of "
                "'ColorTwistInputCorrectionMatrixMode' modifying this property will have no effect.");
        SetComponentDocString(At(first, static_cast<uint16_t>(kTwistRow0 + r)),
                              "This property stores 4 values. The first 3 components for the " + nth +
                                  " row of the 3x4 matrix, the last component is the offset of this row.");
        SetComponentDocString(
            At(first, static_cast<uint16_t>(kOutputRow0 + r)),
            "This property stores the " + nth +
                " row of a user defined 3x3 output color correction matrix if "
                "'ColorTwistOutputCorrectionMatrixMode' is set to User. For other values of "
                "'ColorTwistOutputCorrectionMatrixMode' modifying this property will have no effect.");
        SetComponentDocString(At(first, static_cast<uint16_t>(kResultingRow0 + r)),
                              "This property stores the " + nth +
                                  " row of the 3x4 resulting color twist matrix. This matrix is created by "
                                  "multiplying the input correction matrix by the color twist matrix by the "
                                  "output correction matrix. Only active matrices will be used to calculate "
                                  "the resulting matrix.");
    }
    // Covers each position below the resulting rows, which therefore have to come last. They are
    // left out because the handler writes them itself; attached there, it would be triggered by
    // its own output.
    for (uint16_t p = 0; p < kResultingRow0; ++p)
        AttachHandler(At(first, p));
    // The published visibility follows the defaults.
    ColorTwistFeatureChanged(At(first, kInputEnable));
}

CColorTwistFunc::~CColorTwistFunc() = default;

// Creates one block of properties and advances position with each, so the enable, the mode and the
// rows follow one another in that order. Leaving out the enable or the mode moves the rows
// forward: with first = 10 and both present the rows are at 12 to 14, with the enable alone at 11
// to 13.
void CColorTwistFunc::CreateMatrixProperties(const char* prefix, bool withEnable, bool withMode,
                                             uint16_t first, double maximum, double minimum, double step,
                                             const double defaults[3][4], bool readOnly, bool withOffset) {
    const uint32_t list = GetStepList();
    const std::string p = prefix;
    uint16_t position = first;
    auto number = [&](const std::string& name) {
        uint32_t h = kInvalid;
        CreateProperty(list, h, name, ZKPROP_KIND_INT32, 7, 1, "", position++);
        SetComponentVisibility(h, 2);
        return h;
    };
    if (withEnable) {
        const uint32_t enable = number(p + "Enable");
        AddTranslationEntry(enable, "Off", 0);
        AddTranslationEntry(enable, "On", 1);
        WriteIntProperty(enable, 0);
        SetComponentRepresentation(enable, 3);
    }
    if (withMode)
        number(p + "Mode");
    {}
    const int count = withOffset ? 4 : 3;
    for (int r = 0; r < 3; ++r) {
        char name[128];
        std::snprintf(name, sizeof name, "%sRow%d", prefix, r);
        uint32_t h = kInvalid;
        CreateProperty(list, h, name, ZKPROP_KIND_DOUBLE, readOnly ? 69u : 71u, count, "%8.5f", position++);
        WriteDoubleProperty(h, minimum, ZKPROP_INDEX_MIN);
        WriteDoubleProperty(h, maximum, ZKPROP_INDEX_MAX);
        WriteDoubleProperty(h, step, ZKPROP_INDEX_STEP);
        for (int c = 0; c < count; ++c)
            WriteDoubleProperty(h, defaults[r][c], c);
        SetComponentVisibility(h, 2);
    }
}

void CColorTwistFunc::SetRowsHidden(uint32_t list, uint16_t first, bool hidden) {
    const uint32_t any = GetFirstChild(list);
    for (uint16_t r = 0; r < 3; ++r)
        ChangeComponentFlags(At(any, static_cast<uint16_t>(first + r)), hidden ? 1 : 0, kHidden);
}

// Recomputes everything from the store, whichever property was written, so component serves only
// to find the list. When an Ezk interrupts the work, the flags and rows written so far keep their
// new values and the others their old ones; the failure is logged and 0 is returned.
int32_t CColorTwistFunc::ColorTwistFeatureChanged(uint32_t component) {
    try {
        zkPropValue owner{};
        if (zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &owner, 1,
                                       ZKPROP_ACCESS_DRIVER) != 0)
            throw EInternalError("The list of a colour twist property cannot be found");
        const uint32_t list = owner.v.h;
        const uint32_t f = GetFirstChild(list);
        const bool inputOn = ReadIntProperty(At(f, kInputEnable)) == 1;
        const uint32_t inputMode = static_cast<uint32_t>(ReadIntProperty(At(f, kInputMode)));
        const bool twistOn = ReadIntProperty(At(f, kTwistEnable)) == 1;
        const bool outputOn = ReadIntProperty(At(f, kOutputEnable)) == 1;
        const int32_t outputMode = ReadIntProperty(At(f, kOutputMode));

        ChangeComponentFlags(At(f, kInputMode), inputOn ? 0 : 1, kHidden);
        SetRowsHidden(list, kInputRow0, !(inputOn && inputMode == kModeUser));
        SetRowsHidden(list, kTwistRow0, !twistOn);
        ChangeComponentFlags(At(f, kOutputMode), outputOn ? 0 : 1, kHidden);
        SetRowsHidden(list, kOutputRow0, !(outputOn && outputMode == 0));

        Matrix3 result = kIdentity;
        double offsets[3] = {0, 0, 0};
        if (inputOn || twistOn || outputOn) {
            // OutputMatrix fails for User, which brings in the stored rows. The matrix of a
            // disabled stage stays all zero and has to be kept out of the products below.
            Matrix3 out{}, twist{};
            if (outputOn && !OutputMatrix(outputMode, out))
                out = ReadRows(At(f, kOutputRow0));
            if (twistOn) {
                for (uint16_t r = 0; r < 3; ++r) {
                    const uint32_t row = At(f, static_cast<uint16_t>(kTwistRow0 + r));
                    for (int c = 0; c < 3; ++c)
                        twist[r][static_cast<size_t>(c)] = ReadDoubleProperty(row, c);
                    offsets[r] = ReadDoubleProperty(row, 3);
                }
            }
            // The output matrix stands on the left so that it acts after the twist. With both off
            // this is the zero matrix, which the choice of result below avoids using.
            const Matrix3 partial = outputOn && twistOn ? Multiply(out, twist) : outputOn ? out : twist;
            uint32_t code = inputMode;
            Matrix3 in = kIdentity;
            if (inputOn) {
                if (code == kModeDeviceSpecific) {
                    // From here on code counts, not inputMode: the device's answer replaces the
                    // setting both for the matrix lookup and for the bit test further down.
                    code = GetDriver()->GetDeviceColorCorrectionMode();
                    if (code == kModeDeviceSpecific)
                        GetLogWriter()->writeError("%s: Device specific correction mode detected.\n",
                                                   kHandlerName);
                }
                // A code without a stored calibration leaves the input as it is.
                if (code == kModeUser)
                    in = ReadRows(At(f, kInputRow0));
                else if (!StoredInputMatrix(code, in))
                    in = kIdentity;
            }
            // Without twist and output the input matrix stands alone, because multiplying by the
            // zero partial would erase it. Without input correction partial is the result.
            // Otherwise partial times in makes a pixel meet the input correction first.
            result = !twistOn && !outputOn ? in : !inputOn ? partial : Multiply(partial, in);
            // A row's sum is its gain for a pixel with equal channels. Take code 0x20010001 with
            // the twist on at its identity default and the output off: the sums are 0.96411,
            // 1.00001 and 0.82516, and dividing by 0.82516 makes them about 1.168, 1.212 and 1. No
            // row then darkens white, and the common divisor keeps the ratios between the entries.
            if (inputOn && (code & kTargetAppearanceModel) != 0 && (twistOn || outputOn)) {
                double smallest = 0;
                for (int r = 0; r < 3; ++r) {
                    const double sum = result[r][0] + result[r][1] + result[r][2];
                    smallest = r == 0 ? sum : std::min(smallest, sum);
                }
                // A sum of 0 or below would give an infinite or sign-flipped matrix.
                if (smallest < 1.0 && smallest > 0.0)
                    for (auto& row : result)
                        for (double& v : row)
                            v /= smallest;
            }
        }
        for (uint16_t r = 0; r < 3; ++r) {
            const uint32_t row = At(f, static_cast<uint16_t>(kResultingRow0 + r));
            for (int c = 0; c < 3; ++c)
                WriteDoubleProperty(row, result[r][static_cast<size_t>(c)], c);
            WriteDoubleProperty(row, offsets[r], 3);
        }
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n", kHandlerName, e.getMessage().c_str(),
                                   e.getErrorCode());
    }
    return 0;
}

CFuncObj::CFuncObjData* CColorTwistFunc::CreateData() {
    return new CData(*this);
}

int32_t CColorTwistFunc::Prepare(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    CFltColorTwist& filter = data->filter;
    KeptSettings& kept = data->kept;
    // One enabled matrix out of the three is enough to need the step. The answer is kept and the
    // three settings are read again only when kept.Valid rejects the request; the matrix itself is
    // copied on each Prepare that needs it.
    if (!kept.Valid(request)) {
        const uint32_t base = GetRequestPropertyBase(request);
        kept.values[0] = ReadSettingInt(request, PropertyAt(base, kTwistEnable)) == 1 ||
                         ReadSettingInt(request, PropertyAt(base, kInputEnable)) == 1 ||
                         ReadSettingInt(request, PropertyAt(base, kOutputEnable)) == 1;
        kept.Keep(request);
    }
    const bool needed = kept.values[0] != 0;
    if (needed)
        SetFormatList(request, filter.GetSupportedFormats(), data->previousFormats);
    if (filter.SetActive(needed))
        ++request->GetChainData().outputBufferSteps;
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    if (!needed)
        return 0;
    const uint32_t base = GetRequestPropertyBase(request);
    // The filter's rows are in channel memory order (blue, green, red).
    for (uint16_t k = 0; k < 3; ++k) {
        // Both indices are mirrored because the stored rows run red, green, blue: k = 0 reads the
        // third stored row, and its column 0 goes to matrix[0][2]. The offset belongs to the row
        // as a whole and stays in column 3.
        const uint32_t row = PropertyAt(base, static_cast<uint16_t>(kResultingRow0 + 2 - k));
        for (int c = 0; c < 3; ++c)
            filter.matrix[k][2 - c] = ReadDoubleProperty(row, c);
        filter.matrix[k][3] = ReadDoubleProperty(row, 3);
    }
    filter.SetOutputFormat(request->GetChainData().currentPixelFormat);
    return 0;
}

int32_t CColorTwistFunc::Execute(CProcHead* request) {
    auto* data = static_cast<CData*>(GetRequestData(request));
    // A request without data for this step skips the filter, but the chain goes on; returning here
    // would keep the request from the steps behind.
    if (data)
        ExecuteFilter(this, request, data->filter);
    return ExecuteNext(request);
}

} // namespace zk
