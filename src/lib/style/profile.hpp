#pragma once
// How much colour an output can show, decided from its environment.

#include <functional>
#include <string>
#include <string_view>

#include "lib/style/style.hpp"

namespace tarnel::style {

// The variable's value, or empty when unset.
using Getenv = std::function<std::string(std::string_view name)>;

// The capability of an output that is (or is not) a terminal, under the given
// environment. Pure: outputProfile() calls it once with the real ones.
Profile detectProfile(bool isTerminal, const Getenv& getenv);

// What a terminal can show, judged from TERM and COLORTERM alone (the last
// step of detectProfile, for an output that is a terminal).
Profile terminalProfile(std::string_view term, std::string_view colorterm);

}  // namespace tarnel::style
