/*
 * Turns a client's raw request head into the answer to the WebSocket opening handshake.
 * parseRequest splits the head into a request line and header pairs. answerUpgrade then checks the
 * path, method, version, Host, upgrade tokens, protocol version and key, in that order, and stops
 * at the first failure with a refusal. Otherwise it reads the channels query parameter and
 * negotiates permessage-deflate through negotiateDeflate and acceptOffer. Every refusal goes
 * through refusal, so each one is a complete response with a plain-text body and Connection:
 * close.
 */
#include "tarnel-sim/server/upgrade.hpp"

#include <algorithm>

#include "lib/text/base64.hpp"
#include "lib/text/trim.hpp"
#include "lib/ws/handshake.hpp"
#include "lib/ws/headers.hpp"

namespace tarnel::sim::server {

namespace {

// Gives the value of one hex digit in either case, or -1, which percentDecode takes to mean the
// percent sign is not an escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A percent sign decodes only when two hex digits follow it; anything else, such as "%4"
        // at the end or "%zz", is copied as it stands. For "a%2Cb", i skips past both digits after
        // the escape is decoded.
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// One query parameter's decoded value, or nothing when it is absent.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    // Names are decoded before they are compared, so an escaped name matches its plain form. The
    // first matching pair wins, and a bare name with no equals sign yields an empty value rather
    // than nothing.
    for (std::string_view pair : text::splitTrimmed(query, '&', text::trimBlanks)) {
        const auto eq = pair.find('=');
        if (percentDecode(pair.substr(0, eq)) != name) continue;
        return eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
    }
    return std::nullopt;
}

// Whether a key is sixteen bytes in base64, as every client's must be.
bool sixteenBytes(std::string_view key) {
    // The buffer is sized from the encoded length. The check fails both on bad base64 and on any
    // decoded length other than 16.
    std::string nonce(text::base64DecodedRoom(key.size()), '\0');
    std::size_t n = 0;
    return text::base64DecodeTo(key, nonce.data(), n) && n == 16;
}

}  // namespace

// Content-Length counts the body with its added line feed: for "missing Host header", 19
// characters, it is 20. The extra header is pasted between the status line and Content-Type, so it
// must end in CRLF, as every caller's does.
std::string refusal(int status, std::string_view reason, std::string_view extraHeader) {
    std::string phrase;
    switch (status) {
        case 400: phrase = "Bad Request"; break;
        case 404: phrase = "Not Found"; break;
        case 405: phrase = "Method Not Allowed"; break;
        case 426: phrase = "Upgrade Required"; break;
        case 431: phrase = "Request Header Fields Too Large"; break;
        case 500: phrase = "Internal Server Error"; break;
        default: phrase = "Error"; break;
    }
    std::string body(reason);
    body += '\n';
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + phrase + "\r\n";
    head += extraHeader;
    head += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n";
    return head + body;
}

namespace {

// "10" or "\"10\"" within 8..15.
std::optional<int> windowBits(std::string_view value) {
    // Quotes are stripped only as a matching pair. At most two digits remain, so stoi cannot
    // overflow, and values such as "7" or "16" are refused by the range check.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.empty() || value.size() > 2 ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int bits = std::stoi(std::string(value));
    if (bits < 8 || bits > 15) return std::nullopt;
    return bits;
}

std::optional<Deflate> acceptOffer(std::string_view offer) {
    const auto parts = text::splitTrimmed(offer, ';', text::trimBlanks);
    // A parameter that is unknown, seen twice, given a value where none belongs, or missing a
    // value where one is needed falls to the final else. That rejects the whole offer, so
    // negotiateDeflate moves on to the next one.
    if (parts.front() != "permessage-deflate") return std::nullopt;
    Deflate d;
    d.on = true;
    bool serverNoTakeover = false, clientNoTakeover = false, serverBits = false, clientBits = false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const auto eq = parts[i].find('=');
        const std::string_view name = text::trimBlanks(parts[i].substr(0, eq));
        const bool hasValue = eq != std::string_view::npos;
        const std::string_view value = hasValue ? text::trimBlanks(parts[i].substr(eq + 1)) : std::string_view();
        if (name == "server_no_context_takeover" && !hasValue && !serverNoTakeover) {
            serverNoTakeover = true;
            // The server keeps its compression window between messages unless the client forbids
            // that here.
            d.keepWindow = false;
        } else if (name == "client_no_context_takeover" && !hasValue && !clientNoTakeover) {
            clientNoTakeover = true;
        } else if (name == "server_max_window_bits" && hasValue && !serverBits) {
            const auto bits = windowBits(value);
            if (!bits) return std::nullopt;
            serverBits = true;
            // This becomes the window the server compresses with, in place of the default 15.
            d.windowBits = *bits;
        } else if (name == "client_max_window_bits" && !clientBits) {
            // The client only says it could take a smaller window for its
            // own messages; it sends none worth compressing.
            if (hasValue && !windowBits(value)) return std::nullopt;
            clientBits = true;
        } else {
            return std::nullopt;
        }
    }
    // The answer echoes only part of what was asked: client_max_window_bits is accepted but never
    // repeated. So "permessage-deflate; client_max_window_bits" is answered with plain
    // "permessage-deflate".
    d.answer = "permessage-deflate";
    if (serverNoTakeover) d.answer += "; server_no_context_takeover";
    if (clientNoTakeover) d.answer += "; client_no_context_takeover";
    if (serverBits) d.answer += "; server_max_window_bits=" + std::to_string(d.windowBits);
    return d;
}

}  // namespace

