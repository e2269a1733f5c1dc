// The command parser of zkacquire: a table of commands, each with its
// positional arguments and options, parsed the same way for every command.
// A new command (capture, with "-n COUNT", "--save DIR", "--timeout MS") is
// one more row of the table; nothing here changes.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zkacquire {

// An option of a command: "--name VALUE", "--name=VALUE", "-x VALUE" and
// "-xVALUE" when it takes a value, "--name" and "-x" when it does not.
struct OptionSpec {
    std::string name;      // the long name, without "--"
    char shortName = 0;    // 0: no short form
    std::string valueName; // empty: the option takes no value
    std::string help;
    bool repeatable = false; // may be given more than once; every value is kept in order
};

struct ParsedArguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values; // options with a value, by long name (the last one given)
    std::map<std::string, std::vector<std::string>> repeated; // every value of a repeatable option
    std::set<std::string> flags;                              // options without a value that were given
    bool help = false;                                        // "--help" or "-h" was given

    bool Has(const std::string& name) const { return values.count(name) != 0 || flags.count(name) != 0; }
    std::optional<std::string> Value(const std::string& name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> Values(const std::string& name) const;
};

// What a command writes to and what the options before it said.
struct CommandContext {
    std::ostream& out;
    std::ostream& err;
    std::string driverPath;          // empty: the host's default
    std::string layout;              // the interface layout to open devices in; empty: the device's own
    bool verbose = false;            // -v: the driver's log lines reach the terminal
    bool progressOnTerminal = false; // stderr is a terminal: progress rewrites one line
};

constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

struct CommandSpec {
    std::string name;
    std::string synopsis;    // the arguments as the usage line shows them: "DEVICE NAME..."
    std::string summary;     // one line for the program's help
    std::string description; // the text of "COMMAND --help"
    size_t minArguments = 0;
    size_t maxArguments = 0; // kUnlimited for no limit
    std::vector<OptionSpec> options;
    std::function<int(CommandContext&, const ParsedArguments&)> run;
};

// A command line that cannot be understood; main answers it with exit code 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments that follow the command's name. "--" ends the
// options; everything after it is positional. "--help" makes the counts of
// positional arguments irrelevant. Throws UsageError for an unknown option,
// a missing or unexpected value, an option given twice and a wrong number of
// positional arguments.
ParsedArguments ParseCommandArguments(const CommandSpec& spec, const std::vector<std::string>& args);

// The text "PROGRAM COMMAND --help" prints.
std::string CommandHelp(const std::string& program, const CommandSpec& spec);

} // namespace zkacquire
