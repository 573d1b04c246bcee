#include "lib/json/indent.hpp"

#include <algorithm>

#include "lib/json/scan.hpp"
#include "lib/json/value.hpp"

namespace tarnel::json {

namespace {

class IndentSink {
public:
    IndentSink(std::string& out, std::size_t maxSize) : out_(out), maxSize_(maxSize) {}

    bool tooLarge() const { return tooLarge_; }

    void open(const char* at) {
        out_ += *at;
        ++depth_;
    }
    void close(const char* at, bool empty) {
        --depth_;
        if (!empty) newline();
        out_ += *at;
    }
    void item(bool first) {
        if (!first) out_ += ',';
        newline();
    }
    void key(std::string_view token) {
        out_ += token;
        out_ += ": ";
    }
    void scalar(const Value& v) { out_ += v.raw; }

private:
    void newline() {
        const std::size_t indent = static_cast<std::size_t>(depth_) * 2;
        if (tooLarge_ || out_.size() + indent + 1 > maxSize_) {
            // Stop writing; the scan goes on only to finish checking the input.
            tooLarge_ = true;
            out_.clear();
            return;
        }
        out_ += '\n';
        out_.append(indent, ' ');
    }

    std::string& out_;
    std::size_t maxSize_;
    int depth_ = 0;
    bool tooLarge_ = false;
};

}  // namespace

std::optional<std::string> reindent(std::string_view doc, std::size_t maxSize) {
    // Check first, so that a broken document costs no writing: 100,000
    // opening brackets would otherwise indent megabytes before failing.
    if (!parse(doc)) return std::nullopt;
    std::string out;
    out.reserve(std::min(maxSize, doc.size() + doc.size() / 2 + 16));
    IndentSink sink(out, maxSize);
    std::string_view value;
    if (!detail::walk(doc, sink, value) || sink.tooLarge() || out.size() > maxSize) return std::nullopt;
    return out;
}

}  // namespace tarnel::json
