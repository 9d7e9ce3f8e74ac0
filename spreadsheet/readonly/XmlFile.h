#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace spreadsheet::readonly {

class WorkbookBuilder;

// An XML spreadsheet file parsed by pugixml: the text decoded by its byte-order mark, its
// declaration's encoding (a Chinese system's export may declare GB2312) or else as any text
// file, then parsed with whitespace-only texts kept (a cell may hold just spaces). pugixml never
// expands entities a document type declares, so no declaration can blow a file up.
class XmlFile {
  public:
    // Throws through builder.Fail when the markup is damaged or has no root element.
    XmlFile(const WorkbookBuilder& builder, std::string_view bytes);
    XmlFile(const XmlFile&) = delete;
    XmlFile& operator=(const XmlFile&) = delete;

    pugi::xml_node root() const { return document_.document_element(); }

  private:
    std::string text_;  // UTF-8, parsed in place
    pugi::xml_document document_;
};

// The encoding an XML declaration at the start of the bytes names, or nothing.
std::optional<std::string> DeclaredXmlEncoding(std::string_view bytes);

// The prefix, with its colon ("ss:"; "" for the default namespace), that the element binds to a
// namespace, or nothing when it does not declare it.
std::optional<std::string> NamespacePrefix(pugi::xml_node element, std::string_view uri);

// The name without its namespace prefix.
std::string_view LocalNameOf(const char* qualifiedName);

// The first child element of that local name, whatever its prefix, or an empty node.
pugi::xml_node ChildNamed(pugi::xml_node parent, std::string_view localName);
// The attribute of that local name, whatever its prefix, or an empty attribute.
pugi::xml_attribute AttributeNamed(pugi::xml_node element, std::string_view localName);

// Visits the node's descendants in document order, without recursion however deep they nest;
// a node's children are skipped when `visit` returns false for it.
template <class Visit>
void ForEachDescendant(pugi::xml_node node, Visit&& visit) {
    pugi::xml_node n = node.first_child();
    while (n) {
        if (visit(n) && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != node && !n.next_sibling())
            n = n.parent();
        if (n == node)
            break;
        n = n.next_sibling();
    }
}

}  // namespace spreadsheet::readonly
