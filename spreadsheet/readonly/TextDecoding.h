#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace spreadsheet::readonly {

// How the readers of texts, web pages and XML find a file's encoding and decode it. The
// decoding is Qt's (QStringDecoder), which on Debian reaches ICU for GB18030 and every other
// charset a page may declare; the rule that picks the encoding is ours and never looks at the
// system's language.

// A byte-order mark: the encoding it announces ("UTF-8", "UTF-16LE", "UTF-16BE") and its size.
struct ByteOrderMark {
    const char* encoding;
    std::size_t size;
};
std::optional<ByteOrderMark> FindByteOrderMark(std::string_view bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF; a character cut off at the end is not well-formed).
bool IsValidUtf8(std::string_view bytes);

// The encoding a declared charset label stands for, as a browser reads labels: "gb2312", "gbk"
// and "x-gbk" are GB18030 (a superset of both), "iso-8859-1", "latin1" and "ascii" are
// windows-1252; other labels as the decoder knows them. Nothing for a label no decoder knows.
std::optional<std::string> EncodingForLabel(std::string_view label);

struct DecodedText {
    std::u16string text;
    std::string encoding;  // the encoding the text was decoded from
};

// Decodes a file's text: the encoding of its byte-order mark (which is dropped), else the
// declared one when there is a usable declaration, else UTF-8 when the bytes are valid UTF-8,
// else GB18030 (which covers GBK and GB2312). Bytes the encoding cannot decode become U+FFFD.
DecodedText DecodeText(std::string_view bytes, std::optional<std::string> declared = {});

// The same text as UTF-8, passing bytes that already are UTF-8 through unchanged.
std::string DecodeTextToUtf8(std::string_view bytes, std::optional<std::string> declared = {});

}  // namespace spreadsheet::readonly
