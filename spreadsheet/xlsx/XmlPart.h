#pragma once

#include <pugixml.hpp>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/zip/TextSink.h"

namespace spreadsheet::xlsx {

// What the parts a save makes new start with.
inline constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// One XML part of the package, parsed by pugixml in place: every element name, attribute value
// and text of the tree points into the part's own buffer, so with the original text kept the
// tree also gives the byte offsets that a save needs to splice its changes into the text it
// keeps. pugixml because it is small, fast, well kept and never expands entities; the parse
// refuses any document type declaration (no part of a workbook has one).
class XmlPart {
  public:
    // Throws SpreadsheetError naming `label` (file and part) when the markup is damaged or
    // declares a document type. With keepOriginal the element offsets below can be asked.
    XmlPart(std::string label, std::string text, bool keepOriginal);
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    const std::string& label() const { return label_; }
    pugi::xml_node root() const { return doc_.document_element(); }
    const std::string& original() const { return original_; }

    // Offsets into the original text (only with keepOriginal).
    std::size_t ElementBegin(pugi::xml_node element) const;  // at its '<'
    std::size_t StartTagEnd(pugi::xml_node element) const;   // just after the start tag's '>'
    std::size_t NameEnd(pugi::xml_node element) const;       // just after its name: a new attribute
    bool IsEmptyElement(pugi::xml_node element) const;       // written as <name .../>
    std::size_t ElementEnd(pugi::xml_node element) const;    // just after its end
    // Where new children go at the end of an element that has an end tag: at its "</".
    std::size_t EndTagBegin(pugi::xml_node element) const;
    // The range of an attribute's value, between its quotes.
    std::size_t ValueBegin(pugi::xml_attribute attribute) const;
    std::size_t ValueEnd(pugi::xml_attribute attribute) const;

    [[noreturn]] void Fail(const std::string& reason) const;

  private:
    std::size_t OffsetOf(const char* p) const;
    std::size_t NodeEnd(pugi::xml_node node) const;
    std::size_t Find(std::string_view what, std::size_t from) const;

    std::string label_;
    std::string buffer_;    // parsed in place: names and values end in NULs here
    std::string original_;  // the same text untouched, for offsets and splicing
    pugi::xml_document doc_;
};

// How a qualified name (NUL-terminated, as the parser leaves it) names a local name: exactly,
// after a namespace prefix ("x:v" names "v"), or not at all. Names are compared in place: a
// sheet's reader asks this for every attribute and child of every cell.
enum class NameMatch { No, Exact, Prefixed };
NameMatch MatchName(const char* qualifiedName, std::string_view localName);
// An attribute's prefixed name that declares a namespace ("xmlns:r") rather than naming one.
bool IsNamespaceDeclaration(const char* qualifiedName);

// The element's name without a namespace prefix.
std::string_view LocalName(const char* qualifiedName);
std::string_view LocalName(pugi::xml_node node);
// The prefix of an element's name with its colon ("x:"), or "".
std::string PrefixOf(pugi::xml_node node);

// The first child element with this local name, or an empty node.
pugi::xml_node ChildElement(pugi::xml_node parent, std::string_view localName);
// The attribute with this local name, unprefixed preferred, or an empty attribute.
pugi::xml_attribute Attribute(pugi::xml_node node, std::string_view localName);

// A whole decimal number that is all of `text` (no sign for an unsigned type), or nothing.
template <class Integer>
std::optional<Integer> ParseWhole(std::string_view text) {
    Integer value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The text as markup: &, <, > and (in attributes) quotes as references.
void AppendEscaped(std::string& out, std::string_view text, bool inAttribute);

// Office's own escape in texts: _xHHHH_ stands for the character U+HHHH (used for control
// characters); _x005F_ escapes a literal underscore that would otherwise start one.
std::string DecodeOfficeEscapes(std::string_view text);
// A text for a <t> element: control characters, and "_x" sequences that would read as an
// escape, written as Office writes them.
void AppendOfficeText(std::string& out, std::string_view text);

using zip::TextSink;

// Gathers the small pieces a part is made of and hands them to a sink in larger ones.
class TextBuffer {
  public:
    explicit TextBuffer(TextSink& sink) : sink_(sink) { text_.reserve(kPiece + kPiece / 4); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Appends go here; call Pass() between them so that the text does not pile up.
    std::string& text() { return text_; }
    void Pass() {
        if (text_.size() >= kPiece)
            Flush();
    }
    void Append(std::string_view piece) {
        if (piece.size() >= kPiece) {
            Flush();
            sink_.Append(piece);
            return;
        }
        text_ += piece;
        Pass();
    }
    void Flush() {
        if (text_.empty())
            return;
        sink_.Append(text_);
        text_.clear();
    }

  private:
    static constexpr std::size_t kPiece = 64 * 1024;
    TextSink& sink_;
    std::string text_;
};

// One replacement of [begin, end) of a text; an empty range inserts.
struct Splice {
    Splice() = default;
    Splice(std::size_t from, std::size_t to, std::string replacement = {})
        : begin(from), end(to), text(std::move(replacement)) {}

    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
    // Writes more text after `text` as the part is made, so that a merge's new rows (hundreds
    // of megabytes) are never held whole.
    std::function<void(TextBuffer&)> generate;
};

// Splices that add children at the end of an element (opening it when it was written empty),
// and that replace the number an attribute holds (nothing when the element has no such
// attribute).
void AppendChildrenTo(const XmlPart& xml, pugi::xml_node element, std::string children,
                      std::vector<Splice>& splices);
void SetNumberAttribute(const XmlPart& xml, pugi::xml_node element, const char* name,
                        std::int64_t value, std::vector<Splice>& splices);
// The same as AppendChildrenTo, with the children written by `generate` as the part is made.
void AppendGeneratedChildrenTo(const XmlPart& xml, pugi::xml_node element,
                               std::function<void(TextBuffer&)> generate,
                               std::vector<Splice>& splices);

// The original with the splices applied. Splices must not overlap; insertions at the same place
// keep the order in which they were given.
std::string ApplySplices(const std::string& original, std::vector<Splice> splices);
// The same, handed to `out` as it is made.
void ApplySplices(const std::string& original, std::vector<Splice> splices, TextSink& out);

}  // namespace spreadsheet::xlsx
