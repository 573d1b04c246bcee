/*
 * Parses URL text into a Url by peeling parts off in a fixed order: control characters are
 * refused, then the fragment after '#', the scheme before the first ':', the query after '?', and
 * the authority after "//" (user info dropped, then a bracketed IPv6 literal or a name, then a
 * port). Whatever is left becomes the path, or opaque text for "ws:foo". resolveReference lays a
 * parsed reference over a base and normalizes dot segments. target() percent-encodes the path and
 * query for the request line. Each failed check writes a reason, which parseUrl wraps with the
 * quoted input.
 */
#include "lib/ws/url.hpp"

#include <arpa/inet.h>

#include <cctype>
#include <vector>

#include "lib/text/quote.hpp"

namespace tarnel::ws {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Every '%' must start a two-digit hex escape.
bool checkEscapes(std::string_view s, std::string& reason) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        // Fewer than two characters after '%' fail too: in "a%4", i=1 and 1+2 >= 3; substr(i, 3)
        // shows at most the three bytes at the escape.
        if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
            reason = "invalid URL escape " + text::quote(s.substr(i, 3));
            return false;
        }
        // Steps over the two hex digits, so the '%' in "%25" counts as an escape only once.
        i += 2;
    }
    return true;
}

bool hostCharOk(char c) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;  // names in other scripts fail at lookup
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    // clang-format off
    switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    // '%' passes here so that escapes reach checkEscapes, which then demands two hex digits.
    case '*': case '+': case ',': case ';': case '=': case '%':
        return true;
    default:
        return false;
    }
    // clang-format on
}

bool checkPort(std::string_view port, std::string& reason) {
    // Five digits at most keeps stoul from overflowing; "70000" passes this and the digit check,
    // then fails the 65535 test. An empty port, as in "host:", is accepted and leaves port empty.
    bool ok = port.size() <= 5;
    for (char c : port) ok = ok && isDigit(c);
    if (ok && !port.empty() && std::stoul(std::string(port)) > 65535) ok = false;
    if (!ok) {
        std::string shown(1, ':');
        shown.append(port);
        reason = "invalid port " + text::quote(shown) + " after host";
    }
    return ok;
}

bool parseHost(std::string_view host, Url& url, std::string& reason) {
    url.host = std::string(host);
    std::string_view rest;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) {
            reason = "missing ']' in host";
            return false;
        }
        std::string_view literal = host.substr(1, close - 1);
        // A zone inside brackets is written "%25zone": "[fe80::1%25eth0]" gives address "fe80::1",
        // and the hostname becomes "fe80::1%eth0".
        std::string_view address = literal.substr(0, literal.find("%25"));
        in6_addr scratch{};
        if (inet_pton(AF_INET6, std::string(address).c_str(), &scratch) != 1) {
            reason = "invalid IPv6 address " + text::quote(literal);
            return false;
        }
        url.hostname = std::string(address);
        if (address.size() < literal.size()) {
            url.hostname += '%';  // the zone, "%25" unescaped
            url.hostname.append(literal.substr(address.size() + 3));
        }
        rest = host.substr(close + 1);
        // After ']' only ":port" or nothing may follow.
        if (!rest.empty() && rest.front() != ':') {
            reason = "invalid port " + text::quote(rest) + " after host";
            return false;
        }
    } else {
        // The last ':' splits off the port; with no colon, substr(0, npos) keeps the whole name.
        // Any colon left inside the name fails hostCharOk.
        auto colon = host.rfind(':');
        std::string_view name = host.substr(0, colon);
        for (char c : name) {
            if (!hostCharOk(c)) {
                reason = "invalid character " + text::quote(std::string(1, c)) + " in host name";
                return false;
            }
        }
        if (!checkEscapes(name, reason)) return false;
        url.hostname = std::string(name);
        if (colon != std::string_view::npos) rest = host.substr(colon);
    }
    if (!rest.empty()) {
        // substr(1) drops the ':' itself.
        if (!checkPort(rest.substr(1), reason)) return false;
        url.port = std::string(rest.substr(1));
    }
    return true;
}

// Fills url part by part; parseUrl resets it first, so a failure can leave some fields already
// set.
bool parseInto(std::string_view text, Url& url, std::string& reason) {
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            reason = "invalid control character in URL";
            return false;
        }
    }
    std::string_view rest = text;
    // The fragment is cut off first, so a '?' or ':' inside it never counts as a query or scheme.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        std::string_view fragment = rest.substr(hash + 1);
        if (!checkEscapes(fragment, reason)) return false;
        url.fragment = std::string(fragment);
        rest = rest.substr(0, hash);
    }

    // A scheme is a letter followed by letters, digits, '+', '-' or '.', then ':'.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (isAlpha(c)) continue;
        if (isDigit(c) || c == '+' || c == '-' || c == '.') {
            // A digit or '+', '-', '.' at position 0 means there is no scheme: "1ws:x" keeps its
            // colon in what follows.
            if (i == 0) break;
            continue;
        }
        // Reaching any other character first, as '/' in "/a:b", also means no scheme; the loop
        // ends at the break below.
        if (c == ':') {
            if (i == 0) {
                reason = "missing protocol scheme";
                return false;
            }
            for (char s : rest.substr(0, i))
                url.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(s)));
            rest = rest.substr(i + 1);
        }
        break;
    }

    if (auto q = rest.find('?'); q != std::string_view::npos) {
        url.hasQuery = true;
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }

    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        // The path keeps its leading '/'.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        url.hasAuthority = true;
        // The last '@' ends the user info, so an '@' inside the user info stays there.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            // User info is accepted and never sent.
            if (!checkEscapes(authority.substr(0, at), reason)) return false;
            authority = authority.substr(at + 1);
        }
        if (!parseHost(authority, url, reason)) return false;
    } else if (!rest.empty() && rest.front() != '/') {
        if (!url.scheme.empty()) {
            // "ws:foo" ends here with opaque "foo" and an empty path.
            url.opaque = std::string(rest);
            return true;
        }
        auto colon = rest.find(':');
        // With no '/', find returns npos and a colon anywhere is refused: "1a:b" fails here.
        if (colon != std::string_view::npos && colon < rest.find('/')) {
            reason = "first path segment in URL cannot contain colon";
            return false;
        }
    }
    if (!checkEscapes(rest, reason)) return false;
    url.path = std::string(rest);
    return true;
}

