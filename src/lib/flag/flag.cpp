/*
 * Parses command-line options straight into caller-owned variables. text and boolean register an
 * Option that keeps the target pointer and the target's current value as its default. parse walks
 * the arguments left to right, writes each value into its target as it goes, and records either
 * the remaining arguments or an error line. defaults renders the sorted listing for the usage
 * text. parse clears message and remaining at each call, so a Set can be parsed again.
 */
#include "lib/flag/flag.hpp"

#include <algorithm>
#include <optional>

#include "lib/text/quote.hpp"

namespace tarnel::flag {

namespace {

// The spellings a boolean takes after "=".
std::optional<bool> parseBool(std::string_view s) {
    // Any other spelling, such as -raw=yes, is a parse error.
    for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"})
        if (s == t) return true;
    for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"})
        if (s == f) return false;
    return std::nullopt;
}

}  // namespace

void Set::text(std::string_view name, std::string* target, std::string_view help) {
    // The default is read now, so the target must already hold it when the option is registered.
    options_.push_back({std::string(name), std::string(help), *target, target, nullptr});
}

void Set::boolean(std::string_view name, bool* target, std::string_view help) {
    // Booleans keep their default as the text true or false, which defaults() tests.
    options_.push_back({std::string(name), std::string(help), *target ? "true" : "false", nullptr, target});
}

const Set::Option* Set::find(std::string_view name) const {
    // A linear search: with duplicate names, the first one registered wins.
    for (const Option& o : options_)
        if (o.name == name) return &o;
    return nullptr;
}

Set::Outcome Set::fail(std::string message) {
    message_ = std::move(message);
    return Outcome::error;
}

Set::Outcome Set::parse(const std::vector<std::string>& args) {
    message_.clear();
    remaining_.clear();
    std::size_t i = 0;
    // Each successful end goes through stop, which keeps the arguments from index i on; for -url u
    // file, i is 2 and remaining is {file}.
    auto stop = [&] {
        remaining_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        return Outcome::ok;
    };

    while (i < args.size()) {
        const std::string& arg = args[i];
        // A lone "-" and anything that is not an option end the options.
        if (arg.size() < 2 || arg[0] != '-') return stop();
        std::size_t dashes = 1;
        if (arg[1] == '-') {
            dashes = 2;
            if (arg.size() == 2) {  // "--" ends the options and is consumed
                ++i;
                return stop();
            }
        }
        std::string_view name = std::string_view(arg).substr(dashes);
        // Refuses ---x, -=x and --=.
        if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + arg);
        ++i;

        std::optional<std::string_view> value;
        // Only the first '=' splits, so -url=a=b sets url to a=b.
        if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }

        const Option* option = find(name);
        if (option == nullptr) {
            // help and h are special only when no option of that name is defined; -help=x also
            // yields help.
            if (name == "help" || name == "h") return Outcome::help;
            return fail("flag provided but not defined: -" + std::string(name));
        }

        if (option->boolean != nullptr) {
            // A boolean never takes the next argument.
            if (!value) {
                *option->boolean = true;
                continue;
            }
            // The = form is the only way to turn off a boolean whose default is true: -raw=false.
            const std::optional<bool> b = parseBool(*value);
            if (!b)
                return fail("invalid boolean value " + text::quote(*value) + " for -" + std::string(name) +
                            ": parse error");
            *option->boolean = *b;
            continue;
        }

        // A text option takes the next argument whatever it looks like.
        if (!value) {
            // A text option given as the last argument, such as a lone -url, has nothing to take.
            if (i == args.size()) return fail("flag needs an argument: -" + std::string(name));
            value = args[i++];
        }
        // Each occurrence overwrites the target, so with a repeated option the last one wins.
        option->text->assign(*value);
    }
    return stop();
}

std::string Set::defaults() const {
    std::vector<const Option*> sorted;
    for (const Option& o : options_) sorted.push_back(&o);
    // Sorting pointers leaves options_ in registration order for find.
    std::sort(sorted.begin(), sorted.end(), [](const Option* a, const Option* b) { return a->name < b->name; });

    std::string out;
    for (const Option* o : sorted) {
        out += "  -" + o->name;
        // Booleans show no type word, only the name.
        if (o->text != nullptr) out += " string";
        out += "\n    \t";
        // A help text of several lines keeps every line at the same indentation.
        for (const char c : o->help) {
            out += c;
            if (c == '\n') out += "    \t";
        }
        // An empty text default and a false boolean default print nothing; text defaults are
        // quoted so spaces and control characters stay visible.
        if (o->text != nullptr && !o->defaultValue.empty()) out += " (default " + text::quote(o->defaultValue) + ")";
        else if (o->boolean != nullptr && o->defaultValue == "true") out += " (default true)";
        out += '\n';
    }
    return out;
}

}  // namespace tarnel::flag
