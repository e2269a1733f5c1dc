// A step's share of a request through the running chain against its bare
// filter on the same image, on one thread at 640 x 480.
//
// What is compared, per round:
// - step: the time of one request captured with the step converting minus
//   one captured with it off ("PixelFormat" Auto; for the Bayer, colour
//   twist, LUT and geometry steps a second setting with the step off, so no
//   handler runs between the captures), each a round trip through
//   "ImageRequestSingle@ii", "ImageRequestWaitFor@iii" and
//   "ImageRequestUnlock@ii". The difference holds the step's Prepare, its
//   buffer set-up and its Execute. The two captures swap places every
//   round, so a drift of the machine's load falls on both alike.
// - bare: the step's filter alone on an image of the camera's format. Its
//   input is written just before the run, as the capture writes the
//   step's input just before the step reads it (both warm in cache), and
//   its output buffer comes from the driver as the step's does (installed
//   for the run and released in the timed part, as the request's image is
//   released at its unlock), so both sides pay the same for memory.
// step_us and bare_us are the medians of the rounds, to_baseline their
// ratio (target: at most 1.02); each benchmark is repeated and the
// aggregates report the median of the repetitions. Medians, because the
// captures hand the request to the driver's worker thread and a round the
// scheduler delays would otherwise weigh on the mean.
//
// The Prepare benchmarks time a step's Prepare of a request (minus that of
// the steps before it) against raw store reads of the properties it reads,
// and, for the LUT step, plus a memcpy of the tables it copies into the
// request (to_baseline: Prepare over reads and copy, medians as above).
// The chain's filters run on the driver's worker thread, which the
// benchmark's omp_set_num_threads does not reach: run it with
// OMP_NUM_THREADS=1 for one thread on both sides.
#include "DriverTestSupport.h"
#include "ImageSource.h"
#include "StepRounds.h"

#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "filters/FltBayer.h"
#include "filters/FltChannelSplit.h"
#include "filters/FltColorTwist.h"
#include "filters/FltFormatConvert.h"
#include "filters/FltLUT.h"
#include "filters/FltMirror.h"
#include "filters/FltPolarizedDataExtraction.h"
#include "filters/FltRotate.h"
#include "filters/FltSoftScaler.h"
#include "filters/FltWatermark.h"
#include "filters/bayer/BayerMosaicConversion.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/BayerConversionFunc.h"
#include "imageproc/ColorTwistFunc.h"
#include "imageproc/ImageProcFuncLUT.h"
#include "imageproc/LUTCalculation.h"
#include "propstore/PropClient.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace prop = zk::prop;
using stepbench::Median;
using stepbench::Repeated;
using stepbench::Rounds;
using stepbench::WriteImage;
constexpr int kW = 640, kH = 480;

