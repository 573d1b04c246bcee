#include "lib/json/scanned.hpp"

#include "lib/json/scan.hpp"

namespace tarnel::json {

bool Scanned::scan(std::string_view doc) {
    clear();
    bytes_ = doc;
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
    if (!detail::walk(doc, sink, raw)) {
        members_.clear();
        valid_ = false;
        return false;
    }
    value_ = Value{detail::kindOf(raw.front()), raw};
    return true;
}

}  // namespace tarnel::json
