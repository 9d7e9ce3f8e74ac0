#pragma once

#include <string>
#include <string_view>

#include "spreadsheet/xlsx/XmlPart.h"

namespace spreadsheet::xlsx {

// A relationship type's last segment: ".../relationships/worksheet" -> "worksheet".
std::string_view RelationshipKind(std::string_view type);

// The folder of a part name with its slash ("xl/" for "xl/workbook.xml"), or "".
std::string FolderOf(const std::string& part);
// The part a relationship's target names, relative to the part that holds the relationship.
std::string ResolvePartName(const std::string& sourcePart, const std::string& target);
// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string RelationshipsPartOf(const std::string& part);
// The target by which `fromPart` names `part`: relative within its folder, else from the root.
std::string RelativeTarget(const std::string& fromPart, const std::string& part);

// The relationships with one of `type` to `target` added (under the first free rIdN), or with
// every relationship of that kind gone.
std::string AddRelationship(const XmlPart& xml, const std::string& type, const std::string& target);
std::string RemoveRelationships(const XmlPart& xml, std::string_view kind);

}  // namespace spreadsheet::xlsx
