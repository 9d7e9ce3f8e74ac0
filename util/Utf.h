#pragma once

#include <string>
#include <string_view>

namespace util {

// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD, the replacement character.
std::string Utf16ToUtf8(std::u16string_view text);
void AppendUtf16AsUtf8(std::u16string_view text, std::string& out);

// True when every surrogate of the text is one of a pair: the text goes to UTF-8 and back
// unchanged.
bool IsWellFormedUtf16(std::u16string_view text);

// UTF-8 to UTF-16. A malformed byte sequence becomes U+FFFD, one for each bad byte.
std::u16string Utf8ToUtf16(std::string_view text);

// Length in bytes of the UTF-8 sequence that starts with lead byte b (1 for a stray byte).
inline std::size_t Utf8SequenceLength(unsigned char b) {
    if (b < 0xC0)
        return 1;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    return 1;
}

// True for a byte that continues a multi-byte UTF-8 character (never a character's start).
inline bool IsUtf8Continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The well-formed UTF-8 character at text[i] into cp, and its length in bytes; 0 when the bytes
// there are no well-formed character (an overlong form, a surrogate, beyond U+10FFFF, cut short).
inline std::size_t DecodeUtf8At(std::string_view text, std::size_t i, char32_t& cp) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - i < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        if (!IsUtf8Continuation(c))
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace util
