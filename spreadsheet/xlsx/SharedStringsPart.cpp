#include "spreadsheet/xlsx/SharedStringsPart.h"

#include <algorithm>

#include "util/Utf.h"

namespace spreadsheet::xlsx {
namespace {

bool NeedsPreservedSpace(std::string_view text) {
    if (text.empty())
        return false;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    return space(text.front()) || space(text.back()) || text.find_first_of("\t\n\r") != text.npos ||
           text.find("  ") != text.npos;
}

std::string SharedStringXml(const std::string& prefix, std::string_view text) {
    std::string out = "<" + prefix + "si><" + prefix + "t";
    if (NeedsPreservedSpace(text))
        out += " xml:space=\"preserve\"";
    out += ">";
    AppendOfficeText(out, text);
    out += "</" + prefix + "t></" + prefix + "si>";
    return out;
}

}  // namespace

std::vector<std::string> SharedStringsWriter::AddedTexts() const {
    std::vector<std::string> texts;
    texts.reserve(indexer_.added().size());
    for (std::uint32_t poolIndex : indexer_.added())
        texts.push_back(util::Utf16ToUtf8(workbook_.strings().at(poolIndex)));
    return texts;
}

std::string SpliceSharedStrings(const XmlPart& xml, const SharedStringsWriter& strings) {
    const pugi::xml_node sst = xml.root();
    const std::string prefix = PrefixOf(sst);
    std::vector<Splice> splices;
    const std::vector<std::string> texts = strings.AddedTexts();
    std::string added;
    for (const auto& text : texts)
        added += SharedStringXml(prefix, text);
    if (!added.empty())
        AppendChildrenTo(xml, sst, added, splices);
    std::int64_t entries = 0;
    for (pugi::xml_node si = sst.first_child(); si; si = si.next_sibling())
        if (si.type() == pugi::node_element && LocalName(si) == "si")
            ++entries;
    SetNumberAttribute(xml, sst, "uniqueCount", entries + static_cast<std::int64_t>(texts.size()),
                       splices);
    const auto count = ParseWhole<std::int64_t>(Attribute(sst, "count").value());
    SetNumberAttribute(xml, sst, "count", count.value_or(0) + strings.referenceDelta(), splices);
    return ApplySplices(xml.original(), std::move(splices));
}

std::string NewSharedStrings(const Namespaces& ns, const SharedStringsWriter& strings) {
    const std::vector<std::string> texts = strings.AddedTexts();
    std::string out(kXmlDeclaration);
    out += std::string("<sst xmlns=\"") + ns.main + "\" count=\"" +
           std::to_string(std::max<std::int64_t>(strings.referenceDelta(), 0)) +
           "\" uniqueCount=\"" + std::to_string(texts.size()) + "\">";
    for (const auto& text : texts)
        out += SharedStringXml("", text);
    out += "</sst>";
    return out;
}

}  // namespace spreadsheet::xlsx