// One run of a bare filter on `input`, written warm just before it: its
// time, with the output released inside it as the request's image is
// released at its unlock.
double TimedExecute(zk::CFltBase& filter, zk::CDriver& driver, zk::CProcHead& request,
                    zk::CImageLayout2D& input, int32_t& result) {
    WriteImage(input);
    const auto t0 = Clock::now();
    result = zk::iprSkipped;
    zk::CImageLayout2D* out = filter.Execute(&driver, &request, &input, result);
    if (out && out != &input)
        out->UnlockBuffer();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Chain {
    drivertest::TestDevice device;
    imageproctest::ImageSource* source = nullptr;
    std::unique_ptr<drivertest::ChainDriver> driver;
    zk::prop::Handle single, waitFor, unlock, pixelFormat;

    explicit Chain(int format) {
        drivertest::ChainOptions options;
        options.device = [this](zk::CDriver* d) {
            source = new imageproctest::ImageSource(d);
            return source;
        };
        driver = std::make_unique<drivertest::ChainDriver>(device, options);
        source->format = format;
        source->width = kW;
        source->height = kH;
        const zk::prop::Handle methods = driver->GetMethodsList();
        single = drivertest::Named(methods, "ImageRequestSingle@ii");
        waitFor = drivertest::Named(methods, "ImageRequestWaitFor@iii");
        unlock = drivertest::Named(methods, "ImageRequestUnlock@ii");
        pixelFormat = drivertest::Child(
            drivertest::Child(driver->GetBaseSetting(), zk::CDriver::kSettingImageDestination), 0);
    }
    // One request's round trip; its time.
    double Capture() {
        const auto t0 = Clock::now();
        prop::CallInt(single, {prop::Int(0)});
        const int32_t n = prop::CallInt(waitFor, {prop::Int(5000), prop::Int(0)});
        prop::CallInt(unlock, {prop::Int(n)});
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

// The bare filter of the step on an image of the source format.
struct Bare {
    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    zk::CImageLayout2D i0{zk::ibpfMono8}, i1{zk::ibpfMono8};
    std::vector<zk::CImageLayout2D*> intermediates{&i0, &i1};
    zk::CFltFormatConvert filter{&intermediates};
    zk::CImageLayout2D input{zk::ibpfMono8};
    int source;

    Bare(int s, int d)
        : source(s) {
        driver.InstallLayoutBuffer(&input, s, kW, kH, 0, 0, 0, 0, false);
        filter.SetSourceFormat(s);
        filter.SetOutputFormat(d);
        filter.SetActive(true);
    }
    double Run() {
        int32_t result = zk::iprSkipped;
        const double t = TimedExecute(filter, driver, *request, input, result);
        input.SetPixelFormat(source);
        input.UpdateDefaultLinePitches();
        return t;
    }
};

void StepAgainstFilter(benchmark::State& state, int source, int destination, const char* entry) {
    omp_set_num_threads(1);
    Chain chain(source);
    Bare bare(source, destination);
    Rounds rounds;
    for (auto _ : state) {
        rounds.Captures(
            [&] {
                zk::WriteStringProperty(chain.pixelFormat, entry);
                return chain.Capture();
            },
            [&] {
                zk::WriteStringProperty(chain.pixelFormat, "Auto");
                return chain.Capture();
            });
        rounds.bare.push_back(bare.Run());
    }
    rounds.Report(state);
}

// The LUT step with a gamma table against the bare LUT filter with the
// same table: the chain's capture with "LUTEnable" On minus Off.
void LUTAgainstFilter(benchmark::State& state, int format, const char* mapping, uint32_t mappingValue) {
    omp_set_num_threads(1);
    Chain chain(format);
    const zk::prop::Handle list = drivertest::Child(
        drivertest::Child(chain.driver->GetBaseSetting(), zk::CDriver::kSettingImageProcessing),
        zk::CImageProcFuncLUT::kPosition);
    zk::WriteStringProperty(drivertest::Child(list, zk::CImageProcFuncLUT::kLUTMappingSoftware), mapping);
    zk::WriteStringProperty(drivertest::Child(list, zk::CImageProcFuncLUT::kLUTEnable), "On");
    // The step off in a setting of its own, so no handler runs between the
    // captures: the rounds switch the request's setting only.
    uint32_t offSetting = zk::kInvalidHandle;
    chain.driver->CreateSettingBasedOn(offSetting, "Off", "Base");
    zk::WriteStringProperty(
        drivertest::Child(
            drivertest::Child(drivertest::Child(offSetting, zk::CDriver::kSettingImageProcessing),
                              zk::CImageProcFuncLUT::kPosition),
            zk::CImageProcFuncLUT::kLUTEnable),
        "Off");
    const zk::prop::Handle setting =
        drivertest::Child(chain.driver->GetBaseRequestCtrl(), zk::CDriver::kCtrlSetting);
    const int32_t onSetting = static_cast<int32_t>(chain.driver->GetBaseSetting());

    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    zk::CalculateGammaLUT(request->GetLUT(0).values, mappingValue, {1.0, 0.0, zk::lgmStandard, 0, true});
    zk::CFltLUT filter;
    filter.SetMode(zk::CFltLUT::lmGamma);
    filter.SetActive(true);
    zk::CImageLayout2D input{format};
    driver.InstallLayoutBuffer(&input, format, kW, kH, 0, 0, 0, 0, false);
    Rounds rounds;
    for (auto _ : state) {
        rounds.Captures(
            [&] {
                zk::WriteIntProperty(setting, onSetting);
                return chain.Capture();
            },
            [&] {
                zk::WriteIntProperty(setting, static_cast<int32_t>(offSetting));
                return chain.Capture();
            });
        WriteImage(input);
        const auto t0 = Clock::now();
        int32_t result = zk::iprSkipped;
        filter.Execute(&driver, request.get(), &input, result);
        rounds.bare.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    rounds.Report(state);
}

// A step on in the base setting and off in a derived one: the rounds switch
// the request's setting only, so no handler runs between the captures.
struct TwoSettings {
    Chain& chain;
    zk::prop::Handle setting;
    int32_t on, off;
    explicit TwoSettings(Chain& c)
        : chain(c)
        , setting(drivertest::Child(c.driver->GetBaseRequestCtrl(), zk::CDriver::kCtrlSetting))
        , on(static_cast<int32_t>(c.driver->GetBaseSetting())) {
        uint32_t derived = zk::kInvalidHandle;
        c.driver->CreateSettingBasedOn(derived, "Off", "Base");
        off = static_cast<int32_t>(derived);
    }
    zk::prop::Handle Processing(bool inOn, uint16_t index) const {
        return drivertest::Child(
            drivertest::Child(static_cast<uint32_t>(inOn ? on : off), zk::CDriver::kSettingImageProcessing),
            index);
    }
    // The two captures of the next round.
    void Round(Rounds& rounds) {
        rounds.Captures(
            [&] {
                zk::WriteIntProperty(setting, on);
                return chain.Capture();
            },
            [&] {
                zk::WriteIntProperty(setting, off);
                return chain.Capture();
            });
    }
};

// The Bayer step (BayerRG8, linear interpolation, delivered as RGB888Packed)
// against the bare Bayer filter on the same mosaic.
void BM_Bayer_RG8ToRGB888Packed(benchmark::State& state) {
    omp_set_num_threads(1);
    Chain chain(zk::ibpfMono8);
    chain.source->bayerParity = 1;
    TwoSettings settings(chain);
    zk::WriteStringProperty(chain.pixelFormat, "RGB888Packed");
    zk::WriteStringProperty(settings.Processing(true, zk::CBayerConversionFunc::kColorProcessing),
                            "ColorBayer");
    zk::WriteStringProperty(settings.Processing(true, zk::CBayerConversionFunc::kBayerConversionMode),
                            "LinearInterpolation");
    zk::WriteStringProperty(settings.Processing(false, zk::CBayerConversionFunc::kColorProcessing), "Raw");
    zk::WriteStringProperty(
        drivertest::Child(
            drivertest::Child(static_cast<uint32_t>(settings.off), zk::CDriver::kSettingImageDestination), 0),
        "Auto");

    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    zk::BayerMosaicConversion engine;
    zk::CImageLayout2D i0{zk::ibpfMono8}, i1{zk::ibpfMono8};
    std::vector<zk::CImageLayout2D*> intermediates{&i0, &i1};
    zk::CFltBayer filter(&engine, &intermediates);
    filter.SetOutputFormat(zk::ibpfRGB888Packed);
    filter.algorithm = zk::CFltBayer::bcmLinearInterpolation;
    filter.SetActive(true);
    zk::CImageLayout2D input{zk::ibpfMono8};
    Rounds rounds;
    for (auto _ : state) {
        settings.Round(rounds);
        // The filter releases its input: a new mosaic for every run.
        driver.InstallLayoutBuffer(&input, zk::ibpfMono8, kW, kH, 0, 0, 0, 0, false);
        input.SetAttribute(0, 1);
        int32_t result = zk::iprSkipped;
        rounds.bare.push_back(TimedExecute(filter, driver, *request, input, result));
    }
    rounds.Report(state);
}

// The colour twist step on RGB888Packed against the bare colour twist filter
// with the same matrix.
void BM_ColorTwist_RGB888Packed(benchmark::State& state) {
    omp_set_num_threads(1);
    Chain chain(zk::ibpfRGB888Packed);
    TwoSettings settings(chain);
    const auto twist = [&](bool inOn, uint16_t index) {
        return drivertest::Child(settings.Processing(inOn, zk::CColorTwistFunc::kPosition), index);
    };
    const double rows[3][4] = {{0.6, 0.3, 0.1, 4}, {0.1, 0.8, 0.1, -2}, {0.0, 0.3, 0.9, 8}};
    for (uint16_t r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            zk::WriteDoubleProperty(twist(true, uint16_t(zk::CColorTwistFunc::kTwistRow0 + r)), rows[r][c],
                                    c);
    zk::WriteStringProperty(twist(true, zk::CColorTwistFunc::kTwistEnable), "On");
    zk::WriteStringProperty(twist(false, zk::CColorTwistFunc::kTwistEnable), "Off");

    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    zk::CFltColorTwist filter;
    // Channel memory order (blue, green, red), as the step writes it.
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 3; ++c)
            filter.matrix[k][2 - c] = rows[2 - k][c];
        filter.matrix[k][3] = rows[2 - k][3];
    }
    filter.SetOutputFormat(zk::ibpfRGB888Packed);
    filter.SetActive(true);
    zk::CImageLayout2D input{zk::ibpfRGB888Packed};
    driver.InstallLayoutBuffer(&input, zk::ibpfRGB888Packed, kW, kH, 0, 0, 0, 0, false);
    Rounds rounds;
    for (auto _ : state) {
        settings.Round(rounds);
        WriteImage(input);
        const auto t0 = Clock::now();
        int32_t result = zk::iprSkipped;
        filter.Execute(&driver, request.get(), &input, result);
        rounds.bare.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    rounds.Report(state);
}

void BM_LUT_8To8(benchmark::State& state) {
    LUTAgainstFilter(state, zk::ibpfMono8, "8To8", 0x80008);
}
void BM_LUT_16To16(benchmark::State& state) {
    LUTAgainstFilter(state, zk::ibpfMono16, "16To16", 0x100010);
}

void BM_FormatConvert_Mono8ToRGB888Packed(benchmark::State& state) {
    StepAgainstFilter(state, zk::ibpfMono8, zk::ibpfRGB888Packed, "RGB888Packed");
}
void BM_FormatConvert_YUV422PackedToRGB888Packed(benchmark::State& state) {
    StepAgainstFilter(state, zk::ibpfYUV422Packed, zk::ibpfRGB888Packed, "RGB888Packed");
}

// A step's own Prepare (its Prepare minus its predecessor's) against the
// raw reads of the same properties and a memcpy of `copyBytes`.
void PrepareAgainstReads(benchmark::State& state, Chain& chain, int32_t key,
                         const std::vector<uint32_t>& ints, const std::vector<uint32_t>& doubles,
                         const std::vector<uint32_t>& vectors, size_t copyBytes) {
    chain.Capture(); // the request takes its setting and the step its tables
    zk::CProcHead* request = chain.driver->GetRequest(0);
    zk::CFuncObj* step = chain.driver->GetFuncObjects().at(key);
    zk::CFuncObj* previous = step->GetPrev();
    std::vector<unsigned char> from(copyBytes + 1), to(copyBytes + 1);
    std::vector<int32_t> vector;
    std::vector<double> own, reads, copy;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        step->Prepare(request);
        const auto t1 = Clock::now();
        previous->Prepare(request);
        const auto t2 = Clock::now();
        for (uint32_t h : ints)
            benchmark::DoNotOptimize(zk::ReadIntProperty(h));
        for (uint32_t h : doubles)
            benchmark::DoNotOptimize(zk::ReadDoubleProperty(h));
        for (uint32_t h : vectors) {
            zk::CPropertyAccess::ReadIntVector(h, vector);
            benchmark::DoNotOptimize(vector.data());
        }
        const auto t3 = Clock::now();
        if (copyBytes > 0) {
            std::memcpy(to.data(), from.data(), copyBytes);
            benchmark::DoNotOptimize(to.data());
        }
        const auto t4 = copyBytes > 0 ? Clock::now() : t3;
        own.push_back(std::chrono::duration<double>((t1 - t0) - (t2 - t1)).count());
        reads.push_back(std::chrono::duration<double>(t3 - t2).count());
        copy.push_back(std::chrono::duration<double>(t4 - t3).count());
    }
    const double o = Median(own), r = Median(reads), c = Median(copy);
    state.counters["prepare_us"] = o * 1e6;
    state.counters["reads_us"] = r * 1e6;
    state.counters["memcpy_us"] = c * 1e6;
    state.counters["to_baseline"] = r + c > 0 ? o / (r + c) : 0;
}

void BM_Prepare_Bayer(benchmark::State& state) {
    using B = zk::CBayerConversionFunc;
    Chain chain(zk::ibpfMono8);
    chain.source->bayerParity = 1;
    const zk::prop::Handle p =
        drivertest::Child(chain.driver->GetBaseSetting(), zk::CDriver::kSettingImageProcessing);
    zk::WriteStringProperty(drivertest::Child(p, B::kColorProcessing), "ColorBayer");
    const auto at = [&](uint16_t i) { return drivertest::Child(p, i); };
    const uint32_t saturation = drivertest::Child(at(B::kSaturation), B::kSaturationMode);
    const uint32_t set = at(B::kWhiteBalanceSettings1);
    const auto wb = [&](uint16_t i) { return drivertest::Child(set, i); };
    const uint32_t aoi = wb(B::kWBAoi);
    PrepareAgainstReads(state, chain, zk::cpBayer,
                        {at(B::kColorProcessing), at(B::kBayerConversionMode), saturation, saturation,
                         at(B::kSharpenThreshold), at(B::kFilter), at(B::kWhiteBalance),
                         at(B::kWhiteBalanceCalibration), drivertest::Child(aoi, 0),
                         drivertest::Child(aoi, 1), drivertest::Child(aoi, 2), drivertest::Child(aoi, 3),
                         wb(B::kWBAoiMode)},
                        {at(B::kSharpenGain), wb(B::kTotalGain), wb(B::kRedGain), wb(B::kGreenGain),
                         wb(B::kBlueGain), wb(B::kOffset)},
                        {}, 0);
}

void BM_Prepare_ColorTwist(benchmark::State& state) {
    using C = zk::CColorTwistFunc;
    Chain chain(zk::ibpfRGB888Packed);
    const zk::prop::Handle list = drivertest::Child(
        drivertest::Child(chain.driver->GetBaseSetting(), zk::CDriver::kSettingImageProcessing),
        C::kPosition);
    const auto at = [&](uint16_t i) { return drivertest::Child(list, i); };
    zk::WriteStringProperty(at(C::kTwistEnable), "On");
    std::vector<uint32_t> doubles;
    for (uint16_t r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            doubles.push_back(at(uint16_t(C::kResultingRow0 + r)));
    PrepareAgainstReads(state, chain, zk::cpColorTwist,
                        {at(C::kTwistEnable), at(C::kInputEnable), at(C::kOutputEnable)}, doubles, {}, 0);
}

// The LUT step in Gamma mode: the reads, and the four tables copied into
// the request.
void LUTPrepare(benchmark::State& state, int format, const char* mapping, size_t entries) {
    using L = zk::CImageProcFuncLUT;
    Chain chain(format);
    const zk::prop::Handle list = drivertest::Child(
        drivertest::Child(chain.driver->GetBaseSetting(), zk::CDriver::kSettingImageProcessing),
        L::kPosition);
    const auto at = [&](uint16_t i) { return drivertest::Child(list, i); };
    zk::WriteStringProperty(at(L::kLUTMappingSoftware), mapping);
    zk::WriteStringProperty(at(L::kLUTEnable), "On");
    std::vector<uint32_t> levels;
    for (uint16_t n = 0; n < 4; ++n)
        levels.push_back(drivertest::Child(drivertest::Child(at(L::kLUTs), n), L::kInputValues));
    PrepareAgainstReads(state, chain, zk::cpLUT,
                        {at(L::kLUTEnable), at(L::kLUTImplementation), at(L::kLUTMappingSoftware),
                         at(L::kLUTMode), at(L::kLUTInterpolationMode)},
                        {}, levels, 4 * entries * sizeof(int32_t));
}
void BM_Prepare_LUT_8To8(benchmark::State& state) {
    LUTPrepare(state, zk::ibpfMono8, "8To8", 256);
}
void BM_Prepare_LUT_16To16(benchmark::State& state) {
    LUTPrepare(state, zk::ibpfMono16, "16To16", 65536);
}

void BM_Prepare_FormatConvert(benchmark::State& state) {
    Chain chain(zk::ibpfMono8);
    zk::WriteStringProperty(chain.pixelFormat, "RGB888Packed");
    PrepareAgainstReads(state, chain, zk::cpFormatConvert, {chain.pixelFormat}, {}, {}, 0);
}

// ---- geometry and reformatting steps --------------------------------------------------------------

// A step of the chain against its bare filter, measured as the other steps
// are (Rounds, TwoSettings, TimedExecute): `on` sets the step up in the base
// setting, `off` switches it off in the derived one. `write` writes the
// value at the path below a setting ("ImageProcessing/Mirror/
// MirrorModeGlobal"). `filter` runs on an input of the camera's format and
// size.
using Write = std::function<void(uint32_t setting, const std::string& path, const std::string& value)>;

void GeometryStepAgainstFilter(benchmark::State& state, int format,
                               const std::function<void(uint32_t setting, const Write& write)>& on,
                               const std::function<void(uint32_t setting, const Write& write)>& off,
                               zk::CFltBase& filter) {
    omp_set_num_threads(1);
    Chain chain(format);
    TwoSettings settings(chain);
    const Write write = [](uint32_t setting, const std::string& path, const std::string& value) {
        zk::prop::Handle h = setting;
        for (size_t from = 0; from <= path.size();) {
            const size_t to = std::min(path.find('/', from), path.size());
            h = drivertest::Named(h, path.substr(from, to - from));
            from = to + 1;
        }
        zk::WriteStringProperty(h, value);
    };
    on(static_cast<uint32_t>(settings.on), write);
    off(static_cast<uint32_t>(settings.off), write);

    drivertest::TestDevice device;
    drivertest::TestDriver driver{device};
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    zk::CImageLayout2D input{format};
    filter.SetActive(true);
    Rounds rounds;
    for (auto _ : state) {
        settings.Round(rounds);
        // Some of these filters release their input: a new one for every run.
        driver.InstallLayoutBuffer(&input, format, kW, kH, 0, 0, 0, 0, false);
        int32_t result = zk::iprSkipped;
        rounds.bare.push_back(TimedExecute(filter, driver, *request, input, result));
        if (result != zk::iprApplied)
            state.SkipWithError("the bare filter did not apply");
    }
    rounds.Report(state);
}

void BM_Mirror_GlobalLeftRight_Mono8(benchmark::State& state) {
    zk::CImageLayout2D scratch{zk::ibpfMono8};
    zk::CFltMirror filter{&scratch};
    const uint32_t modes[3] = {2, 2, 2};
    filter.SetChannelModes(modes);
    filter.SetOutputFormat(zk::ibpfMono8);
    GeometryStepAgainstFilter(
        state, zk::ibpfMono8,
        [](uint32_t s, const Write& w) { w(s, "ImageProcessing/Mirror/MirrorModeGlobal", "LeftRight"); },
        [](uint32_t s, const Write& w) { w(s, "ImageProcessing/Mirror/MirrorModeGlobal", "Off"); }, filter);
    scratch.UnlockBuffer();
}
void BM_Mirror_PerChannel_RGB888Packed(benchmark::State& state) {
    zk::CImageLayout2D scratch{zk::ibpfMono8};
    zk::CFltMirror filter{&scratch};
    const uint32_t modes[3] = {1, 2, 0};
    filter.SetChannelModes(modes);
    filter.SetOutputFormat(zk::ibpfRGB888Packed);
    const std::string channels = "ImageProcessing/Mirror/MirrorChannels/Channel-";
    GeometryStepAgainstFilter(
        state, zk::ibpfRGB888Packed,
        [&](uint32_t s, const Write& w) {
            w(s, "ImageProcessing/Mirror/MirrorOperationMode", "ChannelBased");
            w(s, channels + "0/MirrorMode", "TopDown");
            w(s, channels + "1/MirrorMode", "LeftRight");
        },
        [](uint32_t s, const Write& w) { w(s, "ImageProcessing/Mirror/MirrorOperationMode", "Global"); },
        filter);
    scratch.UnlockBuffer();
}
void BM_SoftScaler_640x480To320x240Linear_Mono8(benchmark::State& state) {
    zk::CFltSoftScaler filter;
    filter.SetOutputFormat(zk::ibpfMono8);
    filter.SetInterpolationMode(1);
    filter.SetOutputSize(320, 240);
    filter.SetSourceAoi(0, 0, kW, kH);
    GeometryStepAgainstFilter(
        state, zk::ibpfMono8,
        [](uint32_t s, const Write& w) {
            w(s, "ImageDestination/ScalerInterpolationMode", "Linear");
            w(s, "ImageDestination/ImageWidth", "320");
            w(s, "ImageDestination/ImageHeight", "240");
            w(s, "ImageDestination/ScalerMode", "On");
        },
        [](uint32_t s, const Write& w) { w(s, "ImageDestination/ScalerMode", "Off"); }, filter);
}
void RotationAgainstFilter(benchmark::State& state, double angle) {
    zk::CFltRotate filter;
    filter.SetOutputFormat(zk::ibpfMono8);
    filter.angle = angle;
    GeometryStepAgainstFilter(
        state, zk::ibpfMono8,
        [angle](uint32_t s, const Write& w) {
            w(s, "ImageProcessing/Rotation/RotationAngle", std::to_string(angle));
            w(s, "ImageProcessing/Rotation/RotationEnable", "On");
        },
        [](uint32_t s, const Write& w) { w(s, "ImageProcessing/Rotation/RotationEnable", "Off"); }, filter);
}
void BM_Rotation_90_Mono8(benchmark::State& state) {
    RotationAgainstFilter(state, 90.0);
}
void BM_Rotation_45_Mono8(benchmark::State& state) {
    RotationAgainstFilter(state, 45.0);
}
void BM_ChannelSplit_Vertical_RGB888Packed(benchmark::State& state) {
    zk::CFltChannelSplit filter;
    filter.inputFormat = zk::ibpfRGB888Packed;
    filter.mode = zk::CFltChannelSplit::csmVertical;
    GeometryStepAgainstFilter(
        state, zk::ibpfRGB888Packed,
        [](uint32_t s, const Write& w) {
            w(s, "ImageProcessing/ChannelSplit/ChannelSplitMode", "Vertical");
            w(s, "ImageProcessing/ChannelSplit/ChannelSplitEnable", "On");
        },
        [](uint32_t s, const Write& w) { w(s, "ImageProcessing/ChannelSplit/ChannelSplitEnable", "Off"); },
        filter);
}
void BM_Polarisation_AngleOfPolarization_Mono8(benchmark::State& state) {
    zk::CImageLayout2D scratch{zk::ibpfMono8};
    zk::CFltPolarizedDataExtraction filter{&scratch};
    filter.settings.mode = zk::CFltPolarizedDataExtraction::kAngleOfPolarization;
    GeometryStepAgainstFilter(
        state, zk::ibpfMono8,
        [](uint32_t s, const Write& w) {
            w(s, "ImageProcessing/PolarizedDataExtraction/PolarizedDataExtractionMode",
              "AngleOfPolarization");
            w(s, "ImageProcessing/PolarizedDataExtraction/PolarizedDataExtractionEnable", "On");
        },
        [](uint32_t s, const Write& w) {
            w(s, "ImageProcessing/PolarizedDataExtraction/PolarizedDataExtractionEnable", "Off");
        },
        filter);
}
void BM_Watermark_Thickness100_Mono8(benchmark::State& state) {
    zk::CFltWatermark filter;
    filter.SetOutputFormat(zk::ibpfMono8);
    filter.thicknessMode = 1;
    filter.thickness = 100;
    GeometryStepAgainstFilter(
        state, zk::ibpfMono8,
        [](uint32_t s, const Write& w) {
            w(s, "ImageProcessing/WatermarkGenerator/WatermarkThicknessMode", "User");
            w(s, "ImageProcessing/WatermarkGenerator/WatermarkThicknessUser", "100");
            w(s, "ImageProcessing/WatermarkGenerator/WatermarkEnable", "On");
        },
        [](uint32_t s, const Write& w) { w(s, "ImageProcessing/WatermarkGenerator/WatermarkEnable", "Off"); },
        filter);
}

} // namespace

BENCHMARK(BM_Mirror_GlobalLeftRight_Mono8)->Apply(Repeated);
BENCHMARK(BM_Mirror_PerChannel_RGB888Packed)->Apply(Repeated);
BENCHMARK(BM_SoftScaler_640x480To320x240Linear_Mono8)->Apply(Repeated);
BENCHMARK(BM_Rotation_90_Mono8)->Apply(Repeated);
BENCHMARK(BM_Rotation_45_Mono8)->Apply(Repeated);
BENCHMARK(BM_ChannelSplit_Vertical_RGB888Packed)->Apply(Repeated);
BENCHMARK(BM_Polarisation_AngleOfPolarization_Mono8)->Apply(Repeated);
BENCHMARK(BM_Watermark_Thickness100_Mono8)->Apply(Repeated);
BENCHMARK(BM_FormatConvert_Mono8ToRGB888Packed)->Apply(Repeated);
BENCHMARK(BM_FormatConvert_YUV422PackedToRGB888Packed)->Apply(Repeated);
BENCHMARK(BM_Bayer_RG8ToRGB888Packed)->Apply(Repeated);
BENCHMARK(BM_ColorTwist_RGB888Packed)->Apply(Repeated);
BENCHMARK(BM_LUT_8To8)->Apply(Repeated);
BENCHMARK(BM_LUT_16To16)->Apply(Repeated);
BENCHMARK(BM_Prepare_FormatConvert)->Apply(Repeated);
BENCHMARK(BM_Prepare_Bayer)->Apply(Repeated);
BENCHMARK(BM_Prepare_ColorTwist)->Apply(Repeated);
BENCHMARK(BM_Prepare_LUT_8To8)->Apply(Repeated);
BENCHMARK(BM_Prepare_LUT_16To16)->Apply(Repeated);
