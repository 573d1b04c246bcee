// The JSON indenter from arbitrary bytes: it indents exactly the documents
// the scanner accepts, changes only the white space between tokens, gives
// the same text again when it indents its own output, indents each line by
// two spaces per level, and holds to a size bound by giving nothing rather
// than a part.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/json/indent.hpp"
#include "lib/json/value.hpp"
#include "support.hpp"

namespace tarnel::fuzz {
namespace {

// The document without the white space between its tokens.
std::string squeeze(std::string_view doc) {
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const char c = doc[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < doc.size()) {
                out += doc[++i];
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            out += c;
        }
    }
    return out;
}

void checkLayout(const std::string& out) {
    FUZZ_CHECK(out.empty() || out.back() != '\n', out);
    int depth = 0, lineDepth = 0;
    bool inString = false;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i <= out.size(); ++i) {
        if (i == out.size() || (!inString && out[i] == '\n')) {
            // Two spaces per container open where the line begins; a line
            // that begins by closing one stands at its opening line's level.
            const std::string_view line = std::string_view(out).substr(lineStart, i - lineStart);
            const std::size_t indent = line.find_first_not_of(' ');
            FUZZ_CHECK(indent != std::string_view::npos, out);
            const bool closes = line[indent] == '}' || line[indent] == ']';
            FUZZ_CHECK(indent == static_cast<std::size_t>(2 * (closes ? lineDepth - 1 : lineDepth)), out);
            lineStart = i + 1;
            lineDepth = depth;
            continue;
        }
        const char c = out[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    FUZZ_CHECK(depth == 0, out);
}

}  // namespace
}  // namespace tarnel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    using namespace tarnel::fuzz;
    const std::string doc(reinterpret_cast<const char*>(data), size);

    const auto indented = json::reindent(doc);
    FUZZ_CHECK(indented.has_value() == json::parse(doc).has_value(), doc);
    if (!indented) return 0;

    FUZZ_CHECK(squeeze(*indented) == squeeze(doc), doc);
    checkLayout(*indented);
    const auto again = json::reindent(*indented);
    FUZZ_CHECK(again && *again == *indented, doc);

    // Under a bound: all of it or nothing.
    for (const std::size_t bound : {std::size_t{0}, indented->size() / 2, indented->size() - 1, indented->size()}) {
        const auto bounded = json::reindent(doc, bound);
        if (indented->size() <= bound) FUZZ_CHECK(bounded && *bounded == *indented, doc);
        else FUZZ_CHECK(!bounded, doc);
    }
    return 0;
}
