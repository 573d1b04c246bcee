/*
 * Builds and checks the client side of the WebSocket opening handshake. makeKey draws the random
 * key, and buildRequest writes the upgrade request around it. findHeadEnd and parseResponseHead
 * cut out and parse the server's response head. checkResponse then compares the parsed head with
 * the key and with whether compression was offered, and settles the permessage-deflate parameters.
 * dial calls them in that order on each hop, and OpenSSL supplies the random bytes and the SHA-1
 * digest.
 */
#include "lib/ws/handshake.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>

#include "lib/text/base64.hpp"
#include "lib/text/controls.hpp"
#include "lib/text/quote.hpp"
#include "lib/text/trim.hpp"
#include "lib/ws/headers.hpp"
#include "lib/ws/openssl_error.hpp"

namespace tarnel::ws {

namespace {

// Appended to the key before the SHA-1 in acceptFor, as RFC 6455 fixes it.
constexpr std::string_view acceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string base64(const unsigned char* bytes, std::size_t n) {
    std::string out;
    text::base64EncodeTo(out, std::string_view(reinterpret_cast<const char*>(bytes), n));
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isTokenChar(char c) {
    auto b = static_cast<unsigned char>(c);
    // Visible ASCII other than the colon; a space or control byte in a header name makes the line
    // malformed.
    return b > 0x20 && b < 0x7F && c != ':';
}

struct Extension {
    std::string_view name;
    std::vector<std::string_view> params;
};

// Rebuilds the list as "name; param, name2" from the parsed views, for the error message alone.
std::string describe(const std::vector<Extension>& extensions) {
    std::string out;
    for (const auto& ext : extensions) {
        if (!out.empty()) out += ", ";
        out += ext.name;
        for (auto param : ext.params) {
            out += "; ";
            out += param;
        }
    }
    return out;
}

}  // namespace

bool systemRandom(unsigned char* out, std::size_t n, std::string& error) {
    // RAND_bytes takes an int count; makeKey asks for 16 bytes.
    if (RAND_bytes(out, static_cast<int>(n)) == 1) return true;
    error = lastOpenSslError();
    return false;
}

bool makeKey(std::string& key, std::string& error, RandomSource random) {
    unsigned char bytes[16];
    std::string why;
    if (!random(bytes, sizeof bytes, why)) {
        error = "failed to generate Sec-WebSocket-Key: " + why;
        return false;
    }
    // Sixteen random bytes encode to a 24-character base64 key.
    key = base64(bytes, sizeof bytes);
    return true;
}

bool acceptFor(std::string_view key, std::string& accept, std::string& error) {
    std::string input(key);
    input += acceptGuid;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-1 can be missing (a provider configuration without it): an empty
    // digest would match a server that sent no Sec-WebSocket-Accept at all.
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha1(), nullptr) != 1 || length == 0) {
        error = "failed to compute Sec-WebSocket-Accept: " + lastOpenSslError();
        return false;
    }
    // The base64 of the digest of key plus GUID is the exact string a correct server returns in
    // Sec-WebSocket-Accept.
    accept = base64(digest, length);
    return true;
}

std::string buildRequest(const Url& url, std::string_view key, const DialOptions& options) {
    // The target comes from url.target() and the Host header from url.host. No
    // Sec-WebSocket-Protocol is ever sent, which is why checkResponse refuses one in the answer.
    std::string request = "GET " + url.target() + " HTTP/1.1\r\n";
    request += "Host: " + url.host + "\r\n";
    request += "User-Agent: " + options.userAgent + "\r\n";
    request += "Connection: Upgrade\r\n";
    request += "Upgrade: websocket\r\n";
    request += "Sec-Websocket-Version: 13\r\n";
    request += "Sec-Websocket-Key: ";
    request += key;
    request += "\r\n";
    // Offered bare, with no parameters, which limits what checkResponse accepts back.
    if (options.compress) request += "Sec-Websocket-Extensions: permessage-deflate\r\n";
    request += "\r\n";
    return request;
}

std::size_t findHeadEnd(std::string_view bytes) {
    // A blank line: "\n\r\n" or "\n\n" (servers that end lines with a bare LF).
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        // Example: in "HTTP/1.1 101 X\r\n\r\n" the first LF is at 15 and is followed by CR LF, so
        // 18, the whole length, comes back. The returned index is just past the blank line, which
        // stays in the head handed to parsing.
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n') return at + 2;
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') return at + 3;
    }
    return std::string_view::npos;
}

