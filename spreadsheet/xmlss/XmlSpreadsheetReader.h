#pragma once

#include <pugixml.hpp>

namespace spreadsheet::readonly {
class WorkbookBuilder;
}

namespace spreadsheet::xmlss {

// Reads the worksheets of an XML Spreadsheet's root Workbook element into the workbook: rows
// and cells placed by ss:Index (or following the one before, a merged cell's width included),
// ss:Span rows skipped, each ss:Data by its ss:Type, and numbers whose style (followed through
// its ss:Parent) formats them as dates or currency kept so. Names are matched without their
// namespace prefixes, so a document written with other prefixes reads the same.
void ReadXmlSpreadsheet(pugi::xml_node workbook, readonly::WorkbookBuilder& builder);

}  // namespace spreadsheet::xmlss
