// The commands that talk to the driver: list, info, get, set and call.
#include "Commands.h"
#include "SettingsOptions.h"

#include "host/Error.h"
#include "host/Host.h"
#include "host/Paths.h"
#include "host/Producers.h"
#include "host/Properties.h"
#include "host/Text.h"
#include "host/Tree.h"

#include "propstore/PropClient.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

namespace zkacquire {
namespace {

// Names both the component looked up in the device's list and the property written through its
// handle. Error texts built on it may end up on the terminal, so lookup, reads and writes share
// this one spelling.
constexpr const char* kLayoutProperty = "InterfaceLayout";

// Each command builds its own host from these options, so the driver path from the command line
// applies to all of them alike.
zkhost::HostOptions OptionsOf(const CommandContext& context) {
    zkhost::HostOptions options;
    options.driverPath = context.driverPath;
    return options;
}

// Writes the message as it stands. Callers pass text that came from the driver, a path or a
// feature name through EscapeForDisplay first.
void PrintError(const CommandContext& context, const std::string& message) {
    context.err << "zkacquire: " << message << "\n";
}

// The rows of 'list', as a table whose columns fit their longest cell.
void PrintDeviceTable(std::ostream& out, const std::vector<zkhost::DeviceInfo>& devices) {
    // The header is row 0 of the same table, so its titles take part in the width calculation and
    // a column is never narrower than its title.
    std::vector<std::vector<std::string>> rows{
        {"#", "Serial", "Product", "Manufacturer", "Family", "State", "Key"}};
    // An empty field becomes "-", which keeps every column visibly filled. Escaping happens here,
    // before the widths are measured, because an escaped text can be longer than the original.
    const auto cell = [](const std::string& text) {
        return text.empty() ? std::string("-") : zkhost::EscapeForDisplay(text);
    };
    for (const zkhost::DeviceInfo& d : devices)
        rows.push_back({std::to_string(d.number), cell(d.serial), cell(d.product), cell(d.manufacturer),
                        cell(d.family), cell(d.state), cell(d.key)});
    // Sized from the header row. Each device row must therefore have as many cells as the header,
    // or the width lookup would run past the end; a new column needs a title and a cell.
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            // Pads to the column width plus two spaces: with a width of 6, the cell "-" is
            // followed by 6 - 1 + 2 = 7 spaces. The last column gets no padding, so lines carry no
            // trailing blanks.
            if (c + 1 < row.size())
                line += std::string(widths[c] - row[c].size() + 2, ' ');
        }
        out << line << "\n";
    }
}

// The device list's "InterfaceLayout" property, or kInvalidHandle.
zkhost::Handle LayoutProperty(const zkhost::DeviceInfo& device) {
    // A device without the property is an ordinary case here, so the lookup error becomes an
    // invalid handle that OpenDevice tests before it offers or writes a layout.
    try {
        return zkhost::FindComponent(device.list, kLayoutProperty);
    } catch (const zkhost::Error&) {
        return zkhost::kInvalidHandle;
    }
}

// Takes the layout names from the property's translation table, in the table's order. When the
// table cannot be read the result is empty, which OpenDevice treats as "no such layout" and
// LayoutThatOpens as "nothing to try".
std::vector<std::string> LayoutsOf(zkhost::Handle layout) {
    std::vector<std::string> names;
    try {
        for (const auto& entry : zk::prop::TranslationTable(layout))
            names.push_back(entry.first);
    } catch (const zk::prop::Error&) {
    }
    return names;
}

// Separates with ", " and puts nothing before the first name: {"A", "B"} gives "A, B", and an
// empty list gives an empty text.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// After a refused open: the first other layout the device opens in (it is
// opened and closed again to find out); the device's layout is left as it
// was. Empty when there is none.
std::string LayoutThatOpens(zkhost::Host& host, const zkhost::DeviceInfo& device, zkhost::Handle layout) {
    std::string current;
    // The current value is read before anything is changed. Without it there would be nothing to
    // restore, so a failed read ends the search before the first write.
    try {
        current = zkhost::ReadValueText(layout, kLayoutProperty);
    } catch (const zkhost::Error&) {
        return "";
    }
    std::string found;
    for (const std::string& other : LayoutsOf(layout)) {
        // This layout is the one whose open was just refused, so trying it again would tell
        // nothing new.
        if (other == current)
            continue;
        // A refused write and a refused open both just move on to the next name. The trial device
        // is closed at once, so it does not stay open while the caller reports the error.
        try {
            zkhost::WriteValueText(layout, kLayoutProperty, other);
            host.Open(device)->Close();
            found = other;
            break;
        } catch (const zkhost::Error&) {
        }
    }
    // Runs whether or not a layout was found. With current "A" and candidates "B" and "C", where
    // only "C" opens, the property ends at "A" again and "C" is returned. A failed restore is
    // swallowed so that the caller can still report the original open error.
    try {
        zkhost::WriteValueText(layout, kLayoutProperty, current);
    } catch (const zkhost::Error&) {
    }
    return found;
}

} // namespace