// RFC 3986, 5.2.4.
std::string removeDotSegments(std::string_view path) {
    std::vector<std::string_view> out;
    bool absolute = !path.empty() && path.front() == '/';
    bool trailingSlash = false;
    std::size_t i = absolute ? 1 : 0;
    // The <= visits the empty segment after a final '/', so "/a/b/" stays "/a/b/". Trace of
    // "/a/./b/../c": out becomes [a], [a,b], [a], [a,c], giving "/a/c".
    while (i <= path.size()) {
        auto end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(i, end - i);
        trailingSlash = false;
        if (segment == ".") {
            trailingSlash = true;
        } else if (segment == "..") {
            // ".." with nothing left to remove is dropped: "/../a" becomes "/a".
            if (!out.empty()) out.pop_back();
            trailingSlash = true;
        } else {
            out.push_back(segment);
        }
        i = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (k > 0) result += '/';
        result += out[k];
    }
    // "/a/b/.." gives out [a] and then "/a/"; "/." gives "/", which already ends in '/'.
    if (trailingSlash && (result.empty() || result.back() != '/')) result += '/';
    return result;
}

void appendEncoded(std::string& out, std::string_view s, bool (*keep)(unsigned char)) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        // A byte that keep refuses becomes "%XX" in upper-case hex, so a space becomes "%20".
        if (keep(b)) {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
}

bool pathByteOk(unsigned char b) {
    // Space, control and non-ASCII bytes get encoded; '%' is kept, so escapes already written pass
    // through unchanged.
    if (b >= 0x80 || b <= 0x20) return false;
    if (std::isalnum(b)) return true;
    // clang-format off
    switch (b) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':':
    case '@': case '/': case '%':
        return true;
    default:
        return false;
    }
    // clang-format on
}

// The query goes out as written, except what would break the request line.
bool queryByteOk(unsigned char b) { return b > 0x20 && b < 0x80; }

}  // namespace

bool parseUrl(std::string_view text, Url& url, std::string& error) {
    // Clearing url first means no field from an earlier parse survives into this one.
    url = Url{};
    std::string reason;
    if (parseInto(text, url, reason)) return true;
    error = "parse " + text::quote(text) + ": " + reason;
    return false;
}

bool resolveReference(const Url& base, std::string_view reference, Url& out, std::string& error) {
    Url ref;
    if (!parseUrl(reference, ref, error)) return false;
    // A reference with a scheme replaces the base outright; its dot segments are removed only when
    // it has an authority.
    if (!ref.scheme.empty()) {
        out = ref;
        if (out.hasAuthority) out.path = removeDotSegments(out.path);
        return true;
    }
    // The base's scheme and user-visible parts carry over; its fragment is always replaced, by an
    // empty one if the reference has none.
    out = base;
    out.fragment = ref.fragment;
    if (ref.hasAuthority) {
        out.host = ref.host;
        out.hostname = ref.hostname;
        out.port = ref.port;
        out.path = removeDotSegments(ref.path);
        out.hasQuery = ref.hasQuery;
        out.query = ref.query;
        return true;
    }
    // "#x" keeps the base's path and query; "?q" keeps the path and replaces the query.
    if (ref.path.empty()) {
        if (ref.hasQuery) {
            out.hasQuery = true;
            out.query = ref.query;
        }
        return true;
    }
    out.hasQuery = ref.hasQuery;
    out.query = ref.query;
    if (ref.path.front() == '/') {
        out.path = removeDotSegments(ref.path);
        return true;
    }
    std::string merged;
    if (base.hasAuthority && base.path.empty()) {
        merged = "/" + ref.path;
    } else {
        auto slash = base.path.rfind('/');
        // Otherwise the base's last segment is dropped: base "/x/y" with "z" gives "/x/z".
        merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + ref.path;
    }
    out.path = removeDotSegments(merged);
    return true;
}

std::string Url::target() const {
    std::string out;
    if (path.empty()) {
        out.push_back('/');
    } else {
        appendEncoded(out, path, pathByteOk);
    }
    if (hasQuery && !query.empty()) {
        out += '?';
        appendEncoded(out, query, queryByteOk);
    }
    return out;
}

std::string Url::str() const {
    std::string out = scheme.empty() ? "" : scheme + ":";
    // With opaque text the path is not written; the fragment is never written.
    if (!opaque.empty()) {
        out += opaque;
    } else {
        if (hasAuthority) out += "//" + host;
        out += path;
    }
    if (hasQuery) out += "?" + query;
    return out;
}

}  // namespace tarnel::ws
