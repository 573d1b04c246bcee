#include "lib/json/record.hpp"

#include <cstdint>

#include "lib/json/codepoints.hpp"
#include "lib/json/fold.hpp"
#include "lib/json/scan.hpp"
#include "lib/text/case.hpp"
#include "lib/text/short_bytes.hpp"

namespace tarnel::json {

// Inline, so that the common case costs no call: the other passes are out
// of line.
inline const Record::Binding* Record::select(std::string_view key) const {
    const std::string_view content = detail::contentOf(key);
    // Nearly every key is some field's plain name, byte for byte. A key equal
    // to a plain name is plain itself and can equal no other kind of name, so
    // the plain name it equals (names differ) is what the passes below would
    // find. Members mostly come in the order their fields were bound: the
    // search starts after the field the last key selected.
    for (std::size_t n = 0, i = next_; n < count_; ++n, i = i + 1 == count_ ? 0 : i + 1) {
        const Binding& b = bindings_[i];
        if (b.plainName && text::sameBytes(content, b.name())) {
            next_ = i + 1 == count_ ? 0 : i + 1;
            return &b;
        }
    }
    return selectOther(content);
}

const Record::Binding* Record::selectOther(std::string_view content) const {
    const bool plainKey = detail::plainAscii(content);
    // A plain key was compared with every plain name above: only the other
    // names are left for an exact match.
    if (!plainKey || otherNames_ != 0) {
        for (std::size_t i = 0; i < count_; ++i) {
            const Binding& b = bindings_[i];
            if (!(plainKey && b.plainName) && detail::keyEquals(content, b.name(), false)) return &b;
        }
    }
    for (std::size_t i = 0; i < count_; ++i) {
        const Binding& b = bindings_[i];
        if (plainKey && b.plainName ? text::asciiEqualFold(content, b.name())
                                    : detail::keyEquals(content, b.name(), true))
            return &b;
    }
    return nullptr;
}

// Stores one member's value; false when its type does not fit the field.
inline bool Record::store(const Binding& b, const Value& v) {
    if (b.type == Type::raw) {
        static_cast<Raw*>(b.target)->bytes.assign(v.raw);
        return true;
    }
    if (b.type == Type::value) {
        *static_cast<Value*>(b.target) = v;
        return true;
    }
    if (b.type == Type::scanned) {
        // The members were recorded while the document was walked.
        Scanned& s = *static_cast<Scanned*>(b.target);
        s.valid_ = true;
        s.value_ = v;
        s.bytes_ = v.raw;
        return true;
    }
    if (v.kind == Kind::null) return true;
    switch (b.type) {
        case Type::string:
            if (v.kind != Kind::string) return false;
            if (v.plain) {
                static_cast<std::string*>(b.target)->assign(detail::contentOf(v.raw));
            } else {
                decodeString(v.raw, *static_cast<std::string*>(b.target));
            }
            return true;
        case Type::text: {
            if (v.kind != Kind::string) return false;
            Text& text = *static_cast<Text*>(b.target);
            text.plain = v.plain;
            text.view = v.plain ? detail::contentOf(v.raw) : decodeStringView(v.raw, text.storage);
            return true;
        }
        case Type::int64: {
            const std::optional<std::int64_t> n = toInt64(v);
            if (!n) return false;
            *static_cast<std::int64_t*>(b.target) = *n;
            return true;
        }
        case Type::boolean:
            if (v.kind != Kind::boolean) return false;
            *static_cast<bool*>(b.target) = v.raw.front() == 't';
            return true;
        case Type::raw:
        case Type::value:
        case Type::scanned: break;
    }
    return true;
}

// One pass: the members of a top-level object are picked up while the
// document is scanned. A field remembers the last member that fits it (a
// member of another type leaves it as it was), and nothing is stored until
// the whole document has proved valid.
Status Record::decode(std::string_view doc) const {
    static_assert(maxFields <= 32, "one bit per field in Sink::takenBits");
    struct Sink {
        explicit Sink(const Record& r) : record(r) {}

        const Record& record;
        // Where takenBits has the field's bit; plain data, so that the slots
        // no member fills cost nothing.
        struct Taken {
            Kind kind;
            const char* data;
            std::size_t size;
            bool plain;
        };
        std::array<Taken, maxFields> taken;
        std::uint32_t takenBits = 0;
        bool mismatch = false;
        int depth = 0;
        const Binding* current = nullptr;  // the field of the member being read
        const char* start = nullptr;       // where its container value began
        // The members of a Scanned field's object, at the depth below.
        detail::MemberRecorder recorder{nullptr, 2, {}, nullptr};
        std::vector<Member>* pending = nullptr;  // a Scanned field's list, its value not begun

        void open(const char* at) {
            if (depth == 1 && current != nullptr) {
                start = at;
                if (pending != nullptr && *at == '{') recorder.out = pending;
                pending = nullptr;
            }
            recorder.open(at, depth);
            ++depth;
        }
        void close(const char* at, bool) {
            --depth;
            recorder.close(at, depth);
            if (depth == 1) {
                recorder.out = nullptr;
                if (current != nullptr)
                    take({detail::kindOf(*start), std::string_view(start, static_cast<std::size_t>(at + 1 - start))});
            }
        }
        void item(bool) {}
        void key(std::string_view token) {
            if (depth == 1) {
                current = record.select(token);
                if (current != nullptr && current->type == Type::scanned) {
                    // A later member of the same name replaces the earlier.
                    pending = &static_cast<Scanned*>(current->target)->members_;
                    pending->clear();
                }
            } else {
                recorder.keyAt(token, depth);
            }
        }
        void scalar(const Value& v) {
            if (depth == 1 && current != nullptr) {
                pending = nullptr;
                take(v);
            } else {
                recorder.scalar(v, depth);
            }
        }
        void take(const Value& v) {
            if (v.kind == Kind::null && !takesAny(current->type)) {
                // null leaves the field as it was, and is no mismatch.
            } else if (fits(*current, v)) {
                const auto i = static_cast<std::size_t>(current - record.bindings_.data());
                taken[i] = {v.kind, v.raw.data(), v.raw.size(), v.plain};
                takenBits |= std::uint32_t{1} << i;
            } else {
                mismatch = true;
            }
            current = nullptr;
        }
    } sink(*this);

    std::string_view raw;
    if (!detail::walk(doc, sink, raw)) {
        for (std::size_t i = 0; i < count_; ++i) {
            if (bindings_[i].type == Type::scanned) static_cast<Scanned*>(bindings_[i].target)->members_.clear();
        }
        return Status::invalid;
    }
    const Kind kind = detail::kindOf(raw.front());
    if (kind == Kind::null) return Status::ok;
    if (kind != Kind::object) return Status::mismatch;
    for (std::size_t i = 0; i < count_; ++i) {
        if (sink.takenBits >> i & 1u) {
            const auto& t = sink.taken[i];
            store(bindings_[i], Value{t.kind, std::string_view(t.data, t.size), t.plain});
        }
    }
    return sink.mismatch ? Status::mismatch : Status::ok;
}

// Whether a member's value can go into its field.
bool Record::fits(const Binding& b, const Value& v) {
    if (takesAny(b.type)) return true;
    switch (v.kind) {
        case Kind::null: return false;
        case Kind::string: return b.type == Type::string || b.type == Type::text;
        case Kind::boolean: return b.type == Type::boolean;
        case Kind::number: return b.type == Type::int64 && toInt64(v).has_value();
        default: return false;
    }
}

// A Scanned field taken from a value no scan recorded the members of: they
// are walked here.
void Record::walkMembers(Scanned& target, const Value& v) {
    target.members_.clear();
    Members inner(v);
    Member m;
    while (inner.next(m.key, m.value)) target.members_.push_back(m);
}

// One member of a value already scanned, into the field it selects; false
// when its type does not fit the field.
inline bool Record::take(std::string_view key, const Value& value) const {
    const Binding* b = select(key);
    if (b == nullptr) return true;
    if (b->type == Type::scanned) walkMembers(*static_cast<Scanned*>(b->target), value);
    return store(*b, value);
}

Status Record::decode(const Scanned& doc) const {
    if (!doc.valid()) return Status::invalid;
    if (doc.kind() == Kind::null) return Status::ok;
    if (doc.kind() != Kind::object) return Status::mismatch;
    return decodeMembers(doc.members());
}

Status Record::decodeMembers(std::span<const Member> members) const {
    Status status = Status::ok;
    for (const Member& m : members) {
        if (!take(m.key, m.value)) status = Status::mismatch;
    }
    return status;
}

}  // namespace tarnel::json
