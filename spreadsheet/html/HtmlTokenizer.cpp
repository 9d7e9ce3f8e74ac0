#include "spreadsheet/html/HtmlTokenizer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "util/Ascii.h"

namespace spreadsheet::html {
namespace {

struct NamedReference {
    std::string_view name;
    char32_t first;
    char32_t second;
    bool withoutSemicolon;
};

constexpr NamedReference kNamedReferences[] = {
#include "spreadsheet/html/NamedCharacterReferences.inc"
};

// The longest name in the list, 31 characters ("CounterClockwiseContourIntegral").
constexpr std::size_t kLongestReferenceName = 32;
constexpr char32_t kReplacementCharacter = 0xFFFD;
// A tag keeps its first attributes only, so that a tag of a million attributes costs no more
// than its length (the first of two alike wins, which each new one is compared against).
constexpr std::size_t kMaxAttributes = 64;
constexpr char32_t kLastCodePoint = 0x10FFFF;

// What numeric references to the C1 controls 0x80 to 0x9F stand for: windows-1252's characters,
// as browsers read them (0 where the code stays as it is).
constexpr std::array<char16_t, 32> kWindows1252C1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The element whose content is text up to its end tag, and which of them a page shows.
constexpr std::string_view kRawTextElements[] = {"script", "style",   "title",    "textarea", "xmp",
                                                 "iframe", "noembed", "noframes", "noscript"};

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsAsciiAlphanumeric(char16_t c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

// The character lower-cased, as the one byte a tag or attribute name is kept in.
char AsciiLower(char16_t c) {
    return static_cast<char>(util::LowerAscii(c));
}

void AppendCodePoint(char32_t c, std::u16string& out) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

const NamedReference* FindNamedReference(std::string_view name) {
    const auto* end = std::end(kNamedReferences);
    const auto* it =
        std::lower_bound(std::begin(kNamedReferences), end, name,
                         [](const NamedReference& r, std::string_view n) { return r.name < n; });
    return it != end && it->name == name ? it : nullptr;
}

std::size_t DecodeNumericReference(std::u16string_view html, std::size_t at, std::u16string& out) {
    // html[at] is '&', html[at + 1] is '#'.
    std::size_t i = at + 2;
    const bool hex = i < html.size() && (html[i] == u'x' || html[i] == u'X');
    if (hex)
        ++i;
    const std::size_t digitsFrom = i;
    char32_t value = 0;
    for (; i < html.size(); ++i) {
        const int digit =
            hex ? util::HexDigitValue(html[i]) : (IsAsciiDigit(html[i]) ? html[i] - u'0' : -1);
        if (digit < 0)
            break;
        // Past the last code point the value no longer matters; stop it growing.
        value = std::min<char32_t>(value * (hex ? 16 : 10) + static_cast<char32_t>(digit),
                                   kLastCodePoint + 1);
    }
    if (i == digitsFrom) {
        out += u'&';  // "&#" without digits is text
        return at + 1;
    }
    if (i < html.size() && html[i] == u';')
        ++i;
    if (value == 0 || value > kLastCodePoint || (value >= 0xD800 && value <= 0xDFFF))
        value = kReplacementCharacter;
    else if (value >= 0x80 && value <= 0x9F && kWindows1252C1[value - 0x80] != 0)
        value = kWindows1252C1[value - 0x80];
    AppendCodePoint(value, out);
    return i;
}

}  // namespace

std::size_t DecodeCharacterReference(std::u16string_view html, std::size_t at, bool inAttribute,
                                     std::u16string& out) {
    if (at + 1 < html.size() && html[at + 1] == u'#')
        return DecodeNumericReference(html, at, out);
    std::string name;
    for (std::size_t i = at + 1;
         i < html.size() && name.size() < kLongestReferenceName && IsAsciiAlphanumeric(html[i]);
         ++i)
        name += static_cast<char>(html[i]);
    // The longest name that matches: with its semicolon, or a legacy one without.
    for (std::size_t length = name.size(); length > 0; --length) {
        const NamedReference* reference =
            FindNamedReference(std::string_view(name).substr(0, length));
        if (!reference)
            continue;
        const std::size_t after = at + 1 + length;
        const bool semicolon = after < html.size() && html[after] == u';';
        if (!semicolon && !reference->withoutSemicolon)
            continue;
        if (!semicolon && inAttribute && after < html.size() &&
            (html[after] == u'=' || IsAsciiAlphanumeric(html[after])))
            break;
        AppendCodePoint(reference->first, out);
        if (reference->second != 0)
            AppendCodePoint(reference->second, out);
        return semicolon ? after + 1 : after;
    }
    out += u'&';
    return at + 1;
}

const std::u16string* HtmlToken::Attribute(std::string_view attributeName) const {
    for (const auto& [n, value] : attributes)
        if (n == attributeName)
            return &value;
    return nullptr;
}

bool HtmlTokenizer::Next(HtmlToken& token) {
    token.name.clear();
    token.attributes.clear();
    token.text.clear();
    token.selfClosing = false;
    while (at_ < html_.size()) {
        if (plainText_) {
            token.kind = HtmlToken::Kind::Text;
            token.name = "plaintext";
            token.text.assign(html_.substr(at_));
            at_ = html_.size();
            return true;
        }
        if (!rawTextElement_.empty()) {
            ReadRawText(token);
            return true;
        }
        if (html_[at_] != u'<') {
            ReadText(token);
            return true;
        }
        if (ReadTag(token))
            return true;
    }
    return false;
}

void HtmlTokenizer::ReadText(HtmlToken& token) {
    token.kind = HtmlToken::Kind::Text;
    while (at_ < html_.size() && html_[at_] != u'<') {
        const char16_t c = html_[at_];
        if (c == u'&') {
            at_ = DecodeCharacterReference(html_, at_, false, token.text);
            continue;
        }
        if (c == u'\r') {
            token.text += u'\n';
            at_ += at_ + 1 < html_.size() && html_[at_ + 1] == u'\n' ? 2 : 1;
            continue;
        }
        if (c != u'\0')
            token.text += c;
        ++at_;
    }
}

void HtmlTokenizer::ReadRawText(HtmlToken& token) {
    token.kind = HtmlToken::Kind::Text;
    token.name = rawTextElement_;
    const bool decodesReferences = rawTextElement_ == "title" || rawTextElement_ == "textarea";
    // Up to "</name" followed by a space, '/' or '>', in any letter case.
    std::size_t end = at_;
    for (;; ++end) {
        end = html_.find(u"</", end);
        if (end == std::u16string_view::npos) {
            end = html_.size();
            break;
        }
        const std::size_t after = end + 2 + rawTextElement_.size();
        if (after > html_.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < rawTextElement_.size() && same; ++i)
            same = AsciiLower(html_[end + 2 + i]) == rawTextElement_[i];
        if (same && (after == html_.size() || IsSpace(html_[after]) || html_[after] == u'/' ||
                     html_[after] == u'>'))
            break;
    }
    for (std::size_t i = at_; i < end;) {
        if (decodesReferences && html_[i] == u'&') {
            i = DecodeCharacterReference(html_, i, false, token.text);
        } else if (html_[i] == u'\r') {
            token.text += u'\n';
            i += i + 1 < end && html_[i + 1] == u'\n' ? 2 : 1;
        } else {
            token.text += html_[i++];
        }
    }
    at_ = end;
    rawTextElement_.clear();
}

void HtmlTokenizer::SkipTo(char16_t end) {
    const std::size_t found = html_.find(end, at_);
    at_ = found == std::u16string_view::npos ? html_.size() : found + 1;
}

void HtmlTokenizer::SkipComment() {
    // at_ is just past "<!--". "<!-->" and "<!--->" are empty comments.
    if (html_.substr(at_).starts_with(u">")) {
        ++at_;
        return;
    }
    if (html_.substr(at_).starts_with(u"->")) {
        at_ += 2;
        return;
    }
    const std::size_t close = html_.find(u"-->", at_), bang = html_.find(u"--!>", at_);
    const std::size_t end = std::min(close, bang);
    at_ = end == std::u16string_view::npos ? html_.size() : end + (end == close ? 3 : 4);
}

bool HtmlTokenizer::ReadTag(HtmlToken& token) {
    // html_[at_] is '<'.
    const std::size_t open = at_;
    const char16_t next = open + 1 < html_.size() ? html_[open + 1] : u'\0';
    if (next == u'!') {
        at_ = open + 2;
        if (html_.substr(at_).starts_with(u"--")) {
            at_ += 2;
            SkipComment();
        } else {
            SkipTo(u'>');  // a document type, CDATA or a bogus comment
        }
        return false;
    }
    if (next == u'?') {
        SkipTo(u'>');
        return false;
    }
    const bool endTag = next == u'/';
    const std::size_t nameFrom = open + (endTag ? 2 : 1);
    if (nameFrom >= html_.size() || !IsAsciiLetter(html_[nameFrom])) {
        if (endTag) {
            at_ = nameFrom;
            if (at_ < html_.size() && html_[at_] == u'>')
                ++at_;  // "</>" is dropped
            else
                SkipTo(u'>');
            return false;
        }
        // A '<' that opens no tag is text.
        token.kind = HtmlToken::Kind::Text;
        token.text = u"<";
        at_ = open + 1;
        return true;
    }
    token.kind = endTag ? HtmlToken::Kind::EndTag : HtmlToken::Kind::StartTag;
    std::size_t i = nameFrom;
    while (i < html_.size() && !IsSpace(html_[i]) && html_[i] != u'/' && html_[i] != u'>')
        token.name += AsciiLower(html_[i++]);
    // Attributes, up to the '>'.
    for (;;) {
        while (i < html_.size() && (IsSpace(html_[i]) || html_[i] == u'/')) {
            if (html_[i] == u'/' && i + 1 < html_.size() && html_[i + 1] == u'>')
                token.selfClosing = true;
            ++i;
        }
        if (i >= html_.size()) {
            at_ = i;  // a tag cut off by the end of the page is dropped
            return false;
        }
        if (html_[i] == u'>') {
            ++i;
            break;
        }
        std::string attributeName(1, AsciiLower(html_[i++]));
        while (i < html_.size() && !IsSpace(html_[i]) && html_[i] != u'/' && html_[i] != u'>' &&
               html_[i] != u'=')
            attributeName += AsciiLower(html_[i++]);
        while (i < html_.size() && IsSpace(html_[i]))
            ++i;
        std::u16string value;
        if (i < html_.size() && html_[i] == u'=') {
            ++i;
            while (i < html_.size() && IsSpace(html_[i]))
                ++i;
            const char16_t quote =
                i < html_.size() && (html_[i] == u'"' || html_[i] == u'\'') ? html_[i] : u'\0';
            if (quote)
                ++i;
            while (i < html_.size() &&
                   (quote ? html_[i] != quote : !IsSpace(html_[i]) && html_[i] != u'>')) {
                if (html_[i] == u'&')
                    i = DecodeCharacterReference(html_, i, true, value);
                else
                    value += html_[i++];
            }
            if (quote && i < html_.size())
                ++i;
        }
        if (token.attributes.size() < kMaxAttributes && !token.Attribute(attributeName))
            token.attributes.emplace_back(std::move(attributeName), std::move(value));
    }
    at_ = i;
    if (!endTag) {
        if (token.name == "plaintext") {
            plainText_ = true;
        } else if (std::find(std::begin(kRawTextElements), std::end(kRawTextElements),
                             token.name) != std::end(kRawTextElements)) {
            rawTextElement_ = token.name;
        }
    }
    return true;
}

}  // namespace spreadsheet::html
