#pragma once
// Bytes from the terminal to key names. The decoder keeps what a read left
// unfinished (half a character, half an escape sequence) and completes it
// with the next read, so keys come out the same however the input was split.
//
// What comes out, and what never does:
// - a printable character as itself; a multi-byte UTF-8 character is one key;
// - control bytes by name ("enter", "tab", "backspace", "ctrl+a", ...);
// - escape sequences of the cursor, editing and function keys by name, with
//   their modifiers ("ctrl+up", "alt+shift+f5");
// - ESC followed by a key as "alt+" and that key;
// - a bracketed paste as one key whose name is the pasted text (control
//   characters other than tab and newline removed, at most pasteLimit bytes);
// - unknown or malformed escape sequences, terminal replies (focus, mouse,
//   cursor reports), invalid UTF-8 and C1 controls: nothing at all. Their
//   bytes never come out as typed text.
//
// A lone ESC cannot be told from the start of a sequence until the input
// stays quiet: the decoder then says it is waiting, and the caller calls
// flush once the input has been quiet for quietLimit(). A paste whose end
// never comes (a terminal that lost it, bytes that only look like its
// start) ends the same way after pasteIdle, so that no key stays dead.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::tui {

class KeyDecoder {
public:
    static constexpr std::chrono::milliseconds escDelay{50};
    // A terminal sends a paste in one go; a gap this long in one means its
    // end is not coming.
    static constexpr std::chrono::milliseconds pasteIdle{500};
    static constexpr std::size_t pasteLimit = 64 * 1024;

    // Decodes the next bytes read, appending every complete key to keys.
    void feed(std::string_view bytes, std::vector<std::string>& keys);

    // True when held bytes may still become a longer key (a lone ESC, half a
    // sequence or character), or a paste is in progress.
    bool waiting() const;
    // How long the input must stay quiet before flush: escDelay, or
    // pasteIdle in a paste.
    std::chrono::milliseconds quietLimit() const { return inPaste_ ? pasteIdle : escDelay; }

    // The input stayed quiet for quietLimit(): ESC alone becomes "esc", ESC
    // with "[" or "O" becomes "alt+[" / "alt+O", anything else held is
    // dropped; a paste ends with what it has.
    void flush(std::vector<std::string>& keys);

private:
    void decode(std::vector<std::string>& keys);
    void endPaste(std::vector<std::string>& keys);

    std::string held_;   // bytes not yet decoded
    std::string paste_;  // the raw text of a paste in progress
    bool inPaste_ = false;
    // Inside an over-long sequence, dropped up to its final byte: in its
    // parameter bytes, or past them in its intermediate bytes.
    enum class Skip { none, parameters, intermediates };
    Skip skip_ = Skip::none;
};

}  // namespace tarnel::tui
