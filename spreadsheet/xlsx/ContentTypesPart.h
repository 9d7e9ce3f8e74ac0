#pragma once

#include <string>
#include <string_view>

#include "spreadsheet/xlsx/XmlPart.h"

namespace spreadsheet::xlsx {

inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";
inline constexpr const char* kSharedStringsContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr const char* kStylesContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";

// The content types with an Override for `part` added, or with the Overrides of `part` gone.
// Part names there are URIs from the package root ("/xl/styles.xml").
std::string AddOverride(const XmlPart& xml, const std::string& part, const char* contentType);
std::string RemoveOverride(const XmlPart& xml, const std::string& part);

}  // namespace spreadsheet::xlsx
