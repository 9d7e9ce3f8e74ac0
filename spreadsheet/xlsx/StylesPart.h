#pragma once

#include <string>

#include "spreadsheet/xlsx/XlsxDocument.h"
#include "spreadsheet/xlsx/XmlPart.h"

namespace spreadsheet::xlsx {

// The file's styles part with the session's number formats (numFmts) and cell styles (copies
// of cellXfs entries with another numFmtId) appended, and their counts updated.
std::string SpliceStyles(const XmlPart& xml, const StyleTable& styles);
// A style sheet for a workbook that had none: the General style and the added ones.
std::string NewStyles(const Namespaces& ns, const StyleTable& styles);

}  // namespace spreadsheet::xlsx
