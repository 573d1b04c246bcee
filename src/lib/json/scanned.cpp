#include "lib/json/scanned.hpp"

#include <cstdint>

#include "lib/json/scan.hpp"

namespace tarnel::json {

namespace {

// An object of scalars written without white space, as the feed writes its
// payloads, read by a loop of its own: each member is a key, a colon and a
// value, then a comma or the close. False at the first byte that does not
// fit that form, valid JSON or not, and the general walk then decides.
bool scanFlatObject(std::string_view doc, std::vector<Member>& members) {
    const char* p = doc.data();
    const char* const end = p + doc.size();
    if (end - p < 2 || *p != '{') return false;
    ++p;
    if (*p == '}') return p + 1 == end;
    for (;;) {
        if (p == end || *p != '"') return false;
        bool plain;
        const char* const key = p;
        p = detail::scanString(p, end, plain);
        if (p == nullptr || p == end || *p != ':') return false;
        const std::string_view keyToken(key, static_cast<std::size_t>(p - key));
        if (++p == end) return false;
        const char* const value = p;
        const Kind kind = detail::kindOf(*p);
        p = detail::scanScalar(p, end, plain);
        if (p == nullptr || p == end) return false;
        members.push_back({keyToken, Value{kind, std::string_view(value, static_cast<std::size_t>(p - value)), plain}});
        if (*p == '}') return p + 1 == end;
        if (*p != ',') return false;
        ++p;
    }
}

}  // namespace

bool Scanned::scanNested(std::string_view doc, int levels) {
    clear();
    bytes_ = doc;
    if (scanFlatObject(doc, members_)) {
        value_ = Value{Kind::object, doc};
        return true;
    }
    members_.clear();
    struct Sink {
        detail::MemberRecorder recorder;
        std::vector<Member>* members;
        int depth = 0;

        void open(const char* at) {
            // The top level's members, when it is an object.
            if (depth == 0 && *at == '{') recorder.out = members;
            recorder.open(at, depth);
            ++depth;
        }
        void close(const char* at, bool) {
            --depth;
            recorder.close(at, depth);
        }
        void item(bool) {}
        void key(std::string_view token) { recorder.keyAt(token, depth); }
        void scalar(const Value& v) { recorder.scalar(v, depth); }
    } sink{{nullptr, 1, {}, nullptr}, &members_};

    std::string_view raw;
    if (!detail::walk(doc, sink, raw, levels)) {
        members_.clear();
        valid_ = false;
        return false;
    }
    value_ = Value{detail::kindOf(raw.front()), raw};
    return true;
}

void Scanned::moveTo(const char* to) {
    if (bytes_.empty() || bytes_.data() == to) return;
    // Where each view lies in the bytes, counted as addresses: the old
    // place may be gone already (a string that moved), and its pointers
    // are then only numbers.
    const auto from = reinterpret_cast<std::uintptr_t>(bytes_.data());
    const auto follow = [&](std::string_view& v) {
        if (!v.empty()) v = std::string_view(to + (reinterpret_cast<std::uintptr_t>(v.data()) - from), v.size());
    };
    follow(value_.raw);
    for (Member& m : members_) {
        follow(m.key);
        follow(m.value.raw);
    }
    follow(bytes_);
}

}  // namespace tarnel::json
