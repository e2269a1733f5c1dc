#include "Commands.h"
#include "SettingsOptions.h"

#include "host/Error.h"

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
                    "one of them or its number; numbers may be decimal or \"0x\" hexadecimal. The\n"
                    "values last while the device stays open; with --save they are stored as the\n"
                    "setting SETTING, which 'capture --settings SETTING' loads again.\n\n") +
            kDeviceText + kNameText,
        2,
        kUnlimited,
        {SaveSettingOption()},
        RunSet});
    commands.push_back(CommandSpec{
        "capture",
        "DEVICE",
        "Capture images and print their results and the driver's statistics",
        std::string("Opens the device, requests COUNT images through the driver's image requests and\n"
                    "waits for each: one line per image with its request, result, frame number, size\n"
                    "and pixel format, a progress line after every tenth when there are more than\n"
                    "five, and at the end the driver's statistics (frames, frame rate, errors).\n"
                    "With --save, every image is written to DIR as image-NNNN.png (Mono8, Mono16 and\n"
                    "RGB images); DIR is created when it does not exist.\n\n"
                    "Fails (exit status 1) when no image arrives within the time-out, a request\n"
                    "fails or an image cannot be saved.\n\n") +
            kDeviceText,
        1,
        1,
        {OptionSpec{"count", 'n', "COUNT", "the number of images (default 1)"},
         OptionSpec{"save", 0, "DIR", "save each image as a PNG file in DIR"},
         OptionSpec{"timeout", 0, "MS", "how long to wait for each image, in ms (default 5000)"},
         LoadSettingOption()},
        RunCapture});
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
    bool help = false;
    size_t commandIndex = 0; // where the command's name stands
};

GlobalArguments ParseGlobal(const std::vector<std::string>& args) {
    GlobalArguments global;
    bool driverGiven = false;
    size_t i = 0;
    for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            global.help = true;
        } else if (arg == "--driver" || arg.rfind("--driver=", 0) == 0) {
            if (driverGiven)
                throw UsageError("the option --driver is given more than once");
            driverGiven = true;
            if (arg == "--driver") {
                if (i + 1 >= args.size())
                    throw UsageError("the option --driver needs a value (PATH)");
                global.driverPath = args[++i];
            } else {
                global.driverPath = arg.substr(9);
            }
            if (global.driverPath.empty())
                throw UsageError("the option --driver needs a path");
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    global.commandIndex = i;
    return global;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::string& command) {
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
    CommandContext context{out, err, global.driverPath};
    return spec->run(context, parsed);
}

} // namespace

const std::vector<CommandSpec>& Commands() {
    static const std::vector<CommandSpec> commands = MakeCommands();
    return commands;
}

std::string ProgramHelp() {
    std::string text = std::string("Usage: ") + kProgram +
                       " [--driver PATH] COMMAND [ARGUMENTS...]\n\n"
                       "Drives a device driver of the Halvora framework as its host: lists the devices\n"
                       "the driver finds, shows their property trees, reads and writes their features and\n"
                       "captures images.\n\n"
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
            "  -h, --help              show this help; 'zkacquire COMMAND --help' shows a command's\n"
            "\nExit status: 0 on success, 1 when a command fails, 2 for a command line that\n"
            "cannot be understood.\n";
    return text;
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string command;
    try {
        return Run(args, out, err, command);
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
