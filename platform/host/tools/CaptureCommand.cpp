// zkacquire capture: requests images from the driver and waits for them.
//
// Up to kInFlight requests are queued at a time so the device never waits
// for the application; each finished request is reported, saved when asked
// and unlocked before the next one is queued. Every request this command
// took is unlocked again, whatever fails.
#include "Capture.h"
#include "Commands.h"
#include "SettingsOptions.h"

#include "host/Error.h"
#include "host/Host.h"
#include "host/Text.h"

#include "propstore/PropClient.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

namespace zkacquire {
namespace {

namespace prop = zk::prop;
using zkhost::Handle;

constexpr const char* kRequestSingle = "ImageRequestSingle@ii";
constexpr const char* kRequestWaitFor = "ImageRequestWaitFor@iii";
constexpr const char* kRequestUnlock = "ImageRequestUnlock@ii";

// Status codes of the image-request methods this command tells apart.
constexpr int32_t kNoFreeRequest = -2118;
constexpr int32_t kWaitTimedOut = -2119;

constexpr uint32_t kInFlight = 4;
constexpr int32_t kRequestControl = 0; // the device's "Base" request control
constexpr int32_t kResultQueue = 0;

// The driver's image buffer pixel formats a PNG can hold.
constexpr int32_t kMono8 = 1;
constexpr int32_t kMono16 = 2;
constexpr int32_t kRGB888Packed = 9;  // blue, green, red in memory
constexpr int32_t kBGR888Packed = 22; // red, green, blue in memory

// Set by SIGINT and SIGTERM while a capture runs: the loop stops at the next image.
volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void RequestStop(int) {
    gStopRequested = 1;
}

// SIGINT and SIGTERM handlers for the life of a capture; the earlier ones
// come back afterwards.
class StopSignals {
public:
    StopSignals() {
        gStopRequested = 0;
        struct sigaction action {};
        action.sa_handler = RequestStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // interrupt blocking calls
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    static bool Requested() { return gStopRequested != 0; }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// A wait for an image is cut into slices this long, so a stop request is
// seen soon even when no image comes.
constexpr int32_t kWaitSliceMs = 100;

uint32_t ParseWhole(const std::string& option, const std::string& text, uint32_t minimum) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < minimum || value > 0x7FFFFFFFu)
        throw UsageError("the option " + option + " needs a whole number from " + std::to_string(minimum) +
                         " to 2147483647, not '" + text + "'");
    return value;
}

// The driver's message for a failed method call: its status and, when it
// set one, its last-error text.
std::string DriverReason(int32_t status) {
    const std::string text = prop::LastErrorText();
    std::string reason = text.empty() ? std::string() : zkhost::EscapeForDisplay(text) + " ";
    return reason + "(code " + std::to_string(status) + ")";
}

int32_t CallInt(zkhost::Device& device, const char* method, const std::vector<zkhost::MethodArg>& args) {
    zkPropLib_SetLastError(0, "");
    return device.Call(method, args).value;
}

// The properties of one request that this command reads.
struct RequestProperties {
    Handle result = zkhost::kInvalidHandle;
    Handle frameNumber = zkhost::kInvalidHandle; // may be missing
    Handle data = zkhost::kInvalidHandle;
    Handle size = zkhost::kInvalidHandle;
    Handle width = zkhost::kInvalidHandle;
    Handle height = zkhost::kInvalidHandle;
    Handle pixelFormat = zkhost::kInvalidHandle;
    Handle linePitch = zkhost::kInvalidHandle;
};

// What a finished request holds.
struct CapturedImage {
    int32_t request = -1;
    int32_t result = 0;
    std::string resultText;
    int64_t frameNumber = -1;
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pixelFormat = 0;
    std::string pixelFormatText;
    int64_t linePitch = 0;
};

class RequestReader {
public:
    explicit RequestReader(zkhost::Device& device)
        : device_(device) {}