bool parseRequest(std::string_view head, Request& request, std::string& error) {
    // Resetting first means a failed parse leaves no fields behind from an earlier request.
    request = Request{};
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const auto nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The first empty line, whether it ends in CRLF or a bare LF, ends the head; anything
        // after it is ignored.
        if (line.empty()) break;
        lines.push_back(line);
        head = nl == std::string_view::npos ? std::string_view() : head.substr(nl + 1);
    }
    if (lines.empty()) {
        error = "empty request";
        return false;
    }
    const auto words = text::splitTrimmed(lines.front(), ' ', text::trimBlanks);
    // The request line needs exactly three words and a version starting with "HTTP/". Whether it
    // is exactly HTTP/1.1 is left to answerUpgrade.
    if (words.size() != 3 || words[0].empty() || words[1].empty() || words[2].substr(0, 5) != "HTTP/") {
        error = "malformed request line";
        return false;
    }
    request.method = words[0];
    request.target = words[1];
    request.version = words[2];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        // A line with no colon, an empty name, or a leading space or tab (a folded continuation)
        // rejects the whole head. Such a line is never joined to the header before it.
        if (colon == 0 || colon == std::string_view::npos || lines[i].front() == ' ' || lines[i].front() == '\t') {
            error = "malformed header line";
            return false;
        }
        request.headers.emplace_back(lines[i].substr(0, colon), text::trimBlanks(lines[i].substr(colon + 1)));
    }
    return true;
}

Deflate negotiateDeflate(std::string_view offers) {
    // Offers are tried in the client's order. If none is acceptable, the result stays off and no
    // extension header is sent.
    for (std::string_view offer : text::splitTrimmed(offers, ',', text::trimBlanks)) {
        if (auto d = acceptOffer(offer)) return *d;
    }
    return Deflate{};
}

Upgrade answerUpgrade(const Request& request, std::string_view path) {
    Upgrade up;
    const auto fail = [&](int status, std::string_view reason, std::string_view extra = {}) {
        up.status = status;
        up.response = refusal(status, reason, extra);
        return up;
    };
    const std::string_view target = request.target;
    const auto q = target.find('?');
    // Only the part before '?' must equal the path, so "/tarnel?channels=x" passes and "/tarnel/"
    // gets 404. The path is checked first, so a wrong path is reported ahead of a bad method.
    if (target.substr(0, q) != path) return fail(404, "no feed at this path; try " + std::string(path));
    if (request.method != "GET") return fail(405, "the feed takes GET", "Allow: GET\r\n");
    if (request.version != "HTTP/1.1") return fail(400, "the feed speaks HTTP/1.1");
    if (!request.get("Host")) return fail(400, "missing Host header");
    if (!ws::hasToken(request.get("Upgrade"), "websocket") || !ws::hasToken(request.get("Connection"), "upgrade")) {
        return fail(426, "this is a WebSocket feed", "Upgrade: websocket\r\nConnection: Upgrade\r\n");
    }
    if (request.get("Sec-WebSocket-Version") != "13") {
        return fail(426, "unsupported WebSocket version", "Sec-WebSocket-Version: 13\r\n");
    }
    const auto key = request.get("Sec-WebSocket-Key");
    if (!key || !sixteenBytes(*key)) return fail(400, "bad Sec-WebSocket-Key");

    const std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    const auto list = queryValue(query, "channels");
    // With no channels parameter the client gets every channel. A parameter that is present but
    // empty goes to parseChannels like any other list.
    up.channels = list ? network::parseChannels(*list) : network::allChannels;
    if (const auto offers = request.get("Sec-WebSocket-Extensions")) up.deflate = negotiateDeflate(*offers);

    std::string accept, why;
    // A failure to derive the accept value lies with the server, not the client, hence the 500.
    if (!ws::acceptFor(*key, accept, why)) return fail(500, why);
    up.status = 101;
    up.response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    up.response += "Sec-WebSocket-Accept: " + accept + "\r\n";
    if (up.deflate.on) up.response += "Sec-WebSocket-Extensions: " + up.deflate.answer + "\r\n";
    up.response += "\r\n";
    return up;
}

}  // namespace tarnel::sim::server