// The order matters: enumerate, select, write the layout, then open, since the layout is a
// property of the device's list and has to be set before the open it should affect. Without a
// requested layout the property is left untouched.
std::unique_ptr<zkhost::Device> OpenDevice(const CommandContext& context, zkhost::Host& host,
                                           const std::string& selector) {
    host.Enumerate();
    const zkhost::DeviceInfo device = host.SelectDevice(selector);
    const zkhost::Handle layout = LayoutProperty(device);
    if (!context.layout.empty()) {
        if (layout == zkhost::kInvalidHandle)
            throw zkhost::Error(zkhost::DeviceLabel(device) + " has no interface layout to choose");
        // Checked against the offered names before writing, so that a mistyped layout yields a
        // message listing the valid ones and the property keeps its value.
        const std::vector<std::string> offered = LayoutsOf(layout);
        if (std::find(offered.begin(), offered.end(), context.layout) == offered.end())
            throw zkhost::Error(zkhost::DeviceLabel(device) + " cannot be opened in the interface layout '" +
                                context.layout + "'; it offers: " + JoinNames(offered));
        zkhost::WriteValueText(layout, kLayoutProperty, context.layout);
    }
    try {
        return host.Open(device);
    } catch (const zkhost::Error& e) {
        // With no layout property there is no alternative to suggest, and the driver's error goes
        // on unchanged.
        if (layout == zkhost::kInvalidHandle)
            throw;
        // LayoutThatOpens handles its own zkhost errors, so the bare throw below still rethrows
        // the original open error. The search also puts back the layout that was refused,
        // including one written above.
        const std::string other = LayoutThatOpens(host, device, layout);
        if (other.empty())
            throw;
        // Only the text is extended; the original error code is carried over for callers that look
        // at it.
        throw zkhost::Error(std::string(e.what()) + "; it opens in the interface layout '" + other +
                                "' (zkacquire --layout " + other + ")",
                            e.code());
    }
}

std::pair<std::string, std::string> SplitAssignment(const std::string& arg) {
    // Only the first '=' splits, so a value may contain more of them: "A=B=C" gives "A" and "B=C".
    // "A=" is accepted and gives an empty value, while "=B" is refused below.
    const size_t equals = arg.find('=');
    if (equals == std::string::npos)
        throw UsageError("'" + arg + "' is not of the form NAME=VALUE");
    if (equals == 0)
        throw UsageError("'" + arg + "' names no feature");
    return {arg.substr(0, equals), arg.substr(equals + 1)};
}

namespace {

// Says on stderr which producers the driver will skip, and why.
void ReportProducers(const CommandContext& context) {
    const zkhost::ProducerSurvey survey = zkhost::SurveyProducers();
    // An empty search path is reported alone, because without it there are no producers to list
    // problems for.
    if (survey.pathEmpty) {
        PrintError(context, "GENICAM_GENTL64_PATH is empty: no GenTL producer is searched");
        return;
    }
    for (const zkhost::ProducerProblem& p : survey.problems)
        PrintError(context,
                   "skipped " + zkhost::EscapeForDisplay(p.path) + ": " + zkhost::EscapeForDisplay(p.reason));
}

} // namespace

int RunList(CommandContext& context, const ParsedArguments&) {
    // Before the driver loads: each producer is loaded and unloaded once.
    ReportProducers(context);
    zkhost::Host host(OptionsOf(context));
    const uint32_t reported = host.Enumerate();
    // The count from Enumerate and the published lists are compared separately: 3 reported with 2
    // lists gives a warning on stderr, and the table still shows the 2. The warning leaves the
    // exit code at success.
    const std::vector<zkhost::DeviceInfo> devices = host.Devices();
    if (reported > devices.size())
        PrintError(context, "warning: the driver reports " + std::to_string(reported) +
                                " devices but published only " + std::to_string(devices.size()) +
                                " device lists below the host's list");
    if (devices.empty()) {
        // Finding nothing is a valid answer, so it goes to the normal output and counts as
        // success.
        context.out << "No devices found.\n";
        return kExitSuccess;
    }
    PrintDeviceTable(context.out, devices);
    return kExitSuccess;
}

