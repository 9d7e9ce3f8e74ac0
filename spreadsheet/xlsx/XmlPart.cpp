#include "spreadsheet/xlsx/XmlPart.h"

#include <algorithm>
#include <cstring>

#include "spreadsheet/SpreadsheetError.h"
#include "util/Ascii.h"
#include "util/Tr.h"

namespace spreadsheet::xlsx {
namespace {

// Comments and processing instructions become nodes so that an element's end can be found
// past them; a whitespace-only text is kept when it is an element's only content (<t> </t>).
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_doctype |
                                   pugi::parse_comments | pugi::parse_pi |
                                   pugi::parse_ws_pcdata_single;

// "_xHHHH_" at text[i]?
bool IsOfficeEscapeAt(std::string_view text, std::size_t i) {
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') {
        return false;
    }
    for (std::size_t k = 2; k < 6; ++k)
        if (util::HexDigitValue(text[i + k]) < 0)
            return false;
    return true;
}

void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

XmlPart::XmlPart(std::string label, std::string text, bool keepOriginal)
    : label_(std::move(label)), buffer_(std::move(text)) {
    if (keepOriginal)
        original_ = buffer_;
    const pugi::xml_parse_result result = doc_.load_buffer_inplace(
        buffer_.data(), buffer_.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        Fail("damaged XML (" + std::string(result.description()) + " at byte " +
             std::to_string(result.offset) + ")");
    }
    for (pugi::xml_node n = doc_.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype) {
            Fail("the XML declares a document type; entity declarations are not accepted");
        }
    }
    if (!root())
        Fail("the XML has no root element");
}

void XmlPart::Fail(const std::string& reason) const {
    throw SpreadsheetError(util::Tr("xlsx", "%1: %2").Arg(label_).Arg(reason));
}

std::size_t XmlPart::OffsetOf(const char* p) const {
    if (original_.empty() || p < buffer_.data() || p > buffer_.data() + buffer_.size()) {
        Fail("internal: no offsets for this part");
    }
    return static_cast<std::size_t>(p - buffer_.data());
}

std::size_t XmlPart::Find(std::string_view what, std::size_t from) const {
    const std::size_t at = original_.find(what, from);
    if (at == std::string::npos)
        Fail("damaged XML (unterminated markup)");
    return at;
}

std::size_t XmlPart::ElementBegin(pugi::xml_node element) const {
    const std::size_t name = OffsetOf(element.name());
    if (name == 0 || original_[name - 1] != '<')
        Fail("damaged XML (element offset)");
    return name - 1;
}

