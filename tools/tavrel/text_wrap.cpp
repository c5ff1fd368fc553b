/*
 * Wraps text for display: wrap_text cuts the text at each '\n' and hands every piece to wrap_line,
 * which packs words greedily and starts a new line with the indent once the next word would pass
 * the width. shown_width counts UTF-8 characters, and output_width picks the width from the
 * console.
 */
#include "text_wrap.h"

#include "console.h"

namespace {

// One line of text without '\n': its leading blanks kept, blanks between
// words taken as one.
std::string wrap_line(const std::string& line, size_t width, const std::string& indent) {
    const size_t first = line.find_first_not_of(' ');
    // An empty or all-blank line comes back unchanged, with only '\n' added.
    if (first == std::string::npos) return line + "\n";
    std::string out;
    std::string current = line.substr(0, first);
    size_t current_width = first;
    bool has_word = false;
    for (size_t at = first; at < line.size();) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos) end = line.size();
        if (end > at) {
            const std::string word = line.substr(at, end - at);
            const size_t word_width = shown_width(word);
            // The has_word check keeps an overlong word on its current line instead of emitting an
            // empty one; with width 10, "hello world" needs 5+1+5=11, so "world" moves down.
            if (has_word && current_width + 1 + word_width > width) {
                out += current + "\n";
                current = indent;
                current_width = shown_width(indent);
                has_word = false;
            }
            if (has_word) {
                current += ' ';
                ++current_width;
            }
            current += word;
            current_width += word_width;
            has_word = true;
        }
        at = end + 1;
    }
    return out + current + "\n";
}

}  // namespace

size_t shown_width(const std::string& text) {
    size_t width = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the two-byte "é"
    // counts 1.
    for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return width;
}

std::string wrap_text(const std::string& text, size_t width, const std::string& indent) {
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find('\n', at);
        out += wrap_line(text.substr(at, end == std::string::npos ? std::string::npos : end - at), width, indent);
        // Stopping when '\n' is the last byte means "a\n" yields "a\n", not an extra blank line.
        if (end == std::string::npos || end + 1 == text.size()) break;
        at = end + 1;
    }
    return out;
}

size_t output_width() { return stdout_is_terminal() ? static_cast<size_t>(terminal_columns()) : 80; }
