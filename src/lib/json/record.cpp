#include "lib/json/record.hpp"

#include <cassert>

#include "lib/json/codepoints.hpp"
#include "lib/json/fold.hpp"

namespace tarnel::json {

Record& Record::bind(std::string_view name, Type type, void* target) {
    assert(count_ < maxFields && "more fields than a Record holds");
    if (count_ < maxFields) bindings_[count_++] = {name, type, target, detail::plainAscii(name)};
    return *this;
}

Record& Record::field(std::string_view name, std::string& target) {
    return bind(name, Type::string, &target);
}

Record& Record::field(std::string_view name, std::int64_t& target) {
    return bind(name, Type::int64, &target);
}

Record& Record::field(std::string_view name, bool& target) {
    return bind(name, Type::boolean, &target);
}

Record& Record::field(std::string_view name, Raw& target) {
    return bind(name, Type::raw, &target);
}

Status Record::decode(std::string_view doc) const {
    const std::optional<Value> v = parse(doc);
    if (!v) return Status::invalid;
    return decode(*v);
}

const Record::Binding* Record::select(std::string_view key) const {
    const std::string_view content = detail::unquote(key);
    const bool plainKey = detail::plainAscii(content);
    for (std::size_t i = 0; i < count_; ++i) {
        const Binding& b = bindings_[i];
        if (plainKey && b.plainName ? content == b.name : detail::keyEquals(content, b.name, false))
            return &b;
    }
    for (std::size_t i = 0; i < count_; ++i) {
        const Binding& b = bindings_[i];
        if (plainKey && b.plainName ? detail::asciiEqualFold(content, b.name)
                                    : detail::keyEquals(content, b.name, true))
            return &b;
    }
    return nullptr;
}

// Stores one member's value; false when its type does not fit the field.
bool Record::store(const Binding& b, const Value& v) {
    if (b.type == Type::raw) {
        static_cast<Raw*>(b.target)->bytes.assign(v.raw);
        return true;
    }
    if (v.kind == Kind::null) return true;
    switch (b.type) {
        case Type::string:
            if (v.kind != Kind::string) return false;
            decodeString(v.raw, *static_cast<std::string*>(b.target));
            return true;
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
            break;
    }
    return true;
}

Status Record::decode(const Value& v) const {
    if (v.kind == Kind::null) return Status::ok;
    if (v.kind != Kind::object) return Status::mismatch;
    Status status = Status::ok;
    Members members(v);
    std::string_view key;
    Value value;
    while (members.next(key, value)) {
        const Binding* b = select(key);
        if (b != nullptr && !store(*b, value)) status = Status::mismatch;
    }
    return status;
}

}  // namespace tarnel::json
