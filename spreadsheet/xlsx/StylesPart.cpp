#include "spreadsheet/xlsx/StylesPart.h"

#include "util/Utf.h"

namespace spreadsheet::xlsx {
namespace {

std::string NumberFormatXml(const std::string& prefix, std::uint32_t id,
                            const std::u16string& code) {
    std::string out = "<" + prefix + "numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"";
    AppendEscaped(out, util::Utf16ToUtf8(code), true);
    out += "\"/>";
    return out;
}

// A copy of cellXfs entry `xf` that shows numbers in format `formatId`.
std::string CellStyleXml(const XmlPart& xml, pugi::xml_node xf, std::uint32_t formatId) {
    std::string out = "<" + std::string(xf.name());
    bool hasApply = false;
    for (pugi::xml_attribute a = xf.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        out += " ";
        out += name;
        out += "=\"";
        if (name == "numFmtId") {
            out += std::to_string(formatId);
        } else if (name == "applyNumberFormat") {
            out += "1";
            hasApply = true;
        } else {
            AppendEscaped(out, a.value(), true);
        }
        out += "\"";
    }
    if (!Attribute(xf, "numFmtId"))
        out += " numFmtId=\"" + std::to_string(formatId) + "\"";
    if (!hasApply)
        out += " applyNumberFormat=\"1\"";
    if (xml.IsEmptyElement(xf))
        return out + "/>";
    const std::size_t inner = xml.StartTagEnd(xf);
    out += ">" + xml.original().substr(inner, xml.EndTagBegin(xf) - inner);
    return out + "</" + std::string(xf.name()) + ">";
}

}  // namespace

std::string SpliceStyles(const XmlPart& xml, const StyleTable& styles) {
    const pugi::xml_node root = xml.root();
    const std::string prefix = PrefixOf(root);
    const auto& addedFormats = styles.formats.added();
    const auto& addedStyles = styles.addedCellStyles;
    std::vector<Splice> splices;
    if (!addedFormats.empty()) {
        std::string formats;
        for (const auto& [id, code] : addedFormats)
            formats += NumberFormatXml(prefix, id, code);
        if (const pugi::xml_node numFmts = ChildElement(root, "numFmts")) {
            std::int64_t count = 0;
            for (pugi::xml_node f = numFmts.first_child(); f; f = f.next_sibling())
                if (f.type() == pugi::node_element)
                    ++count;
            AppendChildrenTo(xml, numFmts, formats, splices);
            SetNumberAttribute(xml, numFmts, "count",
                               count + static_cast<std::int64_t>(addedFormats.size()), splices);
        } else {
            // numFmts comes first in a style sheet.
            const std::size_t at = xml.StartTagEnd(root);
            splices.push_back({at, at,
                               "<" + prefix + "numFmts count=\"" +
                                   std::to_string(addedFormats.size()) + "\">" + formats + "</" +
                                   prefix + "numFmts>"});
        }
    }
    if (!addedStyles.empty()) {
        const pugi::xml_node cellXfs = ChildElement(root, "cellXfs");
        if (!cellXfs)
            xml.Fail("the styles have no cellXfs to add a date format to");
        std::vector<pugi::xml_node> xfs;
        for (pugi::xml_node xf = cellXfs.first_child(); xf; xf = xf.next_sibling())
            if (xf.type() == pugi::node_element && LocalName(xf) == "xf")
                xfs.push_back(xf);
        std::string styles;
        for (const auto& style : addedStyles) {
            if (style.base >= xfs.size())
                xml.Fail("internal: a date style based on a missing style");
            styles += CellStyleXml(xml, xfs[style.base], style.formatId);
        }
        AppendChildrenTo(xml, cellXfs, styles, splices);
        SetNumberAttribute(xml, cellXfs, "count",
                           static_cast<std::int64_t>(xfs.size() + addedStyles.size()), splices);
    }
    return ApplySplices(xml.original(), std::move(splices));
}

std::string NewStyles(const Namespaces& ns, const StyleTable& styles) {
    const auto& addedFormats = styles.formats.added();
    std::string out(kXmlDeclaration);
    out += std::string("<styleSheet xmlns=\"") + ns.main + "\">";
    if (!addedFormats.empty()) {
        out += "<numFmts count=\"" + std::to_string(addedFormats.size()) + "\">";
        for (const auto& [id, code] : addedFormats)
            out += NumberFormatXml("", id, code);
        out += "</numFmts>";
    }
    out +=
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs>";
    out += "<cellXfs count=\"" + std::to_string(1 + styles.addedCellStyles.size()) + "\">";
    out += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    for (const auto& style : styles.addedCellStyles) {
        out += "<xf numFmtId=\"" + std::to_string(style.formatId) +
               "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    out +=
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "</cellStyles></styleSheet>";
    return out;
}

}  // namespace spreadsheet::xlsx