    CapturedImage Read(int32_t request) {
        const RequestProperties& p = PropertiesOf(request);
        CapturedImage image;
        image.request = request;
        try {
            image.result = prop::ReadInt(p.result);
            image.resultText = prop::ReadText(p.result);
            if (p.frameNumber != zkhost::kInvalidHandle)
                image.frameNumber = prop::ReadInt64(p.frameNumber);
            image.data = static_cast<const uint8_t*>(prop::ReadPointer(p.data));
            image.size = prop::ReadInt64(p.size);
            image.width = prop::ReadInt(p.width);
            image.height = prop::ReadInt(p.height);
            image.pixelFormat = prop::ReadInt(p.pixelFormat);
            image.pixelFormatText = prop::ReadText(p.pixelFormat);
            image.linePitch = prop::ReadInt64(p.linePitch);
        } catch (const prop::Error& e) {
            throw zkhost::Error("cannot read request " + std::to_string(request) + ": " + e.what(), e.code());
        }
        return image;
    }

private:
    const RequestProperties& PropertiesOf(int32_t request) {
        auto it = cache_.find(request);
        if (it != cache_.end())
            return it->second;
        const std::string list = "Requests/Entry " + std::to_string(request) + "/";
        RequestProperties p;
        p.result = device_.Resolve(list + "Result");
        p.frameNumber = device_.Find(list + "Info/FrameNr");
        p.data = device_.Resolve(list + "Image/Data");
        p.size = device_.Resolve(list + "Image/Size");
        p.width = device_.Resolve(list + "Image/Width");
        p.height = device_.Resolve(list + "Image/Height");
        p.pixelFormat = device_.Resolve(list + "Image/PixelFormat");
        p.linePitch = device_.Resolve(list + "Image/LinePitch");
        return cache_.emplace(request, p).first->second;
    }

    zkhost::Device& device_;
    std::map<int32_t, RequestProperties> cache_;
};

// A request this command waited for; unlocked when it goes.
class FinishedRequest {
public:
    FinishedRequest(zkhost::Device& device, int32_t request)
        : device_(device)
        , request_(request) {}
    ~FinishedRequest() {
        if (request_ >= 0) {
            try {
                CallInt(device_, kRequestUnlock, {request_});
            } catch (...) {
                // Closing the device frees it as well.
            }
        }
    }
    FinishedRequest(const FinishedRequest&) = delete;
    FinishedRequest& operator=(const FinishedRequest&) = delete;

    // Unlocks the request now; throws Error when the driver refuses.
    void Unlock() {
        const int32_t request = request_;
        request_ = -1;
        const int32_t status = CallInt(device_, kRequestUnlock, {request});
        if (status < 0)
            throw zkhost::Error(
                "unlocking request " + std::to_string(request) + " failed: " + DriverReason(status), status);
    }

private:
    zkhost::Device& device_;
    int32_t request_;
};

std::string Geometry(const CapturedImage& image) {
    return std::to_string(image.width) + "x" + std::to_string(image.height) + " " +
           zkhost::EscapeForDisplay(image.pixelFormatText);
}

// The image as the PNG writer takes it; throws Error when the request's
// description does not fit the data it claims.
PngImage PngImageOf(uint32_t index, const CapturedImage& image) {
    if (image.width <= 0 || image.height <= 0 || image.linePitch <= 0 || !image.data)
        throw zkhost::Error("image " + std::to_string(index) + " holds no image data (" + Geometry(image) +
                            ", line pitch " + std::to_string(image.linePitch) + ")");
    const std::optional<PngPixelLayout> layout = PngLayoutOf(image.pixelFormat);
    if (!layout)
        throw zkhost::Error(
            "image " + std::to_string(index) + " has the pixel format " +
            zkhost::EscapeForDisplay(image.pixelFormatText) +
            ", which cannot be saved as PNG (Mono8, Mono16, RGB888Packed and BGR888Packed can)");
    const uint64_t line = PngLineBytes(*layout, uint32_t(image.width));
    const uint64_t needed = uint64_t(image.linePitch) * uint64_t(image.height - 1) + line;
    if (image.size > 0 && needed > uint64_t(image.size))
        throw zkhost::Error("image " + std::to_string(index) + " claims " + Geometry(image) +
                            " with a line pitch of " + std::to_string(image.linePitch) +
                            " bytes, more than its " + std::to_string(image.size) + " bytes of data");
    PngImage png;
    png.data = image.data;
    png.width = uint32_t(image.width);
    png.height = uint32_t(image.height);
    png.linePitch = size_t(image.linePitch);
    png.layout = *layout;
    return png;
}

// Creates the folder when needed and checks that files can be made in it.
void PrepareFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw zkhost::Error("cannot create the folder '" + folder + "': " + ec.message());
    if (!fs::is_directory(folder, ec))
        throw zkhost::Error("'" + folder + "' is not a folder");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throw zkhost::Error("cannot write to the folder '" + folder + "'");
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Starts the acquisition for the capture when the application starts and
// stops it ("AcquisitionStartStopBehaviour" is "User", as with every GenTL
// device), and stops it again on every way out.
class UserAcquisition {
public:
    explicit UserAcquisition(zkhost::Device& device)
        : device_(device) {
        if (device.Find(kStartStopBehaviour) == zkhost::kInvalidHandle ||
            device.Get(kStartStopBehaviour) != "User")
            return;
        const int32_t status = CallInt(device, kAcquisitionStart, {});
        if (status < 0)
            throw zkhost::Error("starting the acquisition failed: " + DriverReason(status), status);
        started_ = true;
    }
    ~UserAcquisition() {
        if (!started_)
            return;
        try {
            CallInt(device_, kAcquisitionStop, {});
        } catch (...) {
            // The device closes next; that stops the acquisition too.
        }
    }
    UserAcquisition(const UserAcquisition&) = delete;
    UserAcquisition& operator=(const UserAcquisition&) = delete;

private:
    static constexpr const char* kStartStopBehaviour = "AcquisitionStartStopBehaviour";
    // By path: the camera's own command of that name may stand nearer the top.
    static constexpr const char* kAcquisitionStart = "Methods/AcquisitionStart@i";
    static constexpr const char* kAcquisitionStop = "Methods/AcquisitionStop@i";
    zkhost::Device& device_;
    bool started_ = false;
};

class Capture {
public:
    Capture(CommandContext& context, zkhost::Device& device, const CaptureOptions& options)
        : context_(context)
        , device_(device)
        , options_(options)
        , reader_(device) {}

