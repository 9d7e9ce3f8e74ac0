#include "spreadsheet/xlsx/CalcChainPart.h"

namespace spreadsheet::xlsx {

std::optional<std::string> SpliceCalcChain(
    const XmlPart& xml, const std::map<std::string, std::set<std::string>>& removed) {
    const pugi::xml_node root = xml.root();
    std::vector<Splice> splices;
    std::string sheet, lastKeptSheet;
    bool anyKept = false;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || LocalName(c) != "c")
            continue;
        const pugi::xml_attribute i = Attribute(c, "i");
        if (i)
            sheet = i.value();  // an entry without i is on the sheet of the one before
        const auto it = removed.find(sheet);
        if (it != removed.end() && it->second.count(Attribute(c, "r").value())) {
            splices.push_back({xml.ElementBegin(c), xml.ElementEnd(c), ""});
            continue;
        }
        // An entry that now follows one of another sheet names its own.
        if (!i && (anyKept ? sheet != lastKeptSheet : !sheet.empty())) {
            const std::size_t at = xml.NameEnd(c);
            splices.push_back({at, at, " i=\"" + sheet + "\""});
        }
        anyKept = true;
        lastKeptSheet = sheet;
    }
    if (!anyKept)
        return std::nullopt;
    return ApplySplices(xml.original(), std::move(splices));
}

}  // namespace spreadsheet::xlsx
