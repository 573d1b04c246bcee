#pragma once
// Command-line options in the classic single-dash style: -name, --name,
// -name=value, a text option taking the next argument, booleans that never
// do, parsing that stops at the first non-option or after "--".

#include <string>
#include <string_view>
#include <vector>

namespace tarnel::flag {

class Set {
public:
    // Defines an option; the target holds the default and receives the value.
    void text(std::string_view name, std::string* target, std::string_view help);
    void boolean(std::string_view name, bool* target, std::string_view help);

    enum class Outcome {
        ok,     // parsed; remaining() holds the arguments after the options
        help,   // -h, -help or --help: print the usage text, exit 0
        error,  // message() holds the error line: print it, the usage, exit 2
    };
    // args are the arguments after the program name. Values are stored as
    // they are read, so options before an error keep what they got. The error
    // lines: "bad flag syntax: -=x", "flag provided but not defined: -x",
    // "invalid boolean value \"maybe\" for -raw: parse error",
    // "flag needs an argument: -url".
    Outcome parse(const std::vector<std::string>& args);
    const std::string& message() const { return message_; }
    const std::vector<std::string>& remaining() const { return remaining_; }

    // The option listing: the options in alphabetical order, two lines each
    // ("  -name string" / "    \t<help> (default \"...\")"), each line ending
    // in a newline.
    std::string defaults() const;

private:
    struct Option {
        std::string name;
        std::string help;
        std::string defaultValue;
        std::string* text = nullptr;
        bool* boolean = nullptr;
    };
    const Option* find(std::string_view name) const;
    Outcome fail(std::string message);

    std::vector<Option> options_;
    std::string message_;
    std::vector<std::string> remaining_;
};

}  // namespace tarnel::flag