bool parseResponseHead(std::string_view head, Response& response, std::string& error) {
    response = Response{};
    std::vector<std::string_view> lines;
    // Lines split on LF with a trailing CR dropped, so CRLF and bare-LF heads parse alike; the
    // trailing empties come from the blank line that ended the head.
    while (!head.empty()) {
        auto nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        head = nl == std::string_view::npos ? std::string_view() : head.substr(nl + 1);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) {
        error = "malformed HTTP response \"\"";
        return false;
    }

    // "HTTP/1.1 101 Switching Protocols"
    std::string_view status = lines.front();
    auto space = status.find(' ');
    std::string_view code = space == std::string_view::npos ? std::string_view() : status.substr(space + 1, 3);
    bool digits =
        code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Example: "HTTP/1.1 101 Switching Protocols" has its space at 8, code "101" and a space at
    // 12, while "HTTP/1.1 1011" fails on the fourth digit. When digits holds, the line is at least
    // space + 4 long, so the index is in range.
    bool ended = digits && (status.size() == space + 4 || status[space + 4] == ' ');
    if (status.substr(0, 5) != "HTTP/" || !digits || !ended) {
        error = "malformed HTTP response " + text::quote(status);
        return false;
    }
    response.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');

    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (isBlank(line.front())) {
            // An obsolete folded continuation of the previous header.
            if (response.headers.empty()) {
                error = "malformed MIME header initial line: " + text::quote(line);
                return false;
            }
            // One space joins two non-empty parts: a value that begins on the
            // next line ("Sec-WebSocket-Accept:" and the value folded
            // below) has no blank before it.
            auto& value = response.headers.back().second;
            const std::string_view more = text::trimBlanks(line);
            if (!value.empty() && !more.empty()) value += ' ';
            value += more;
            continue;
        }
        auto colon = line.find(':');
        std::string_view name = line.substr(0, colon);
        if (colon == std::string_view::npos || name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar)) {
            error = "malformed MIME header line: " + text::quote(line);
            return false;
        }
        // Headers keep the server's order and the names as sent; values lose their surrounding
        // blanks.
        response.headers.emplace_back(std::string(name), std::string(text::trimBlanks(line.substr(colon + 1))));
    }
    return true;
}

bool checkResponse(const Response& response, std::string_view key, bool offeredDeflate, Negotiated& negotiated,
                   std::string& cause) {
    negotiated = Negotiated{};
    // The checks run in a fixed order and stop at the first failure, so a cause names one problem.
    if (response.status != 101) {
        cause = "expected handshake response status code 101 but got " + std::to_string(response.status);
        return false;
    }
    auto connection = response.get("Connection");
    if (!hasToken(connection, "Upgrade")) {
        cause = "WebSocket protocol violation: Connection header " + text::quote(connection.value_or("")) +
                " does not contain Upgrade";
        return false;
    }
    auto upgrade = response.get("Upgrade");
    if (!hasToken(upgrade, "websocket")) {
        cause = "WebSocket protocol violation: Upgrade header " + text::quote(upgrade.value_or("")) +
                " does not contain websocket";
        return false;
    }
    std::string expected;
    if (!acceptFor(key, expected, cause)) return false;
    // A missing header compares as empty against the non-empty expected value, so it fails.
    auto accept = response.get("Sec-WebSocket-Accept").value_or("");
    if (accept != expected) {
        cause = "WebSocket protocol violation: invalid Sec-WebSocket-Accept " + text::quote(accept) + ", key " +
                text::quote(key);
        return false;
    }
    auto protocol = response.get("Sec-WebSocket-Protocol").value_or("");
    // A missing or empty protocol passes; any value fails, since none was asked for.
    if (!protocol.empty()) {
        cause = "WebSocket protocol violation: unexpected Sec-WebSocket-Protocol from server: " + text::quote(protocol);
        return false;
    }

    auto header = response.get("Sec-WebSocket-Extensions");
    std::vector<Extension> extensions;
    if (header) {
        // Items split on commas, then on semicolons, every part trimmed of blanks; an item left
        // empty, as between the commas of "a,,b", is skipped.
        for (auto item : text::splitTrimmed(*header, ',', text::trimBlanks)) {
            if (item.empty()) continue;
            auto parts = text::splitTrimmed(item, ';', text::trimBlanks);
            extensions.push_back({parts.front(), {parts.begin() + 1, parts.end()}});
        }
    }
    if (extensions.empty()) return true;  // uncompressed, even when offered
    // Exactly one extension, named permessage-deflate, and only when it was offered; two deflate
    // entries or any other name fail.
    if (extensions.size() != 1 || extensions.front().name != "permessage-deflate" || !offeredDeflate) {
        // The list goes out as the server wrote it, unquoted, and the cause
        // is shown on the screen: its control characters must not go too.
        cause =
            "WebSocket protcol violation: unsupported extensions from server: " + text::sanitize(describe(extensions));
        return false;
    }
    // Each parameter is matched on its exact text, so client_no_context_takeover with a value, or
    // server_max_window_bits without "=", is rejected.
    for (auto param : extensions.front().params) {
        if (param == "client_no_context_takeover") continue;  // governs sending only
        if (param == "server_no_context_takeover") {
            negotiated.serverNoContextTakeover = true;
            continue;
        }
        // 23 is the length of "server_max_window_bits=", and any value after it is accepted.
        if (param.substr(0, 23) == "server_max_window_bits=") continue;  // a 32 KiB window reads any size
        cause = "unsupported permessage-deflate parameter: " + text::quote(param);
        return false;
    }
    // Set only after every parameter passed, so dial builds an Inflater only for an offer accepted
    // whole.
    negotiated.deflate = true;
    return true;
}

}  // namespace tarnel::ws
