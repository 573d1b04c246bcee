#pragma once
// Decoding a JSON object into the fields of a record, by member name.
//
//   std::string txId; std::int64_t count = 0;
//   json::Record r;
//   r.field("tx_id", txId).field("count", count);
//   json::Status st = r.decode(bytes);
//
// A member selects a field when its decoded name equals the field's name, or,
// failing an exact match with any field, equals it without regard to letter
// case (ASCII and simple Unicode case folding: "KIND" with a KELVIN SIGN
// selects "kind"). Unknown members are ignored; a member given twice keeps the
// later value; null leaves a field as it was (a Raw or Value field keeps
// the null). A member whose value has another type than its field
// leaves that field as it was and the others are still filled.
//
// Types: a string field takes a JSON string (decoded), and so does a Text
// field; an int64 field an integer literal within 64 bits (1.0, 1e3 and
// out-of-range numbers do not fit); a bool field true or false; a Raw or
// Value field any value, byte for byte; a Scanned field any value too, with
// the members of an object recorded in the same pass.
//
// Fields are bound by pointer: the targets must outlive the Record, and the
// names must stay valid (string literals, typically) and differ from one
// another. A Record is used by one thread at a time. Decoding allocates
// nothing of its own; only the targets grow when text is stored in them.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/json/scanned.hpp"
#include "lib/json/value.hpp"
#include "lib/text/ascii.hpp"

namespace tarnel::json {

enum class Status {
    ok,        // every member that was taken had the right type
    invalid,   // not exactly one valid JSON value: no field was touched
    mismatch,  // some member, or the value itself, had another type
};

// A field kept as the exact bytes of its value ("null" included).
struct Raw {
    std::string bytes;
};

// A string field that copies only when it must: `view` is the decoded text,
// a view of the document itself when the string needs no decoding (no escape,
// valid UTF-8), of `storage` otherwise. It stays valid while the document's
// bytes do and the Text is not moved.
struct Text {
    std::string_view view;
    std::string storage;
    // The text is printable ASCII, as the scan found it: no control, one
    // column a byte. False when not known.
    bool plain = false;
};

class Record {
public:
    // Inline, so that the names a caller writes as literals are looked at
    // when it is compiled rather than on every decode.
    Record& field(std::string_view name, std::string& target) { return bind(name, Type::string, &target); }
    Record& field(std::string_view name, std::int64_t& target) { return bind(name, Type::int64, &target); }
    Record& field(std::string_view name, bool& target) { return bind(name, Type::boolean, &target); }
    Record& field(std::string_view name, Raw& target) { return bind(name, Type::raw, &target); }
    Record& field(std::string_view name, Text& target) { return bind(name, Type::text, &target); }
    // The value as scanned, kind and exact bytes: a view into the document,
    // valid while its bytes are.
    Record& field(std::string_view name, Value& target) { return bind(name, Type::value, &target); }
    // The value with its members, as Scanned::scan would give them, found in
    // the one pass over the document. A document that proves invalid may
    // leave the field's member list emptied.
    Record& field(std::string_view name, Scanned& target) { return bind(name, Type::scanned, &target); }

    // The whole document: an object fills the fields; null changes nothing
    // (ok); any other value is a mismatch.
    Status decode(std::string_view doc) const;
    // A value scanned with its members, as above: the fields are picked from
    // the recorded members, the bytes are not walked again.
    Status decode(const Scanned& doc) const;

private:
    enum class Type { string, int64, boolean, raw, value, text, scanned };
    // Raw, Value and Scanned fields take any value, null included.
    static bool takesAny(Type t) { return t == Type::raw || t == Type::value || t == Type::scanned; }
    // Plain data: the bindings past count_ are never read, and a Record made
    // for every event should not spend a store on them.
    struct Binding {
        const char* nameData;
        std::size_t nameSize;
        Type type;
        void* target;
        bool plainName;  // ASCII only: matched without decoding
        std::string_view name() const { return {nameData, nameSize}; }
    };
    Record& bind(std::string_view name, Type type, void* target) {
        assert(count_ < maxFields && "more fields than a Record holds");
        for ([[maybe_unused]] std::size_t i = 0; i < count_; ++i)
            assert(bindings_[i].name() != name && "a name bound twice");
        if (count_ < maxFields) {
            bindings_[count_++] = {name.data(), name.size(), type, target, plainName(name)};
            if (!plainName(name)) ++otherNames_;
        }
        return *this;
    }
    // ASCII without a backslash: a key whose content equals it needs no
    // decoding. The portable kernel, which can run as the caller compiles.
    static constexpr bool plainName(std::string_view name) {
        return text::asciiPrefixWithoutPortable(name, '\\') == name.size();
    }
    // The field a member's key selects: an exact match first, then one
    // without regard to case; nullptr when none does.
    const Binding* select(std::string_view key) const;
    // The passes after the first, for a key that is no plain name.
    const Binding* selectOther(std::string_view content) const;
    static bool store(const Binding& b, const Value& v);
    Status decodeMembers(std::span<const Member> members) const;
    static void walkMembers(Scanned& target, const Value& v);
    bool take(std::string_view key, const Value& value) const;
    static bool fits(const Binding& b, const Value& v);

    static constexpr std::size_t maxFields = 16;
    std::array<Binding, maxFields> bindings_;  // the first count_ are bound
    std::size_t count_ = 0;
    std::size_t otherNames_ = 0;    // bound names that are not plain
    mutable std::size_t next_ = 0;  // where select starts looking
};

}  // namespace tarnel::json
