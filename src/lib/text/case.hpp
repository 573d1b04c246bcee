#pragma once
// Letter case: ASCII letters compared without regard to it, a character's
// lower case and simple case folding by Unicode's tables, and a line lowered
// for a search that ignores case.

#include <string>
#include <string_view>

#include "lib/text/cpu.hpp"

namespace tarnel::text {

// Whether a and b are the same but for the case of ASCII letters; every
// other byte must be equal as it is (HTTP header names, JSON keys).
bool asciiEqualFold(std::string_view a, std::string_view b);

// A character's lower case by its one-to-one mapping: KELVIN SIGN gives k,
// DOTTED CAPITAL I gives i; a character without one is itself.
char32_t toLower(char32_t c);

// The simple case folding of a character: the single character that stands
// for all of its case forms (K, k and KELVIN SIGN all give k).
char32_t simpleFold(char32_t c);

// s lower-cased, every character by toLower, written into `buf` (grown,
// never shrunk, so a pass over many lines allocates once); bytes that are
// not valid UTF-8 stay as they are. With `skipSequences`, the escape
// sequences are left out (columns.hpp reads them): only what the screen
// shows remains. Returns a view of buf.
//
// Two forms: lowerIntoFast lowers ASCII and finds ESC eight bytes a step,
// lowerIntoPortable a byte at a time; lowerInto runs the one cpu.hpp says.
std::string_view lowerIntoFast(std::string& buf, std::string_view s, bool skipSequences);
std::string_view lowerIntoPortable(std::string& buf, std::string_view s, bool skipSequences);

inline std::string_view lowerInto(std::string& buf, std::string_view s, bool skipSequences) {
    return portableKernels() ? lowerIntoPortable(buf, s, skipSequences) : lowerIntoFast(buf, s, skipSequences);
}

}  // namespace tarnel::text
