#include "spreadsheet/readonly/XmlFile.h"

#include <cstring>

#include "spreadsheet/readonly/TextDecoding.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"

namespace spreadsheet::readonly {
namespace {

// Entities and line ends as XML defines them; comments, processing instructions and the
// document type skipped; a text of spaces alone kept.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

// How far into the file an XML declaration is looked for.
constexpr std::size_t kDeclarationWindow = 256;

}  // namespace

XmlFile::XmlFile(const WorkbookBuilder& builder, std::string_view bytes)
    : text_(DecodeTextToUtf8(bytes, DeclaredXmlEncoding(bytes))) {
    const pugi::xml_parse_result result = document_.load_buffer_inplace(
        text_.data(), text_.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        builder.Fail("damaged XML (" + std::string(result.description()) + " at byte " +
                     std::to_string(result.offset) + ")");
    }
    if (!root())
        builder.Fail("the XML has no root element");
}

std::optional<std::string> DeclaredXmlEncoding(std::string_view bytes) {
    if (const auto mark = FindByteOrderMark(bytes))
        bytes.remove_prefix(mark->size);
    if (!bytes.starts_with("<?xml"))
        return std::nullopt;
    const std::string_view declaration =
        bytes.substr(0, std::min(bytes.find("?>"), kDeclarationWindow));
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return std::nullopt;
    std::size_t at = declaration.find_first_of("\"'", key);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t end = declaration.find(declaration[at], at + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    const auto encoding = EncodingForLabel(declaration.substr(at + 1, end - at - 1));
    // The declaration was read as ASCII, so the file cannot be UTF-16 whatever it says (some
    // writers declare UTF-16 for text they save as UTF-8).
    if (encoding && encoding->starts_with("UTF-16"))
        return std::nullopt;
    return encoding;
}

std::optional<std::string> NamespacePrefix(pugi::xml_node element, std::string_view uri) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        if (std::string_view(a.value()) != uri)
            continue;
        const std::string_view name = a.name();
        if (name == "xmlns")
            return std::string();
        if (name.starts_with("xmlns:"))
            return std::string(name.substr(6)) + ":";
    }
    return std::nullopt;
}

std::string_view LocalNameOf(const char* qualifiedName) {
    const char* colon = std::strchr(qualifiedName, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(qualifiedName);
}

pugi::xml_node ChildNamed(pugi::xml_node parent, std::string_view localName) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && LocalNameOf(child.name()) == localName)
            return child;
    return {};
}

pugi::xml_attribute AttributeNamed(pugi::xml_node element, std::string_view localName) {
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (LocalNameOf(a.name()) == localName && !std::string_view(a.name()).starts_with("xmlns"))
            return a;
    return {};
}

}  // namespace spreadsheet::readonly
