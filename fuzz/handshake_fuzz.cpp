// The answer to the opening handshake from arbitrary bytes, against a fixed
// key, with compression offered or not (bit 0 of the first byte; the rest
// is what the server sent).
//
// The head ends at the first blank line and nowhere else; a parsed head has
// a three-digit status and header names of token characters only; a
// response that passes the checks is a 101 with the right accept, agrees
// to compression only when it was offered, and also passes with the offer;
// and no error, whatever the server put in its head, carries a control
// character: it is shown on the screen as it is.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/text/trim.hpp"
#include "lib/ws/handshake.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnel;
    using namespace tarnel::fuzz;
    Input in(data, size);
    const bool offer = (in.byte() & 1) != 0;
    const std::string bytes(in.rest());
    static const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";

    const std::size_t end = ws::findHeadEnd(bytes);
    const std::size_t lf = bytes.find("\n\n"), crlf = bytes.find("\n\r\n");
    const std::size_t first =
        std::min(lf == std::string::npos ? lf : lf + 2, crlf == std::string::npos ? crlf : crlf + 3);
    FUZZ_CHECK(end == first, bytes);
    if (end == std::string::npos) return 0;

    ws::Response response;
    std::string error;
    if (!ws::parseResponseHead(std::string_view(bytes).substr(0, end), response, error)) {
        FUZZ_CHECK(!error.empty() && findControl(error) == std::string::npos, error);
        return 0;
    }
    FUZZ_CHECK(response.status >= 0 && response.status <= 999);
    for (const auto& [name, value] : response.headers) {
        FUZZ_CHECK(!name.empty(), bytes);
        for (const unsigned char c : name) FUZZ_CHECK(c > 0x20 && c < 0x7F && c != ':', name);
        FUZZ_CHECK(text::trimBlanks(value) == value, value);
    }

    ws::Negotiated negotiated;
    std::string cause;
    const bool ok = ws::checkResponse(response, key, offer, negotiated, cause);
    if (!ok) {
        FUZZ_CHECK(!cause.empty() && findControl(cause) == std::string::npos, cause);
        return 0;
    }
    FUZZ_CHECK(response.status == 101);
    std::string accept, digestError;
    FUZZ_CHECK(ws::acceptFor(key, accept, digestError), digestError);
    FUZZ_CHECK(response.get("Sec-WebSocket-Accept") == accept);
    FUZZ_CHECK(offer || !negotiated.deflate);
    FUZZ_CHECK(!negotiated.serverNoContextTakeover || negotiated.deflate);
    if (!offer) {
        ws::Negotiated offered;
        FUZZ_CHECK(ws::checkResponse(response, key, true, offered, cause) && !offered.deflate, cause);
    }
    return 0;
}
