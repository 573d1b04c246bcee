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
// flush after escDelay without further input.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::tui {

class KeyDecoder {
public:
    static constexpr std::chrono::milliseconds escDelay{50};
    static constexpr std::size_t pasteLimit = 64 * 1024;

    // Decodes the next bytes read, appending every complete key to keys.
    void feed(std::string_view bytes, std::vector<std::string>& keys);

    // True when held bytes may still become a longer key (a lone ESC, half a
    // sequence or character). A paste in progress never times out.
    bool waiting() const;

    // The input stayed quiet for escDelay: ESC alone becomes "esc", ESC with
    // "[" or "O" becomes "alt+[" / "alt+O", anything else held is dropped.
    void flush(std::vector<std::string>& keys);

private:
    void decode(std::vector<std::string>& keys);
    void endPaste(std::vector<std::string>& keys);

    std::string held_;        // bytes not yet decoded
    std::string paste_;       // the raw text of a paste in progress
    bool inPaste_ = false;
    // Inside an over-long sequence, dropped up to its final byte: in its
    // parameter bytes, or past them in its intermediate bytes.
    enum class Skip { none, parameters, intermediates };
    Skip skip_ = Skip::none;
};

}  // namespace tarnel::tui
