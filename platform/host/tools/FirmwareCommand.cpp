// zkacquire firmware: updates a camera's firmware from a package through the
// driver's "FirmwareUpdate" list, with a progress listener that prints what
// the driver reports.
#include "Commands.h"

#include "host/Error.h"
#include "host/Host.h"
#include "host/Methods.h"
#include "host/Paths.h"
#include "host/Text.h"

#include "propstore/PropClient.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace zkacquire {
namespace {

constexpr const char* kLayoutGenICam = "GenICam";

// The record the driver hands its listener (20 bytes, no padding).
#pragma pack(push, 1)
struct Progress {
    uint32_t size;
    int32_t step;
    int32_t percent;
    double elapsed_s;
};
#pragma pack(pop)
static_assert(sizeof(Progress) == 20, "the driver's progress record");

struct ListenerContext {
    std::ostream* err = nullptr;
    zkhost::Handle status = zkhost::kInvalidHandle;
    int32_t lastPercent = -2;
};

// Runs on the thread that called the update, inside the driver's call.
int32_t OnProgress(void* userData, const Progress* progress, uint32_t size) {
    auto* context = static_cast<ListenerContext*>(userData);
    if (!context || !progress || size < sizeof(Progress))
        return 0;
    try {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.1f s", progress->elapsed_s);
        if (progress->step < 0) {
            *context->err << "firmware update: "
                          << zkhost::EscapeForDisplay(zk::prop::ReadString(context->status)) << " ("
                          << elapsed << ")\n";
        } else if (progress->percent != context->lastPercent) {
            *context->err << "firmware update: " << progress->percent << "% (" << elapsed << ")\n";
            context->lastPercent = progress->percent;
        }
    } catch (...) {
        // Progress is only shown; the update goes on.
    }
    return 0;
}

zkhost::Handle Entry(const zkhost::Device& device, const std::string& name) {
    const zkhost::Handle h = device.Find("FirmwareUpdate/" + name);
    if (h == zkhost::kInvalidHandle)
        throw zkhost::Error(zkhost::DeviceLabel(device.Info()) +
                            " cannot update its firmware through the driver (it has no 'FirmwareUpdate/" +
                            name + "')");
    return h;
}

// The listener's addresses are cleared again on every way out, so that no
// later call reaches a listener of this command.
class ListenerInstalled {
public:
    ListenerInstalled(zkhost::Handle address, zkhost::Handle userData, ListenerContext* context)
        : address_(address)
        , userData_(userData) {
        zk::prop::WritePointer(userData_, context);
        zk::prop::WritePointer(address_, reinterpret_cast<void*>(&OnProgress));
    }
    ~ListenerInstalled() {
        try {
            zk::prop::WritePointer(address_, nullptr);
            zk::prop::WritePointer(userData_, nullptr);
        } catch (...) {
        }
    }
    ListenerInstalled(const ListenerInstalled&) = delete;
    ListenerInstalled& operator=(const ListenerInstalled&) = delete;

private:
    zkhost::Handle address_;
    zkhost::Handle userData_;
};

} // namespace

int RunFirmware(CommandContext& context, const ParsedArguments& args) {
    const std::string& selector = args.positional[0];
    const std::string& package = args.positional[1];
    // The update lives in the GenICam interface layout.
    CommandContext genicam = context;
    if (genicam.layout.empty())
        genicam.layout = kLayoutGenICam;

    zkhost::HostOptions options;
    options.driverPath = context.driverPath;
    zkhost::Host host(options);
    host.Enumerate();
    {
        // The update waits until the camera has gone and come back after its
        // reset: the driver sees that only while it watches for device loss.
        const zkhost::DeviceInfo info = host.SelectDevice(selector);
        const zkhost::Handle watch = zkhost::FindComponent(info.list, "RegisterErrorEvent");
        if (watch != zkhost::kInvalidHandle)
            zk::prop::WriteInt(watch, 1);
    }
    const std::unique_ptr<zkhost::Device> device = OpenDevice(genicam, host, selector);
    zk::prop::WriteString(Entry(*device, "FileName"), package);
    if (args.Has("keep-user-sets"))
        zk::prop::WriteInt(Entry(*device, "KeepUserSets"), 1);
    zk::prop::WriteInt(Entry(*device, "ForceDowngrade"), args.Has("force-downgrade") ? 1 : 0);
    zk::prop::WriteInt(Entry(*device, "ForceOverrideSameVersion"), args.Has("force-same-version") ? 1 : 0);
    zk::prop::WriteInt(Entry(*device, "ForceBreakingChange"), args.Has("force-breaking-change") ? 1 : 0);

    ListenerContext listener;
    listener.err = &context.err;
    listener.status = Entry(*device, "UpdateStatusMessage");
    const zkhost::Handle method = Entry(*device, "UpdateDeviceFirmware@i");
    int32_t status = 0;
    {
        const ListenerInstalled installed(Entry(*device, "ProgressListenerAddress"),
                                          Entry(*device, "ProgressListenerUserDataAddress"), &listener);
        zkPropLib_SetLastError(0, "");
        status = zkhost::CallMethod(method, {}).value;
    }
    context.out << zkhost::EscapeForDisplay(zk::prop::ReadString(listener.status)) << "\n";
    int code = kExitSuccess;
    if (status != 0) {
        const std::string text = zk::prop::LastErrorText();
        context.err << "zkacquire: the firmware update failed"
                    << (text.empty() ? std::string() : ": " + zkhost::EscapeForDisplay(text)) << " (code "
                    << status << ")\n";
        code = kExitFailure;
    }
    device->Close();
    return code;
}

} // namespace zkacquire