std::size_t XmlPart::StartTagEnd(pugi::xml_node element) const {
    // Inside a well-formed start tag a '>' can only appear within a quoted value.
    char quote = 0;
    for (std::size_t i = OffsetOf(element.name()); i < original_.size(); ++i) {
        const char c = original_[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    Fail("damaged XML (unterminated start tag)");
}

std::size_t XmlPart::NameEnd(pugi::xml_node element) const {
    return ElementBegin(element) + 1 + std::strlen(element.name());
}

bool XmlPart::IsEmptyElement(pugi::xml_node element) const {
    const std::size_t end = StartTagEnd(element);
    return end >= 2 && original_[end - 2] == '/';
}

std::size_t XmlPart::NodeEnd(pugi::xml_node node) const {
    switch (node.type()) {
        case pugi::node_pcdata:
            return Find("<", OffsetOf(node.value()));
        case pugi::node_cdata:
            return Find("]]>", OffsetOf(node.value())) + 3;
        case pugi::node_comment:
            return Find("-->", OffsetOf(node.value())) + 3;
        case pugi::node_pi:
            return Find("?>", OffsetOf(node.name())) + 2;
        default:
            return StartTagEnd(node);
    }
}

std::size_t XmlPart::EndTagBegin(pugi::xml_node element) const {
    if (IsEmptyElement(element))
        Fail("internal: an empty element has no end tag");
    // Walk down the chain of last children, then close them again from the inside out
    // (no recursion: a hostile part may nest deeply).
    std::vector<pugi::xml_node> open;
    pugi::xml_node node = element;
    std::size_t pos = 0;
    for (;;) {
        open.push_back(node);
        const pugi::xml_node last = node.last_child();
        if (!last) {
            pos = StartTagEnd(node);
            break;
        }
        if (last.type() == pugi::node_element && !IsEmptyElement(last)) {
            node = last;
            continue;
        }
        pos = NodeEnd(last);
        break;
    }
    while (open.size() > 1) {
        pos = Find(">", Find("</", pos)) + 1;
        open.pop_back();
    }
    return Find("</", pos);
}

std::size_t XmlPart::ElementEnd(pugi::xml_node element) const {
    if (IsEmptyElement(element))
        return StartTagEnd(element);
    return Find(">", EndTagBegin(element)) + 1;
}

std::size_t XmlPart::ValueBegin(pugi::xml_attribute attribute) const {
    return OffsetOf(attribute.value());
}

std::size_t XmlPart::ValueEnd(pugi::xml_attribute attribute) const {
    const std::size_t begin = ValueBegin(attribute);
    if (begin == 0)
        Fail("damaged XML (attribute offset)");
    const char quote = original_[begin - 1];
    if (quote != '"' && quote != '\'')
        Fail("damaged XML (attribute offset)");
    return Find(std::string_view(&quote, 1), begin);
}

NameMatch MatchName(const char* qualifiedName, std::string_view localName) {
    const char* name = qualifiedName;
    std::size_t i = 0;
    while (i < localName.size() && name[i] == localName[i])
        ++i;
    if (i == localName.size() && name[i] == '\0')
        return NameMatch::Exact;
    // After the first colon, as LocalName reads it.
    while (*name && *name != ':')
        ++name;
    if (!*name)
        return NameMatch::No;
    ++name;
    for (i = 0; i < localName.size(); ++i)
        if (name[i] != localName[i])
            return NameMatch::No;
    return name[i] == '\0' ? NameMatch::Prefixed : NameMatch::No;
}

bool IsNamespaceDeclaration(const char* qualifiedName) {
    return std::strncmp(qualifiedName, "xmlns:", 6) == 0;
}

std::string_view LocalName(const char* qualifiedName) {
    const char* end = qualifiedName;
    const char* start = qualifiedName;
    for (; *end; ++end)
        if (*end == ':' && start == qualifiedName)
            start = end + 1;
    return std::string_view(start, static_cast<std::size_t>(end - start));
}

std::string_view LocalName(pugi::xml_node node) {
    return LocalName(node.name());
}

std::string PrefixOf(pugi::xml_node node) {
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, static_cast<std::size_t>(colon - name + 1)) : std::string();
}

pugi::xml_node ChildElement(pugi::xml_node parent, std::string_view localName) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && MatchName(c.name(), localName) != NameMatch::No)
            return c;
    return {};
}

pugi::xml_attribute Attribute(pugi::xml_node node, std::string_view localName) {
    pugi::xml_attribute prefixed;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const NameMatch match = MatchName(a.name(), localName);
        if (match == NameMatch::Exact)
            return a;
        if (match == NameMatch::Prefixed && !prefixed && !IsNamespaceDeclaration(a.name()))
            prefixed = a;
    }
    return prefixed;
}

void AppendEscaped(std::string& out, std::string_view text, bool inAttribute) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (inAttribute) {
                    out += "&quot;";
                } else {
                    out += c;
                }
                break;
            case '\t':
            case '\n':
                if (inAttribute) {
                    out += c == '\t' ? "&#9;" : "&#10;";
                } else {
                    out += c;
                }
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
}

