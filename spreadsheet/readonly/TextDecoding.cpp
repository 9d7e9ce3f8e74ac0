#include "spreadsheet/readonly/TextDecoding.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstring>

#include "spreadsheet/SpreadsheetError.h"
#include "util/Ascii.h"
#include "util/Tr.h"
#include "util/Utf.h"

namespace spreadsheet::readonly {
namespace {

constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kGb18030 = "GB18030";

// The encoding the bytes (after any mark) are decoded in, by the rule of DecodeText.
std::string ChooseEncoding(std::string_view& bytes, const std::optional<std::string>& declared) {
    if (const auto mark = FindByteOrderMark(bytes)) {
        bytes.remove_prefix(mark->size);
        return mark->encoding;
    }
    if (declared)
        return *declared;
    return IsValidUtf8(bytes) ? kUtf8 : kGb18030;
}

std::u16string Decode(std::string_view bytes, const std::string& encoding) {
    QStringDecoder decoder(encoding.c_str(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        throw SpreadsheetError(
            util::Tr("spreadsheet", "this build cannot decode %1 text").Arg(encoding));
    std::u16string text(static_cast<std::size_t>(decoder.requiredSpace(qsizetype(bytes.size()))),
                        u'\0');
    QChar* begin = reinterpret_cast<QChar*>(text.data());
    const QChar* end =
        decoder.appendToBuffer(begin, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    text.resize(static_cast<std::size_t>(end - begin));
    return text;
}

}  // namespace

std::optional<ByteOrderMark> FindByteOrderMark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return ByteOrderMark{kUtf8, 3};
    if (bytes.starts_with("\xFF\xFE"))
        return ByteOrderMark{"UTF-16LE", 2};
    if (bytes.starts_with("\xFE\xFF"))
        return ByteOrderMark{"UTF-16BE", 2};
    return std::nullopt;
}

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        // Eight ASCII bytes at a time.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;  // no overlong forms
            if (lead == 0xED)
                high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            if (lead == 0xF4)
                high = 0x8F;  // nothing past U+10FFFF
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
            return false;
        for (std::size_t i = 2; i < length; ++i)
            if (!util::IsUtf8Continuation(p[i]))
                return false;
        p += length;
    }
    return true;
}

std::optional<std::string> EncodingForLabel(std::string_view label) {
    std::string lower;
    for (char c : label)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f')
            lower += util::LowerAscii(c);
    if (lower.empty())
        return std::nullopt;
    if (lower == "gb2312" || lower == "gbk" || lower == "x-gbk" || lower == "cp936" ||
        lower == "gb_2312-80" || lower == "chinese" || lower == "csgb2312" || lower == "euc-cn" ||
        lower == "gb18030") {
        return kGb18030;
    }
    if (lower == "iso-8859-1" || lower == "latin1" || lower == "l1" || lower == "ascii" ||
        lower == "us-ascii" || lower == "iso8859-1" || lower == "cp1252") {
        return "windows-1252";
    }
    if (lower == "utf-8" || lower == "utf8" || lower == "unicode-1-1-utf-8")
        return kUtf8;
    // A page saved as "Unicode" declares UTF-16 but is read by its mark; without one, as LE.
    if (lower == "utf-16" || lower == "unicode" || lower == "ucs-2")
        return "UTF-16LE";
    if (!QStringDecoder(lower.c_str()).isValid())
        return std::nullopt;
    return lower;
}

DecodedText DecodeText(std::string_view bytes, std::optional<std::string> declared) {
    DecodedText out;
    out.encoding = ChooseEncoding(bytes, declared);
    out.text = Decode(bytes, out.encoding);
    return out;
}

std::string DecodeTextToUtf8(std::string_view bytes, std::optional<std::string> declared) {
    const std::string encoding = ChooseEncoding(bytes, declared);
    if (encoding == kUtf8 && IsValidUtf8(bytes))
        return std::string(bytes);
    return util::Utf16ToUtf8(Decode(bytes, encoding));
}

}  // namespace spreadsheet::readonly
