#include "spreadsheet/xlsx/RelationshipsPart.h"

#include <set>
#include <vector>

#include "util/Ascii.h"

namespace spreadsheet::xlsx {
namespace {

// Relationship targets are URIs: "%20" stands for a space in the part name.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() ? util::HexDigitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? util::HexDigitValue(text[i + 2]) : -1;
        if (text[i] == '%' && high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string_view RelationshipKind(std::string_view type) {
    const std::size_t slash = type.rfind('/');
    return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

std::string FolderOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string ResolvePartName(const std::string& sourcePart, const std::string& target) {
    std::string path;
    const std::string decoded = PercentDecoded(target);
    if (!decoded.empty() && decoded.front() == '/') {
        path = decoded.substr(1);
    } else {
        path = FolderOf(sourcePart) + decoded;
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

std::string RelationshipsPartOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

std::string RelativeTarget(const std::string& fromPart, const std::string& part) {
    const std::string folder = FolderOf(fromPart);
    if (!folder.empty() && part.compare(0, folder.size(), folder) == 0)
        return part.substr(folder.size());
    return "/" + part;
}

std::string AddRelationship(const XmlPart& xml, const std::string& type,
                            const std::string& target) {
    std::set<std::string> ids;
    for (pugi::xml_node r = xml.root().first_child(); r; r = r.next_sibling())
        if (r.type() == pugi::node_element)
            ids.insert(Attribute(r, "Id").value());
    int n = 1;
    while (ids.count("rId" + std::to_string(n)))
        ++n;
    std::string entry = "<" + PrefixOf(xml.root()) + "Relationship Id=\"rId" + std::to_string(n) +
                        "\" Type=\"" + type + "\" Target=\"";
    AppendEscaped(entry, target, true);
    entry += "\"/>";
    std::vector<Splice> splices;
    AppendChildrenTo(xml, xml.root(), entry, splices);
    return ApplySplices(xml.original(), std::move(splices));
}

std::string RemoveRelationships(const XmlPart& xml, std::string_view kind) {
    std::vector<Splice> splices;
    for (pugi::xml_node r = xml.root().first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || LocalName(r) != "Relationship")
            continue;
        if (RelationshipKind(Attribute(r, "Type").value()) == kind)
            splices.push_back({xml.ElementBegin(r), xml.ElementEnd(r), ""});
    }
    return ApplySplices(xml.original(), std::move(splices));
}

}  // namespace spreadsheet::xlsx