int RunInfo(CommandContext& context, const ParsedArguments& args) {
    zkhost::Host host(OptionsOf(context));
    // The host is declared before the device, so on an exception the device is destroyed first and
    // the host after it. The other commands here keep the same order.
    const std::unique_ptr<zkhost::Device> device = OpenDevice(context, host, args.positional[0]);
    zkhost::Handle start = device->TreeRoot();
    if (args.positional.size() > 1) {
        const std::string& list = args.positional[1];
        start = device->Resolve(list);
        // Only a list has a subtree to print; for a single feature the error spells out the
        // matching get command instead.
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
    const std::unique_ptr<zkhost::Device> device = OpenDevice(context, host, args.positional[0]);
    int result = kExitSuccess;
    // Starts at 1 because entry 0 is the device. A failed read is reported and the remaining names
    // are still read, but one failure is enough to make the exit code a failure.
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
    const std::unique_ptr<zkhost::Device> device = OpenDevice(context, host, args.positional[0]);
    int result = kExitSuccess;
    // Written in the order given, so a feature that depends on an earlier one can follow it on the
    // same command line. A refused value does not stop the later assignments.
    for (const auto& [name, value] : assignments) {
        try {
            device->Set(name, value);
        } catch (const zkhost::Error& e) {
            PrintError(context, zkhost::EscapeForDisplay(e.what()));
            result = kExitFailure;
            continue;
        }
        // The value is read back and printed because the device may hold something other than the
        // text that was sent. A failed read-back does not count as an error, since the write
        // itself succeeded.
        try {
            const std::string shown = device->Get(name);
            context.out << zkhost::EscapeForDisplay(name) << " = " << zkhost::EscapeForDisplay(shown) << "\n";
        } catch (const zkhost::Error&) {
            context.out << zkhost::EscapeForDisplay(name) << " set\n"; // written, but it cannot be read back
        }
    }
    // Saving is skipped after any refused assignment, so a partly applied set of values is not
    // stored.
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

namespace zkacquire {
namespace {

// The full name "Name@sig" of the method a user names with or without its
// signature (or by a path ending in it).
std::string MethodName(const zkhost::Device& device, const std::string& name) {
    // A name with its signature is passed on unchanged and without a search; whether it exists is
    // left to the call.
    if (name.find('@') != std::string::npos)
        return name;
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // The "@" is part of the prefix, so "Foo" matches "Foo@i" but not "FooBar@i". For a bare name
    // the first match in walk order wins.
    for (const zkhost::TreeEntry& entry : zkhost::WalkTree(device.TreeRoot(), true)) {
        if (entry.type != zkhost::ComponentType::Method || entry.name.rfind(base + "@", 0) != 0)
            continue;
        const std::string path = zkhost::PathOf(device.TreeRoot(), entry.handle);
        // Puts the signature onto the path the user typed: "A/Foo" with the entry "Foo@i" becomes
        // "A/Foo@i". The test below takes it as the whole path or as its tail after a '/', so
        // "X/A/Foo@i" matches and "XA/Foo@i" does not.
        const std::string wanted = name.substr(0, name.size() - base.size()) + entry.name;
        if (slash == std::string::npos || path == wanted ||
            (path.size() > wanted.size() &&
             path.compare(path.size() - wanted.size(), wanted.size(), wanted) == 0 &&
             path[path.size() - wanted.size() - 1] == '/'))
            return slash == std::string::npos ? entry.name : wanted;
    }
    throw zkhost::Error(zkhost::DeviceLabel(device.Info()) + " has no method '" + name + "'");
}

// The signature letter decides the type: 's' passes the text on as it is, 'i' parses a 32-bit
// number, and any other letter is refused. The index counts from 0 and is shown from 1.
zkhost::MethodArg MethodArgument(char letter, const std::string& text, size_t index) {
    const std::string which = "argument " + std::to_string(index + 1);
    if (letter == 's')
        return text;
    if (letter != 'i')
        throw UsageError(which + " is a pointer, which cannot be given on the command line");
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // value would make a good number look bad. Base 0 accepts prefixes: "0x10" is 16 and "010" is
    // 8.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // The range is checked on the wider type before the cast: 2147483648 parses but is refused,
    // where the cast would change its value. "12x" fails because parsing stops before the end.
    if (text.empty() || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX)
        throw UsageError(which + " must be a whole number, not '" + text + "'");
    return int32_t(value);
}

} // namespace

int RunCall(CommandContext& context, const ParsedArguments& args) {
    const std::string& name = args.positional[1];
    // Entries 0 and 1 are the device and the method, so at least two must be present; the rest are
    // the method's arguments.
    const std::vector<std::string> texts(args.positional.begin() + 2, args.positional.end());
    zkhost::Host host(OptionsOf(context));
    const std::unique_ptr<zkhost::Device> device = OpenDevice(context, host, args.positional[0]);
    const std::string method = MethodName(*device, name);
    // The signature is only known once the device is open and the name is resolved, so a wrong
    // argument count or type is found here, but still before the method runs.
    const zkhost::MethodSignature signature = zkhost::ParseSignature(method);
    if (signature.arguments.size() != texts.size())
        throw UsageError("'" + method + "' takes " + std::to_string(signature.arguments.size()) +
                         " argument" + (signature.arguments.size() == 1 ? "" : "s") + ", not " +
                         std::to_string(texts.size()));
    std::vector<zkhost::MethodArg> callArgs;
    for (size_t i = 0; i < texts.size(); ++i)
        callArgs.push_back(MethodArgument(signature.arguments[i], texts[i], i));
    // Clears the last error first, so that the text read after a negative result belongs to this
    // call and not to an earlier one.
    zkPropLib_SetLastError(0, "");
    const zkhost::MethodResult result = device->Call(method, callArgs);
    int code = kExitSuccess;
    switch (result.kind) {
    case 'i':
        context.out << zkhost::EscapeForDisplay(name) << " = " << result.value << "\n";
        // A negative integer is treated as a failure: the value is still printed on the normal
        // output, and the error text and code follow on stderr. Zero and positive results are
        // plain successes.
        if (result.value < 0) {
            const std::string text = zk::prop::LastErrorText();
            PrintError(context, "'" + zkhost::EscapeForDisplay(method) + "' failed" +
                                    (text.empty() ? std::string() : ": " + zkhost::EscapeForDisplay(text)) +
                                    " (code " + std::to_string(result.value) + ")");
            code = kExitFailure;
        }
        break;
    case 's':
        context.out << zkhost::EscapeForDisplay(name) << " = " << zkhost::EscapeForDisplay(result.text)
                    << "\n";
        break;
    default:
        context.out << zkhost::EscapeForDisplay(name) << " = " << result.pointer << "\n";
        break;
    }
    device->Close();
    return code;
}

int RunGenerate(CommandContext& context, const ParsedArguments& args) {
    zkhost::Host host(OptionsOf(context));
    const std::unique_ptr<zkhost::Device> device = OpenDevice(context, host, args.positional[0]);
    // Looks for the method before setting anything, so a device without it gets a clear message
    // instead of a failed property write.
    if (device->Find("CodeGeneration/GenerateCode@i") == zkhost::kInvalidHandle) {
        PrintError(context, "the device offers no code generation (no list \"CodeGeneration\")");
        device->Close();
        return kExitFailure;
    }
    // Must come before the call, which takes no arguments and so gets the file name through this
    // property. When no name is given, the property keeps its present value.
    if (args.positional.size() > 1)
        device->Set("CodeGeneration/OutputFileName", args.positional[1]);
    zkPropLib_SetLastError(0, "");
    const zkhost::MethodResult result = device->Call("CodeGeneration/GenerateCode@i");
    // LastResult is read for both outcomes: after a negative result it explains the failure on
    // stderr, otherwise it is the command's normal output.
    const std::string text = device->Get("CodeGeneration/LastResult");
    int code = kExitSuccess;
    if (result.value < 0) {
        PrintError(context, "the header was not written: " + zkhost::EscapeForDisplay(text) + " (code " +
                                std::to_string(result.value) + ")");
        code = kExitFailure;
    } else {
        context.out << zkhost::EscapeForDisplay(text) << "\n";
    }
    device->Close();
    return code;
}

} // namespace zkacquire