    // Captures every image, or until a stop is requested; throws Error when
    // the driver fails or saving fails. Returns the number of images whose
    // request reported a failure.
    uint32_t Run() {
        // The first requests go in before the start, so the streams have
        // buffers when they start.
        QueueRequests();
        const UserAcquisition acquisition(device_);
        while (finished_ < options_.count && !StopSignals::Requested()) {
            QueueRequests();
            if (!FinishOne())
                break;
        }
        EndProgress();
        return failed_;
    }

    uint32_t Saved() const { return saved_; }
    uint32_t Finished() const { return finished_; }

private:
    void QueueRequests() {
        while (queued_ < options_.count && inFlight_ < kInFlight) {
            const int32_t status = CallInt(device_, kRequestSingle, {kRequestControl});
            if (status == kNoFreeRequest && inFlight_ > 0)
                return; // every request is busy: the next result frees one
            if (status < 0)
                throw zkhost::Error("requesting image " + std::to_string(queued_) +
                                        " failed: " + DriverReason(status),
                                    status);
            ++queued_;
            ++inFlight_;
        }
    }

    // Waits for the next image; false when a stop was requested first.
    bool FinishOne() {
        int32_t request = kWaitTimedOut;
        for (int32_t waited = 0;;) {
            const int32_t slice = std::min(kWaitSliceMs, options_.timeoutMs - waited);
            request = CallInt(device_, kRequestWaitFor, {std::max(slice, 0), kResultQueue});
            waited += std::max(slice, 0);
            if (request != kWaitTimedOut || waited >= options_.timeoutMs)
                break;
            if (StopSignals::Requested())
                return false;
        }
        if (request == kWaitTimedOut)
            throw zkhost::Error("no image arrived within " + std::to_string(options_.timeoutMs) +
                                    " ms (image " + std::to_string(finished_) + " of " +
                                    std::to_string(options_.count) + ")",
                                request);
        if (request < 0)
            throw zkhost::Error("waiting for image " + std::to_string(finished_) +
                                    " failed: " + DriverReason(request),
                                request);
        --inFlight_;
        FinishedRequest finished(device_, request);
        const uint32_t index = finished_++;
        const CapturedImage image = reader_.Read(request);
        Report(index, image);
        finished.Unlock();
        Progress();
        return true;
    }

    void Report(uint32_t index, const CapturedImage& image) {
        std::string line = "image " + std::to_string(index) + ": request " + std::to_string(image.request) +
                           ", " + zkhost::EscapeForDisplay(image.resultText);
        if (image.frameNumber >= 0)
            line += ", frame " + std::to_string(image.frameNumber);
        if (image.result != 0) {
            ++failed_;
            context_.out << line << " (result " << image.result << ")\n";
            return;
        }
        line += ", " + Geometry(image);
        if (options_.saveFolder) {
            const std::string path = JoinPath(*options_.saveFolder, ImageFileName(index));
            WritePng(path, PngImageOf(index, image));
            ++saved_;
            line += ", saved " + zkhost::EscapeForDisplay(path);
        }
        context_.out << line << "\n";
    }

    // Progress goes to stderr, so stdout keeps one line per image. On a
    // terminal one line is rewritten after every image.
    void Progress() {
        if (options_.count <= kFewImages)
            return;
        if (context_.progressOnTerminal) {
            context_.err << "\rprogress: " << finished_ << " of " << options_.count << " images"
                         << std::flush;
            progressShown_ = true;
            return;
        }
        const uint32_t step = std::max<uint32_t>(1, options_.count / 10);
        if (finished_ % step == 0 || finished_ == options_.count)
            context_.err << "progress: " << finished_ << " of " << options_.count << " images\n";
    }

