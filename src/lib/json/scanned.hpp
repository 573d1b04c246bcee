#pragma once
// A document scanned once, with the members of its top level recorded on the
// way: a reader that looks at its fields by name never walks the bytes
// again. Views into the document, valid while its bytes are.
//
//   json::Scanned doc;
//   if (doc.scan(bytes)) for (const json::Member& m : doc.members()) ...
//
// The member list's room is kept from one scan to the next, so a Scanned
// that lives across documents stops allocating once it has seen the widest.

#include <span>
#include <string_view>
#include <vector>

#include "lib/json/value.hpp"

namespace tarnel::json {

// One member of an object: its raw key token (quotes included; decode it
// with decodeString) and its value.
struct Member {
    std::string_view key;
    Value value;
};

class Scanned {
public:
    // Exactly one JSON value with only white space around it: true, and the
    // value and its members as found. Anything else: false, kind null, no
    // members; the bytes are kept all the same.
    bool scan(std::string_view doc) { return scanNested(doc, maxDepth); }
    // The same for a member's value cut from its object, white space around
    // it allowed; bytes() is then the value's own, as an envelope gives it.
    // The object is a level of its own: the value nests at most maxDepth - 1
    // levels, as it may when the whole object is scanned.
    bool scanMember(std::string_view value) {
        if (!scanNested(value, maxDepth - 1)) return false;
        bytes_ = value_.raw;
        return true;
    }

    // Whether the last scan (or the envelope decoder that filled this)
    // accepted the bytes. An empty Scanned stands for no payload at all:
    // valid, kind null, no bytes.
    bool valid() const { return valid_; }
    const Value& value() const { return value_; }
    Kind kind() const { return value_.kind; }
    // The bytes as given: for a valid value, its exact bytes without the white
    // space around them when an envelope gave it, the whole document when
    // scan did.
    std::string_view bytes() const { return bytes_; }
    // The members of the top level when it is an object, in document order,
    // repeated keys included; empty for any other value.
    std::span<const Member> members() const { return members_; }

    // The bytes scanned now lie at `to`, the same bytes copied or moved
    // there (a payload copied out of its message, a string that moved):
    // every view follows them. No scan is needed again.
    void moveTo(const char* to);

    void clear() {
        valid_ = true;
        value_ = Value{Kind::null, {}};
        bytes_ = {};
        members_.clear();
    }

private:
    friend class Record;  // fills one from inside an envelope's scan

    // scan with at most `levels` levels of nesting.
    bool scanNested(std::string_view doc, int levels);

    bool valid_ = true;
    Value value_{Kind::null, {}};
    std::string_view bytes_;
    std::vector<Member> members_;
};

namespace detail {

// Follows a scan (open, close, key and scalar events with the depth before
// each) and records the members of the object whose members sit at `base`.
struct MemberRecorder {
    std::vector<Member>* out = nullptr;  // nothing is recorded while null
    int base = 0;
    std::string_view key;
    const char* start = nullptr;  // where the member's container value began

    void open(const char* at, int depth) {
        if (out != nullptr && depth == base) start = at;
    }
    void close(const char* at, int depthAfter) {
        if (out != nullptr && depthAfter == base)
            out->push_back({key,
                            {*start == '{' ? Kind::object : Kind::array,
                             std::string_view(start, static_cast<std::size_t>(at + 1 - start))}});
    }
    void keyAt(std::string_view token, int depth) {
        if (out != nullptr && depth == base) key = token;
    }
    void scalar(const Value& v, int depth) {
        if (out != nullptr && depth == base) out->push_back({key, v});
    }
};

}  // namespace detail

}  // namespace tarnel::json
