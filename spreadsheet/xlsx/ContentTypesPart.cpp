#include "spreadsheet/xlsx/ContentTypesPart.h"

#include "util/Ascii.h"

namespace spreadsheet::xlsx {

std::string AddOverride(const XmlPart& xml, const std::string& part, const char* contentType) {
    std::string entry = "<" + PrefixOf(xml.root()) + "Override PartName=\"/";
    AppendEscaped(entry, part, true);
    entry += std::string("\" ContentType=\"") + contentType + "\"/>";
    std::vector<Splice> splices;
    AppendChildrenTo(xml, xml.root(), entry, splices);
    return ApplySplices(xml.original(), std::move(splices));
}

std::string RemoveOverride(const XmlPart& xml, const std::string& part) {
    std::vector<Splice> splices;
    for (pugi::xml_node o = xml.root().first_child(); o; o = o.next_sibling()) {
        if (o.type() != pugi::node_element || LocalName(o) != "Override")
            continue;
        std::string_view name = Attribute(o, "PartName").value();
        if (!name.empty() && name.front() == '/')
            name.remove_prefix(1);
        if (util::EqualsIgnoringAsciiCase(name, part))
            splices.push_back({xml.ElementBegin(o), xml.ElementEnd(o), ""});
    }
    return ApplySplices(xml.original(), std::move(splices));
}

}  // namespace spreadsheet::xlsx
