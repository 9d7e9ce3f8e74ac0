#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spreadsheet::html {

// One token of a web page.
struct HtmlToken {
    enum class Kind { StartTag, EndTag, Text };
    Kind kind = Kind::Text;
    std::string name;                                                // a tag's name in lower case
    std::vector<std::pair<std::string, std::u16string>> attributes;  // names in lower case
    bool selfClosing = false;
    // Text: the characters with references decoded and line ends as LF. For the content of
    // script, style, title and the like, `name` is the element's name and the text is raw.
    std::u16string text;

    // The attribute's value, or nullptr.
    const std::u16string* Attribute(std::string_view attributeName) const;
};

// Splits a web page into tags and texts as a browser's tokenizer does: comments, document types
// and processing instructions dropped, character references decoded (named, decimal and hex,
// with a browser's handling of a missing semicolon), the content of script, style, textarea,
// title and their kin taken as text up to the element's end tag. One pass, no tree, no
// recursion: time and memory grow with the page, never faster.
//
// Why not a full HTML parser: the one Debian ships, gumbo, is its 2016 release, whose tree
// construction takes quadratic time and memory on unclosed tags (100 KB of "<div>" take 5.6 s
// and 3.2 GB, 48 KB of "<b>" 2.5 s and 2 GB), frees deep trees recursively and aborts when
// memory runs out. A page's tables need only its tokens and a walk over the table tags.
class HtmlTokenizer {
  public:
    explicit HtmlTokenizer(std::u16string_view html) : html_(html) {}

    // The next token, or false at the end of the page.
    bool Next(HtmlToken& token);

  private:
    bool ReadTag(HtmlToken& token);
    void ReadText(HtmlToken& token);
    void ReadRawText(HtmlToken& token);
    void SkipComment();
    void SkipTo(char16_t end);

    std::u16string_view html_;
    std::size_t at_ = 0;
    // After a start tag of an element whose content is raw text: its name.
    std::string rawTextElement_;
    bool plainText_ = false;  // after <plaintext>, everything is text
};

// Decodes the character reference at html[at] ('&'), appending its characters to out; returns
// where the text goes on. Not a reference: appends the '&' alone. In an attribute value, a
// reference without its semicolon that is followed by '=' or a letter or digit stays as written.
std::size_t DecodeCharacterReference(std::u16string_view html, std::size_t at, bool inAttribute,
                                     std::u16string& out);

}  // namespace spreadsheet::html
