#include "Commands.h"
#include "SettingsOptions.h"

#include "host/Error.h"
#include "host/LogFilter.h"

#include <algorithm>
#include <exception>

namespace zkacquire {
namespace {

constexpr const char* kProgram = "zkacquire";

const char* const kDeviceText = "DEVICE is a device's number from 'zkacquire list' or its serial number.\n";
const char* const kNameText =
    "NAME is the name of a feature or its path in the device's tree (names joined by '/',\n"
    "such as \"Statistics/FrameCount\"); a path's first name may stand anywhere in the tree.\n";

std::vector<CommandSpec> MakeCommands() {
    std::vector<CommandSpec> commands;
    commands.push_back(
        CommandSpec{"list",
                    "",
                    "List the devices the driver finds, one line each, numbered from 0",
                    "Enumerates the devices and prints one line per device: its number, serial number,\n"
                    "product, manufacturer, family, state and the key the driver files it under.\n",
                    0,
                    0,
                    {},
                    RunList});
    commands.push_back(CommandSpec{
        "info",
        "DEVICE [LIST]",
        "Show the property tree of a device, or one list of it",
        std::string("Opens the device and prints its property tree: lists end in '/', methods\n"
                    "carry their signature, features show their value, kind, access and the values\n"
                    "they accept. Hidden features are left out. With LIST (a name or path), only\n"
                    "that list is shown.\n\n") +
            kDeviceText,
        1,
        2,
        {},
        RunInfo});
    commands.push_back(
        CommandSpec{"get",
                    "DEVICE NAME...",
                    "Print the values of features",
                    std::string("Opens the device and prints \"NAME = VALUE\" for each NAME.\n\n") +
                        kDeviceText + kNameText,
                    2,
                    kUnlimited,
                    {},
                    RunGet});
    commands.push_back(CommandSpec{
        "set",
        "DEVICE NAME=VALUE...",
        "Write features",
        std::string("Opens the device, writes each VALUE to its feature in the order given and prints\n"
                    "the value the feature holds afterwards. A feature with a list of choices takes\n"
                    "one of them by name or by its value (the number the device gives the entry, such\n"
                    "as PixelFormat=0x01080001 for Mono8; not its place in the list); numbers may be\n"
                    "decimal or \"0x\" hexadecimal. A refused value is reported with the reason (below\n"
                    "the minimum, above the maximum, off the increment, read-only, not an entry).\n"
                    "The values last while the device stays open: to capture with them, give them to\n"
                    "'capture --set', or store them with --save as the setting SETTING, which\n"
                    "'capture --settings SETTING' loads again.\n\n") +
            kDeviceText + kNameText,
        2,
        kUnlimited,
        {SaveSettingOption()},
        RunSet});
    commands.push_back(CommandSpec{
        "call",
        "DEVICE NAME [ARG...]",
        "Run a method or a command feature and print its result",
        std::string("Opens the device and calls the method NAME (\"ResetStatistics\", or with its\n"
                    "signature \"ResetStatistics@i\") with the ARGs, which must match its signature:\n"
                    "whole numbers for 'i', texts for 's'. A camera's command feature (TriggerSoftware,\n"
                    "UserSetSave) is such a method. Prints \"NAME = RESULT\"; fails (exit status 1)\n"
                    "when the method returns a negative status.\n\n") +
            kDeviceText,
        2,
        kUnlimited,
        {},
        RunCall});
    commands.push_back(CommandSpec{
        "capture",
        "DEVICE",
        "Capture images and print their results and the driver's statistics",
        std::string("Opens the device, requests COUNT images through the driver's image requests and\n"
                    "waits for each: one line per image with its request, result, frame number, size\n"
                    "and pixel format, a progress line after every tenth when there are more than\n"
                    "five, and at the end the driver's statistics (frames, frame rate, errors).\n"
                    "With --save, every image is written to DIR as image-NNNN.png (Mono8, Mono16 and\n"
                    "RGB images); DIR is created when it does not exist. Each --set NAME=VALUE is\n"
                    "written after the device opens and before the first image is requested, in the\n"
                    "order given; a refused value ends the command before any image.\n"
                    "One line per image goes to standard output; progress goes to standard error.\n"
                    "Ctrl-C (SIGINT) or SIGTERM stops the capture at the next image: the statistics\n"
                    "are printed and the exit status is 130.\n\n"
                    "Fails (exit status 1) when no image arrives within the time-out, a request\n"
                    "fails or an image cannot be saved.\n\n") +
            kDeviceText,
        1,
        1,
        {OptionSpec{"count", 'n', "COUNT", "the number of images (default 1)"},
         OptionSpec{"save", 0, "DIR", "save each image as a PNG file in DIR"},
         OptionSpec{"timeout", 0, "MS", "how long to wait for each image, in ms (default 5000)"},
         OptionSpec{"set", 0, "NAME=VALUE", "write a feature before capturing (may be repeated)", true},
         LoadSettingOption()},
        RunCapture});
    commands.push_back(CommandSpec{
        "generate",
        "DEVICE [FILE]",
        "Write a C++ header of typed access to the device's features",
        std::string("Opens the device and lets the driver write a C++ wrapper header: one class per\n"
                    "feature list and one enumeration per feature with a fixed set of values. With\n"
                    "FILE the header goes there, otherwise to the driver's default name (the list\n"
                    "\"CodeGeneration\", property \"OutputFileName\"). Prints the driver's result\n"
                    "text; fails (exit status 1) when the header could not be written.\n\n") +
            kDeviceText,
        1,
        2,
        {},
        RunGenerate});
    commands.push_back(CommandSpec{
        "firmware",
        "DEVICE PACKAGE",
        "Update a camera's firmware from an update package",
        std::string("Opens the device (in the interface layout GenICam unless --layout says otherwise)\n"
                    "and updates its firmware from PACKAGE, an update package (\"*.zku\", a ZIP\n"
                    "archive with \"packageDescription.xml\"). The package is checked before anything\n"
                    "reaches the camera; then the firmware is written, the camera restarts and is\n"
                    "waited for (this takes a while). Progress goes to standard error; the driver's\n"
                    "final status text goes to standard output. The camera's user sets are kept\n"
                    "(the driver's default; --keep-user-sets says so explicitly). A package whose\n"
                    "firmware is older, the same, or across an incompatible change is refused\n"
                    "unless the matching --force option is given.\n\n"
                    "Fails (exit status 1) when the package is refused or the update fails.\n\n") +
            kDeviceText,
        2,
        2,
        {OptionSpec{"keep-user-sets", 0, "", "save the user sets before and restore them after the update"},
         OptionSpec{"force-downgrade", 0, "", "allow a firmware older than the camera's"},
         OptionSpec{"force-same-version", 0, "", "allow the firmware the camera already runs"},
         OptionSpec{"force-breaking-change", 0, "", "allow an update across an incompatible change"}},
        RunFirmware});
    return commands;
}

const CommandSpec* FindCommand(const std::string& name) {
    for (const CommandSpec& command : Commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

// The options before the command.
struct GlobalArguments {
    std::string driverPath;
    std::string layout;
    bool verbose = false;
    bool help = false;
    size_t commandIndex = 0; // where the command's name stands
};

// "--name VALUE" or "--name=VALUE" at args[i]; false when args[i] is not
// that option. Advances i past a separate value.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
               const char* valueName, bool& given, std::string& value) {
    const std::string& arg = args[i];
    const std::string option = "--" + name;
    if (arg != option && arg.rfind(option + "=", 0) != 0)
        return false;
    if (given)
        throw UsageError("the option " + option + " is given more than once");
    given = true;
    if (arg == option) {
        if (i + 1 >= args.size())
            throw UsageError("the option " + option + " needs a value (" + valueName + ")");
        value = args[++i];
    } else {
        value = arg.substr(option.size() + 1);
    }
    if (value.empty())
        throw UsageError("the option " + option + " needs a value (" + valueName + ")");
    return true;
}

GlobalArguments ParseGlobal(const std::vector<std::string>& args) {
    GlobalArguments global;
    bool driverGiven = false, layoutGiven = false;
    size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            global.help = true;
        } else if (arg == "--verbose" || arg == "-v") {
            global.verbose = true;
        } else if (TakeValue(args, i, "driver", "PATH", driverGiven, global.driverPath)) {
        } else if (TakeValue(args, i, "layout", "LAYOUT", layoutGiven, global.layout)) {
            const auto& known = InterfaceLayouts();
            if (std::find(known.begin(), known.end(), global.layout) == known.end())
                throw UsageError("unknown interface layout '" + global.layout +
                                 "': it is GenICam or DeviceSpecific");
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    global.commandIndex = i;
    return global;
}

// Set up before the driver loads and kept to the end of the process: the
// driver's last log lines come from its static objects, after main.
void FilterDriverLog() {
    static zkhost::DriverLogFilter filter;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::string& command,
        const MainEnvironment& environment) {
    const GlobalArguments global = ParseGlobal(args);
    if (global.commandIndex >= args.size()) {
        if (global.help) {
            out << ProgramHelp();
            return kExitSuccess;
        }
        throw UsageError("no command given");
    }
    const CommandSpec* spec = FindCommand(args[global.commandIndex]);
    if (!spec)
        throw UsageError("unknown command '" + args[global.commandIndex] + "'");
    command = spec->name;
    if (global.help) {
        out << CommandHelp(kProgram, *spec);
        return kExitSuccess;
    }
    const ParsedArguments parsed = ParseCommandArguments(
        *spec, std::vector<std::string>(args.begin() + global.commandIndex + 1, args.end()));
    if (parsed.help) {
        out << CommandHelp(kProgram, *spec);
        return kExitSuccess;
    }
    CommandContext context{
        out, err, global.driverPath, global.layout, global.verbose, environment.stderrIsTerminal};
    if (environment.filterDriverLog && !global.verbose)
        FilterDriverLog();
    return spec->run(context, parsed);
}

} // namespace

const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = MakeCommands();
    return commands;
}

std::string ProgramHelp() {
    std::string text = std::string("Usage: ") + kProgram +
                       " [--driver PATH] [--layout LAYOUT] [-v] COMMAND [ARGUMENTS...]\n\n"
                       "Drives a device driver of the Halvora framework as its host: lists the devices\n"
                       "the driver finds, shows their property trees, reads and writes their features,\n"
                       "captures images and updates firmware.\n\n"
                       "Commands:\n";
    for (const CommandSpec& command : Commands()) {
        std::string left = command.name + (command.synopsis.empty() ? "" : " " + command.synopsis);
        left.resize(std::max<size_t>(left.size() + 2, 26), ' ');
        text += "  " + left + command.summary + "\n";
    }
    text += std::string("\n") + kDeviceText + kNameText +
            "\nOptions:\n"
            "  --driver PATH           the driver library to load (default: libzkGenTLConsumer.so\n"
            "                          in the folder of the host library)\n"
            "  --layout LAYOUT         open devices in the interface layout GenICam or DeviceSpecific\n"
            "                          (default: the device's own choice)\n"
            "  -v, --verbose           show the driver's own log lines on standard error (by default\n"
            "                          only those that report an error or a warning are shown)\n"
            "  -h, --help              show this help; 'zkacquire COMMAND --help' shows a command's\n"
            "\nExit status: 0 on success, 1 when a command fails, 2 for a command line that\n"
            "cannot be understood.\n";
    return text;
}

const std::vector<std::string>& InterfaceLayouts() {
    static const std::vector<std::string> layouts = {"GenICam", "DeviceSpecific"};
    return layouts;
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const MainEnvironment& environment) {
    std::string command;
    try {
        return Run(args, out, err, command, environment);
    } catch (const UsageError& e) {
        err << kProgram << ": " << e.what() << "\n"
            << "Try '" << kProgram << (command.empty() ? "" : " " + command) << " --help'.\n";
        return kExitUsage;
    } catch (const zkhost::Error& e) {
        err << kProgram << ": " << e.what() << "\n";
        return kExitFailure;
    } catch (const std::exception& e) {
        err << kProgram << ": unexpected failure: " << e.what() << "\n";
        return kExitFailure;
    } catch (...) {
        err << kProgram << ": unexpected failure\n";
        return kExitFailure;
    }
}

} // namespace zkacquire
