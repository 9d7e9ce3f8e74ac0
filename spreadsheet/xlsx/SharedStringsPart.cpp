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

void AppendSharedStringXml(std::string& out, const std::string& prefix, std::string_view text) {
    out += '<';
    out += prefix;
    out += "si><";
    out += prefix;
    out += 't';
    if (NeedsPreservedSpace(text))
        out += " xml:space=\"preserve\"";
    out += '>';
    AppendOfficeText(out, text);
    out += "</";
    out += prefix;
    out += "t></";
    out += prefix;
    out += "si>";
}

// The entries of the added texts, one text at a time into the part (a merge adds millions).
void AppendAddedEntries(TextBuffer& out, const std::string& prefix,
                        const SharedStringsWriter& strings) {
    std::string text;
    strings.ForEachAddedText([&](std::u16string_view added) {
        text.clear();
        util::AppendUtf16AsUtf8(added, text);
        AppendSharedStringXml(out.text(), prefix, text);
        out.Pass();
    });
}

}  // namespace

void SpliceSharedStrings(const XmlPart& xml, const SharedStringsWriter& strings, TextSink& out) {
    const pugi::xml_node sst = xml.root();
    const std::string prefix = PrefixOf(sst);
    std::vector<Splice> splices;
    if (strings.addedCount() != 0) {
        AppendGeneratedChildrenTo(
            xml, sst,
            [&strings, prefix](TextBuffer& to) { AppendAddedEntries(to, prefix, strings); },
            splices);
    }
    std::int64_t entries = 0;
    for (pugi::xml_node si = sst.first_child(); si; si = si.next_sibling())
        if (si.type() == pugi::node_element && LocalName(si) == "si")
            ++entries;
    SetNumberAttribute(xml, sst, "uniqueCount",
                       entries + static_cast<std::int64_t>(strings.addedCount()), splices);
    const auto count = ParseWhole<std::int64_t>(Attribute(sst, "count").value());
    SetNumberAttribute(xml, sst, "count", count.value_or(0) + strings.referenceDelta(), splices);
    ApplySplices(xml.original(), std::move(splices), out);
}

void NewSharedStrings(const Namespaces& ns, const SharedStringsWriter& strings, TextSink& sink) {
    TextBuffer out(sink);
    out.Append(kXmlDeclaration);
    out.Append(std::string("<sst xmlns=\"") + ns.main + "\" count=\"" +
               std::to_string(std::max<std::int64_t>(strings.referenceDelta(), 0)) +
               "\" uniqueCount=\"" + std::to_string(strings.addedCount()) + "\">");
    AppendAddedEntries(out, "", strings);
    out.Append("</sst>");
    out.Flush();
}

}  // namespace spreadsheet::xlsx
