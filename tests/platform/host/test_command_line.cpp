// The command parser on its own, with a capture-like command of the kind the
// next commands add: "capture DEVICE [-n COUNT] [--save DIR] [--timeout MS]".
#include "CommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using zkacquire::CommandSpec;
using zkacquire::ParseCommandArguments;
using zkacquire::UsageError;

// Hands out one shared spec, built on the first call, so a test that needs another option must
// copy it first. The two 1s bound the positional arguments: fewer than one or more than one is
// refused.
const CommandSpec& Capture() {
    // In the option rows a short letter of 0 means the option has a long form only, and an empty
    // value name makes it a flag, which refuses a value.
    static const CommandSpec spec{"capture",
                                  "DEVICE",
                                  "Capture images",
                                  "Captures images.\n",
                                  1,
                                  1,
                                  {{"count", 'n', "COUNT", "the number of images"},
                                   {"save", 0, "DIR", "save the images in DIR"},
                                   {"timeout", 0, "MS", "wait at most MS per image"},
                                   {"quiet", 'q', "", "print less"}},
                                  nullptr};
    return spec;
}

// One accepted command line and what the parser must make of it. An empty count or save stands for
// an option that was not given.
struct ParseCase {
    const char* fault;
    std::vector<std::string> args;
    std::string device; // the positional argument expected
    std::string count;  // the value of --count expected, "" for none
    std::string save;
    bool quiet;
};

TEST(CommandLine, OptionsInEveryFormAnywhere) {
    const ParseCase cases[] = {
        {"a short option with its value apart", {"0", "-n", "5"}, "0", "5", "", false},
        {"a short option with its value attached", {"-n5", "0"}, "0", "5", "", false},
        {"a long option with '='", {"0", "--save=out dir"}, "0", "", "out dir", false},
        {"a long option with its value apart",
         {"--save", "out", "0", "--count", "2"},
         "0",
         "2",
         "out",
         false},
        {"a value that looks like an option", {"0", "-n", "-1"}, "0", "-1", "", false},
        {"a flag", {"-q", "SIM0001"}, "SIM0001", "", "", true},
        {"'--' ends the options", {"--", "-n"}, "-n", "", "", false},
        {"a lone '-' is an argument", {"-"}, "-", "", "", false},
    };
    for (const ParseCase& c : cases) {
        const auto parsed = ParseCommandArguments(Capture(), c.args);
        // Comparing the whole list also catches an option's value that slipped in among the
        // positional arguments, such as the 5 of "-n 5". ASSERT ends the test here, since the
        // checks after it mean little once the arguments are split wrongly.
        ASSERT_EQ(parsed.positional, std::vector<std::string>{c.device}) << c.fault;
        EXPECT_EQ(parsed.Value("count").value_or(""), c.count) << c.fault;
        EXPECT_EQ(parsed.Value("save").value_or(""), c.save) << c.fault;
        EXPECT_EQ(parsed.Has("quiet"), c.quiet) << c.fault;
        EXPECT_FALSE(parsed.help) << c.fault;
    }
}

// A repeatable option keeps every value in order ("--set A=1 --set B=2"),
// while the others still refuse a second use.
TEST(CommandLine, ARepeatableOptionKeepsEveryValueInOrder) {
    // A copy, because Capture() returns a constant that the other tests share.
    CommandSpec spec = Capture();
    // The final true makes the option repeatable. The rows in Capture() leave it out, and a second
    // use of theirs is an error.
    spec.options.push_back({"set", 0, "NAME=VALUE", "write a feature first", true});
    // Only the first '=' of a long option ends its name, so "--set=PixelFormat=Mono16" gives the
    // value "PixelFormat=Mono16". The repeated Width shows that values are neither merged nor
    // replaced by name.
    const auto parsed = ParseCommandArguments(
        spec, {"--set", "Width=320", "0", "--set=PixelFormat=Mono16", "--set", "Width=64"});
    EXPECT_EQ(parsed.positional, std::vector<std::string>{"0"});
    EXPECT_EQ(parsed.Values("set"),
              (std::vector<std::string>{"Width=320", "PixelFormat=Mono16", "Width=64"}));
    EXPECT_TRUE(parsed.Values("count").empty());
    EXPECT_THROW(ParseCommandArguments(spec, {"0", "-n", "1", "-n", "2"}), UsageError);
}

// Each row breaks one rule, and the message must name the option or argument at fault. The
// repeated option is written once as -n and once as --count, so both spellings must count as one
// option, reported by its long name. The row with -qx shows that letters after a short flag are
// not read as further flags.
TEST(CommandLine, RefusesWhatItCannotUnderstand) {
    const struct {
        const char* fault;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"an unknown long option", {"0", "--bogus"}, "'capture' has no option --bogus"},
        {"an unknown short option", {"0", "-x"}, "'capture' has no option -x"},
        {"a missing value", {"0", "-n"}, "the option -n needs a value (COUNT)"},
        {"a missing long value", {"0", "--timeout"}, "the option --timeout needs a value (MS)"},
        {"an option twice", {"0", "-n", "1", "--count=2"}, "the option --count is given more than once"},
        {"a value for a flag", {"0", "--quiet=yes"}, "the option --quiet takes no value"},
        {"a value attached to a short flag", {"0", "-qx"}, "the option -q takes no value"},
        {"too few arguments", {"-n", "1"}, "'capture' needs DEVICE"},
        {"too many arguments", {"0", "1"}, "'capture' takes only DEVICE, not '1'"},
    };
    for (const auto& c : cases) {
        try {
            ParseCommandArguments(Capture(), c.args);
            // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would end the test
            // at the first one accepted.
            ADD_FAILURE() << c.fault << ": accepted";
        } catch (const UsageError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.message)) << c.fault;
        }
    }
}

TEST(CommandLine, HelpNeedsNoArguments) {
    EXPECT_TRUE(ParseCommandArguments(Capture(), {"--help"}).help);
    // Two positional arguments are one too many for this command, yet a request for help wins over
    // that check.
    EXPECT_TRUE(ParseCommandArguments(Capture(), {"0", "1", "-h"}).help);
    // After "--" the word --help is an ordinary argument. It fills the place of DEVICE, so the
    // call neither throws nor asks for help.
    EXPECT_FALSE(ParseCommandArguments(Capture(), {"--", "--help"}).help);
}

TEST(CommandLine, HelpNamesEveryOption) {
    const std::string help = zkacquire::CommandHelp("zkacquire", Capture());
    EXPECT_THAT(help, testing::StartsWith("Usage: zkacquire capture [OPTIONS] DEVICE\n\nCaptures images.\n"));
    // The descriptions line up after 26 characters, whatever the length of the option. An option
    // without a short letter is indented by six spaces, so that its long name lines up with the
    // others.
    EXPECT_THAT(help, testing::HasSubstr("  -n, --count COUNT       the number of images\n"));
    EXPECT_THAT(help, testing::HasSubstr("      --save DIR          save the images in DIR\n"));
    // Capture() does not list --help; the help text adds it by itself.
    EXPECT_THAT(help, testing::HasSubstr("  -h, --help              show this help\n"));
}

} // namespace
