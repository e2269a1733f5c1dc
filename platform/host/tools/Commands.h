// zkacquire's commands and its main function.
#pragma once

#include "CommandLine.h"

#include "host/Host.h"

#include <memory>
#include <utility>

#include <ostream>
#include <string>
#include <vector>

namespace zkacquire {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1; // a device or feature that does not exist, a refused value, a failed open
constexpr int kExitUsage = 2;   // a command line that cannot be understood

// Every command, in the order the help shows them.
const std::vector<CommandSpec>& Commands();

// The text "zkacquire --help" prints.
std::string ProgramHelp();

// What the process around Main offers.
struct MainEnvironment {
    bool filterDriverLog = false;  // keep the driver's log lines off stderr unless -v is given
    bool stderrIsTerminal = false; // progress may rewrite one line
};

// Runs a whole command line (without the program's name). No exception
// leaves it: every failure is a message on `err` and an exit code.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const MainEnvironment& environment = MainEnvironment());

// The layouts "--layout" takes.
const std::vector<std::string>& InterfaceLayouts();

// Enumerates and opens the device the user named, in the layout the context
// asks for. When the driver refuses the open, the error names a layout the
// device does open in, if it has one.
std::unique_ptr<zkhost::Device> OpenDevice(const CommandContext& context, zkhost::Host& host,
                                           const std::string& selector);

// NAME=VALUE, split at the first '='; throws UsageError otherwise.
std::pair<std::string, std::string> SplitAssignment(const std::string& arg);

// The commands (DeviceCommands.cpp unless noted).
int RunList(CommandContext& context, const ParsedArguments& args);
int RunInfo(CommandContext& context, const ParsedArguments& args);
int RunGet(CommandContext& context, const ParsedArguments& args);
int RunSet(CommandContext& context, const ParsedArguments& args);
int RunCall(CommandContext& context, const ParsedArguments& args);
int RunCapture(CommandContext& context, const ParsedArguments& args); // CaptureCommand.cpp
int RunGenerate(CommandContext& context, const ParsedArguments& args);
int RunFirmware(CommandContext& context, const ParsedArguments& args); // FirmwareCommand.cpp

} // namespace zkacquire
