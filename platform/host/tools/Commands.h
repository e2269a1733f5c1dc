// zkacquire's commands and its main function.
#pragma once

#include "CommandLine.h"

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

// Runs a whole command line (without the program's name). No exception
// leaves it: every failure is a message on `err` and an exit code.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The commands (DeviceCommands.cpp unless noted).
int RunList(CommandContext& context, const ParsedArguments& args);
int RunInfo(CommandContext& context, const ParsedArguments& args);
int RunGet(CommandContext& context, const ParsedArguments& args);
int RunSet(CommandContext& context, const ParsedArguments& args);
int RunCapture(CommandContext& context, const ParsedArguments& args); // CaptureCommand.cpp

} // namespace zkacquire