std::string DecodeOfficeEscapes(std::string_view text) {
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (IsOfficeEscapeAt(text, i)) {
            unsigned cp = 0;
            for (std::size_t k = 2; k < 6; ++k)
                cp = cp * 16 + static_cast<unsigned>(util::HexDigitValue(text[i + k]));
            // A surrogate alone is no character: keep the escape as it is written.
            if (cp >= 0xD800 && cp <= 0xDFFF) {
                out.append(text.substr(i, 7));
            } else {
                AppendUtf8(out, cp);
            }
            i += 7;
        } else {
            out += text[i++];
        }
    }
    return out;
}

void AppendOfficeText(std::string& out, std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '_' && IsOfficeEscapeAt(text, i)) {
            out += "_x005F_";
        } else if (c < 0x20 && c != '\t' && c != '\n') {
            out += "_x00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            out += '_';
        } else {
            AppendEscaped(out, text.substr(i, 1), false);
        }
    }
}

void AppendChildrenTo(const XmlPart& xml, pugi::xml_node element, std::string children,
                      std::vector<Splice>& splices) {
    // The children (a merge's new rows: tens of megabytes) go into the splice as they are.
    if (xml.IsEmptyElement(element)) {
        const std::size_t end = xml.StartTagEnd(element);
        const std::string endTag = "</" + std::string(element.name()) + ">";
        std::string text;
        text.reserve(1 + children.size() + endTag.size());
        text += '>';
        text += children;
        std::string().swap(children);
        text += endTag;
        splices.push_back({end - 2, end, std::move(text)});
    } else {
        const std::size_t at = xml.EndTagBegin(element);
        splices.push_back({at, at, std::move(children)});
    }
}

void AppendGeneratedChildrenTo(const XmlPart& xml, pugi::xml_node element,
                               std::function<void(TextBuffer&)> generate,
                               std::vector<Splice>& splices) {
    Splice splice;
    std::string endTag;
    if (xml.IsEmptyElement(element)) {
        splice.end = xml.StartTagEnd(element);
        splice.begin = splice.end - 2;
        splice.text = ">";
        endTag = "</" + std::string(element.name()) + ">";
    } else {
        splice.begin = splice.end = xml.EndTagBegin(element);
    }
    splice.generate = [generate = std::move(generate), endTag](TextBuffer& out) {
        generate(out);
        out.Append(endTag);
    };
    splices.push_back(std::move(splice));
}

void SetNumberAttribute(const XmlPart& xml, pugi::xml_node element, const char* name,
                        std::int64_t value, std::vector<Splice>& splices) {
    if (const pugi::xml_attribute a = Attribute(element, name)) {
        splices.push_back(
            {xml.ValueBegin(a), xml.ValueEnd(a), std::to_string(std::max<std::int64_t>(value, 0))});
    }
}

void ApplySplices(const std::string& original, std::vector<Splice> splices, TextSink& sink) {
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
    TextBuffer out(sink);
    const std::string_view text = original;
    std::size_t pos = 0;
    for (Splice& s : splices) {
        if (s.begin < pos || s.end < s.begin || s.end > original.size()) {
            throw SpreadsheetError("internal: overlapping changes to one part");
        }
        out.Append(text.substr(pos, s.begin - pos));
        out.Append(s.text);
        std::string().swap(s.text);  // what is passed on need not wait for the rest
        if (s.generate)
            s.generate(out);
        pos = s.end;
    }
    out.Append(text.substr(pos));
    out.Flush();
}

std::string ApplySplices(const std::string& original, std::vector<Splice> splices) {
    class Collect final : public TextSink {
      public:
        void Append(std::string_view piece) override { text.append(piece); }
        std::string text;
    } collect;
    std::size_t extra = 0;
    for (const Splice& s : splices)
        extra += s.text.size();
    collect.text.reserve(original.size() + extra);
    ApplySplices(original, std::move(splices), collect);
    return std::move(collect.text);
}

}  // namespace spreadsheet::xlsx
