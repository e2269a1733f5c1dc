#include "CommandLine.h"

namespace zkacquire {
namespace {

const OptionSpec kHelpOption{"help", 'h', "", "show this help"};

const OptionSpec* FindLong(const CommandSpec& spec, const std::string& name) {
    if (name == kHelpOption.name)
        return &kHelpOption;
    for (const OptionSpec& option : spec.options)
        if (option.name == name)
            return &option;
    return nullptr;
}

const OptionSpec* FindShort(const CommandSpec& spec, char name) {
    if (name == kHelpOption.shortName)
        return &kHelpOption;
    for (const OptionSpec& option : spec.options)
        if (option.shortName != 0 && option.shortName == name)
            return &option;
    return nullptr;
}

std::string Spelling(const OptionSpec& option) {
    return "--" + option.name;
}

void Record(const OptionSpec& option, const std::optional<std::string>& value, ParsedArguments& parsed) {
    if (&option == &kHelpOption) {
        parsed.help = true;
        return;
    }
    if (option.repeatable && value) {
        parsed.values[option.name] = *value;
        parsed.repeated[option.name].push_back(*value);
        return;
    }
    if (parsed.Has(option.name))
        throw UsageError("the option " + Spelling(option) + " is given more than once");
    if (value)
        parsed.values[option.name] = *value;
    else
        parsed.flags.insert(option.name);
}

// "--name", "--name=VALUE" or "--name VALUE"; returns how many arguments it used.
size_t ParseLong(const CommandSpec& spec, const std::vector<std::string>& args, size_t i,
                 ParsedArguments& parsed) {
    const std::string body = args[i].substr(2);
    const size_t equals = body.find('=');
    const std::string name = body.substr(0, equals);
    const OptionSpec* option = FindLong(spec, name);
    if (!option)
        throw UsageError("'" + spec.name + "' has no option --" + name);
    if (option->valueName.empty()) {
        if (equals != std::string::npos)
            throw UsageError("the option --" + name + " takes no value");
        Record(*option, std::nullopt, parsed);
        return 1;
    }
    if (equals != std::string::npos) {
        Record(*option, body.substr(equals + 1), parsed);
        return 1;
    }
    if (i + 1 >= args.size())
        throw UsageError("the option --" + name + " needs a value (" + option->valueName + ")");
    Record(*option, args[i + 1], parsed);
    return 2;
}

// "-x", "-xVALUE" or "-x VALUE"; returns how many arguments it used.
size_t ParseShort(const CommandSpec& spec, const std::vector<std::string>& args, size_t i,
                  ParsedArguments& parsed) {
    const std::string& arg = args[i];
    const OptionSpec* option = FindShort(spec, arg[1]);
    if (!option)
        throw UsageError("'" + spec.name + "' has no option " + arg.substr(0, 2));
    if (option->valueName.empty()) {
        if (arg.size() > 2)
            throw UsageError("the option " + arg.substr(0, 2) + " takes no value");
        Record(*option, std::nullopt, parsed);
        return 1;
    }
    if (arg.size() > 2) {
        Record(*option, arg.substr(2), parsed);
        return 1;
    }
    if (i + 1 >= args.size())
        throw UsageError("the option " + arg + " needs a value (" + option->valueName + ")");
    Record(*option, args[i + 1], parsed);
    return 2;
}

void CheckCounts(const CommandSpec& spec, const ParsedArguments& parsed) {
    const size_t n = parsed.positional.size();
    if (n < spec.minArguments)
        throw UsageError("'" + spec.name + "' needs " + spec.synopsis);
    if (n > spec.maxArguments)
        throw UsageError("'" + spec.name + "' takes " +
                         (spec.maxArguments == 0 ? std::string("no arguments") : "only " + spec.synopsis) +
                         ", not '" + parsed.positional[spec.maxArguments] + "'");
}

std::string OptionLine(const OptionSpec& option) {
    std::string left = option.shortName ? std::string("-") + option.shortName + ", " : std::string("    ");
    left += "--" + option.name;
    if (!option.valueName.empty())
        left += " " + option.valueName;
    if (left.size() < 24)
        left.resize(24, ' ');
    else
        left += "  ";
    return "  " + left + option.help + "\n";
}

} // namespace

std::optional<std::string> ParsedArguments::Value(const std::string& name) const {
    const auto it = values.find(name);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> ParsedArguments::Values(const std::string& name) const {
    const auto it = repeated.find(name);
    return it == repeated.end() ? std::vector<std::string>() : it->second;
}

ParsedArguments ParseCommandArguments(const CommandSpec& spec, const std::vector<std::string>& args) {
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size();) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            parsed.positional.push_back(arg);
            ++i;
        } else if (arg == "--") {
            optionsEnded = true;
            ++i;
        } else if (arg[1] == '-') {
            i += ParseLong(spec, args, i, parsed);
        } else {
            i += ParseShort(spec, args, i, parsed);
        }
    }
    if (!parsed.help)
        CheckCounts(spec, parsed);
    return parsed;
}

std::string CommandHelp(const std::string& program, const CommandSpec& spec) {
    std::string text = "Usage: " + program + " " + spec.name;
    if (!spec.options.empty())
        text += " [OPTIONS]";
    if (!spec.synopsis.empty())
        text += " " + spec.synopsis;
    text += "\n\n" + spec.description;
    if (!spec.description.empty() && spec.description.back() != '\n')
        text += "\n";
    text += "\nOptions:\n";
    for (const OptionSpec& option : spec.options)
        text += OptionLine(option);
    text += OptionLine(kHelpOption);
    return text;
}

} // namespace zkacquire
