// The JSON indenter from arbitrary bytes: it indents exactly the documents
// the scanner accepts, changes only the white space between tokens, gives
// the same text again when it indents its own output, indents each line by
// two spaces per level, and holds to a size bound by giving nothing rather
// than a part.
//
// Then the detail pane's wrap of that text (or of the bytes themselves when
// they are no JSON) at a few limits, the tiny ones included: no line passes
// the limit, and joining each line's pieces again (the four spaces of a
// continuation taken off) gives the text back; and the pane's lines for a
// few terminal widths fit them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json/indent.hpp"
#include "lib/json/value.hpp"
#include "screens/pane_text.hpp"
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

// wrapLines(text, limit) against the text: every line fits, and each line
// of the text comes back from its first piece and its continuations.
void checkWrap(std::string_view text, std::int64_t limit) {
    const std::size_t l = limit < 10 ? 10 : static_cast<std::size_t>(limit);
    const std::string wrapped = screens::wrapLines(text, limit);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t nl = wrapped.find('\n', start);
        lines.push_back(
            std::string_view(wrapped).substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    std::size_t next = 0;
    for (std::size_t start = 0;;) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        FUZZ_CHECK(next < lines.size(), wrapped);
        std::string joined(lines[next++]);
        while (joined.size() < piece.size()) {
            FUZZ_CHECK(next < lines.size() && lines[next].substr(0, 4) == "    ", wrapped);
            joined.append(lines[next++].substr(4));
        }
        FUZZ_CHECK(joined == piece, wrapped);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    FUZZ_CHECK(next == lines.size(), wrapped);
    for (const std::string_view line : lines) FUZZ_CHECK(line.size() <= l, wrapped);
}

void checkPane(std::string_view payload, std::int64_t width) {
    const screens::PaneText& pane = screens::paneText(payload, width);
    const std::size_t l = width - 6 < 10 ? 10 : static_cast<std::size_t>(width - 6);
    FUZZ_CHECK(pane.lineCount() >= 1);
    for (std::size_t i = 0; i < pane.lineCount(); ++i) FUZZ_CHECK(pane.line(i).size() <= l, pane.line(i));
}

}  // namespace
}  // namespace tarnel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    using namespace tarnel::fuzz;
    const std::string doc(reinterpret_cast<const char*>(data), size);

    const auto indented = json::reindent(doc);
    FUZZ_CHECK(indented.has_value() == json::parse(doc).has_value(), doc);
    // One wrap limit, one pane width and one bound for each input, picked by
    // its size: the fuzzer tries every size, and a run makes many more inputs.
    constexpr std::int64_t limits[] = {-3, 0, 9, 10, 11, 16, 74};
    constexpr std::int64_t widths[] = {0, 15, 17, 80};
    checkWrap(indented ? *indented : doc, limits[size % 7]);
    checkPane(doc, widths[size / 7 % 4]);
    if (!indented) return 0;

    FUZZ_CHECK(squeeze(*indented) == squeeze(doc), doc);
    checkLayout(*indented);
    const auto again = json::reindent(*indented);
    FUZZ_CHECK(again && *again == *indented, doc);

    // Under a bound: all of it or nothing.
    const std::size_t bounds[] = {0, indented->size() / 2, indented->size() - 1, indented->size()};
    const std::size_t bound = bounds[size / 3 % 4];
    const auto bounded = json::reindent(doc, bound);
    if (indented->size() <= bound) FUZZ_CHECK(bounded && *bounded == *indented, doc);
    else FUZZ_CHECK(!bounded, doc);
    return 0;
}