    void EndProgress() {
        if (progressShown_)
            context_.err << "\n" << std::flush;
        progressShown_ = false;
    }

    CommandContext& context_;
    zkhost::Device& device_;
    const CaptureOptions& options_;
    RequestReader reader_;
    uint32_t queued_ = 0;
    uint32_t inFlight_ = 0;
    uint32_t finished_ = 0;
    uint32_t failed_ = 0;
    uint32_t saved_ = 0;
    bool progressShown_ = false;
};

// The driver's statistics, as far as it publishes them.
void PrintStatistics(CommandContext& context, const zkhost::Device& device) {
    static const std::pair<const char*, const char*> kShown[] = {
        {"frames", "Statistics/FrameCount"},
        {"frame rate", "Statistics/FramesPerSecond"},
        {"errors", "Statistics/ErrorCount"},
    };
    context.out << "statistics:";
    const char* separator = " ";
    for (const auto& [label, path] : kShown) {
        std::string value = "-";
        try {
            if (device.Find(path) != zkhost::kInvalidHandle)
                value = zkhost::EscapeForDisplay(device.Get(path));
        } catch (const zkhost::Error&) {
        }
        if (std::string(label) == "frame rate")
            value = FrameRateText(value);
        context.out << separator << label << " " << value;
        separator = ", ";
    }
    context.out << "\n";
}

} // namespace

CaptureOptions ParseCaptureOptions(const ParsedArguments& args) {
    CaptureOptions options;
    if (const auto count = args.Value("count"))
        options.count = ParseWhole("-n", *count, 1);
    if (const auto timeout = args.Value("timeout"))
        options.timeoutMs = int32_t(ParseWhole("--timeout", *timeout, 0));
    if (const auto folder = args.Value("save")) {
        if (folder->empty())
            throw UsageError("the option --save needs a folder");
        options.saveFolder = *folder;
    }
    for (const std::string& assignment : args.Values("set"))
        options.settings.push_back(SplitAssignment(assignment));
    return options;
}

std::string FrameRateText(const std::string& value) {
    char* end = nullptr;
    const double rate = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !std::isfinite(rate))
        return value;
    char text[48];
    std::snprintf(text, sizeof text, "%.2f", rate);
    return text;
}

std::optional<PngPixelLayout> PngLayoutOf(int32_t driverPixelFormat) {
    switch (driverPixelFormat) {
    case kMono8:
        return PngPixelLayout::Mono8;
    case kMono16:
        return PngPixelLayout::Mono16;
    case kRGB888Packed:
        return PngPixelLayout::BGR8;
    case kBGR888Packed:
        return PngPixelLayout::RGB8;
    default:
        return std::nullopt;
    }
}

std::string ImageFileName(uint32_t index) {
    std::string number = std::to_string(index);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    return "image-" + number + ".png";
}

int RunCapture(CommandContext& context, const ParsedArguments& args) {
    const CaptureOptions options = ParseCaptureOptions(args);
    // The folder is checked before the device opens, so a typo costs no capture.
    if (options.saveFolder)
        PrepareFolder(*options.saveFolder);

    zkhost::HostOptions hostOptions;
    hostOptions.driverPath = context.driverPath;
    zkhost::Host host(hostOptions);
    const std::unique_ptr<zkhost::Device> device = OpenDevice(context, host, args.positional[0]);
    try {
        LoadSettingIfAsked(*device, args);
    } catch (const zkhost::Error& e) {
        context.err << "zkacquire: " << zkhost::EscapeForDisplay(e.what()) << "\n";
        device->Close();
        return kExitFailure;
    }
    // Every setting before the first request; a refused one ends the command.
    for (const auto& [name, value] : options.settings)
        device->Set(name, value);

    const StopSignals signals;
    Capture capture(context, *device, options);
    int result = kExitSuccess;
    try {
        const uint32_t failed = capture.Run();
        if (failed > 0) {
            context.err << "zkacquire: " << failed << " of " << capture.Finished() << " images failed\n";
            result = kExitFailure;
        }
    } catch (const zkhost::Error& e) {
        context.err << "zkacquire: " << zkhost::EscapeForDisplay(e.what()) << "\n";
        result = kExitFailure;
    }
    if (StopSignals::Requested()) {
        context.err << "zkacquire: capture stopped after " << capture.Finished() << " of " << options.count
                    << " images\n";
        result = kExitInterrupted;
    }
    PrintStatistics(context, *device);
    if (options.saveFolder)
        context.out << "saved " << capture.Saved() << " image" << (capture.Saved() == 1 ? "" : "s") << " in "
                    << zkhost::EscapeForDisplay(*options.saveFolder) << "\n";
    context.out << std::flush;
    device->Close();
    return result;
}

} // namespace zkacquire
