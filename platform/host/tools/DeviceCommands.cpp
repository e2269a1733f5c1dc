// The commands that talk to the driver: list, info, get and set.
#include "Commands.h"
#include "SettingsOptions.h"

#include "host/Error.h"
#include "host/Host.h"
#include "host/Text.h"
#include "host/Tree.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace zkacquire {
namespace {

zkhost::HostOptions OptionsOf(const CommandContext& context) {
    zkhost::HostOptions options;
    options.driverPath = context.driverPath;
    return options;
}

void PrintError(const CommandContext& context, const std::string& message) {
    context.err << "zkacquire: " << message << "\n";
}

// The rows of 'list', as a table whose columns fit their longest cell.
void PrintDeviceTable(std::ostream& out, const std::vector<zkhost::DeviceInfo>& devices) {
    std::vector<std::vector<std::string>> rows{
        {"#", "Serial", "Product", "Manufacturer", "Family", "State", "Key"}};
    const auto cell = [](const std::string& text) {
        return text.empty() ? std::string("-") : zkhost::EscapeForDisplay(text);
    };
    for (const zkhost::DeviceInfo& d : devices)
        rows.push_back({std::to_string(d.number), cell(d.serial), cell(d.product), cell(d.manufacturer),
                        cell(d.family), cell(d.state), cell(d.key)});
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size())
                line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        out << line << "\n";
    }
}

// Enumerates and opens the device the user named.
std::unique_ptr<zkhost::Device> OpenNamedDevice(zkhost::Host& host, const std::string& selector) {
    host.Enumerate();
    return host.Open(host.SelectDevice(selector));
}

// NAME=VALUE, split at the first '='.
std::pair<std::string, std::string> SplitAssignment(const std::string& arg) {
    const size_t equals = arg.find('=');
    if (equals == std::string::npos)
        throw UsageError("'" + arg + "' is not of the form NAME=VALUE");
    if (equals == 0)
        throw UsageError("'" + arg + "' names no feature");
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

} // namespace

int RunList(CommandContext& context, const ParsedArguments&) {
    zkhost::Host host(OptionsOf(context));
    const uint32_t reported = host.Enumerate();
    const std::vector<zkhost::DeviceInfo> devices = host.Devices();
    if (reported > devices.size())
        PrintError(context, "warning: the driver reports " + std::to_string(reported) +
                                " devices but published only " + std::to_string(devices.size()) +
                                " device lists below the host's list");
    if (devices.empty()) {
        context.out << "No devices found.\n";
        return kExitSuccess;
    }
    PrintDeviceTable(context.out, devices);
    return kExitSuccess;
}

int RunInfo(CommandContext& context, const ParsedArguments& args) {
    zkhost::Host host(OptionsOf(context));
    const std::unique_ptr<zkhost::Device> device = OpenNamedDevice(host, args.positional[0]);
    zkhost::Handle start = device->TreeRoot();
    if (args.positional.size() > 1) {
        const std::string& list = args.positional[1];
        start = device->Resolve(list);
        if (zkhost::TypeOf(start) != zkhost::ComponentType::List)
            throw zkhost::Error("'" + list + "' is not a list; read it with 'zkacquire get " +
                                args.positional[0] + " " + list + "'");
    }
    context.out << zkhost::FormatTree(start);
    device->Close();
    return kExitSuccess;
}

int RunGet(CommandContext& context, const ParsedArguments& args) {
    zkhost::Host host(OptionsOf(context));
    const std::unique_ptr<zkhost::Device> device = OpenNamedDevice(host, args.positional[0]);
    int result = kExitSuccess;
    for (size_t i = 1; i < args.positional.size(); ++i) {
        const std::string& name = args.positional[i];
        try {
            const std::string value = device->Get(name);
            context.out << zkhost::EscapeForDisplay(name) << " = " << zkhost::EscapeForDisplay(value) << "\n";
        } catch (const zkhost::Error& e) {
            PrintError(context, zkhost::EscapeForDisplay(e.what()));
            result = kExitFailure;
        }
    }
    device->Close();
    return result;
}

int RunSet(CommandContext& context, const ParsedArguments& args) {
    // Every assignment is checked before the device is opened, so a typo
    // writes nothing.
    std::vector<std::pair<std::string, std::string>> assignments;
    for (size_t i = 1; i < args.positional.size(); ++i)
        assignments.push_back(SplitAssignment(args.positional[i]));

    zkhost::Host host(OptionsOf(context));
    const std::unique_ptr<zkhost::Device> device = OpenNamedDevice(host, args.positional[0]);
    int result = kExitSuccess;
    for (const auto& [name, value] : assignments) {
        try {
            device->Set(name, value);
        } catch (const zkhost::Error& e) {
            PrintError(context, zkhost::EscapeForDisplay(e.what()));
            result = kExitFailure;
            continue;
        }
        try {
            const std::string shown = device->Get(name);
            context.out << zkhost::EscapeForDisplay(name) << " = " << zkhost::EscapeForDisplay(shown) << "\n";
        } catch (const zkhost::Error&) {
            context.out << zkhost::EscapeForDisplay(name) << " set\n"; // written, but it cannot be read back
        }
    }
    if (result == kExitSuccess) {
        try {
            SaveSettingIfAsked(*device, args);
        } catch (const zkhost::Error& e) {
            PrintError(context, zkhost::EscapeForDisplay(e.what()));
            result = kExitFailure;
        }
    }
    device->Close();
    return result;
}

} // namespace zkacquire
