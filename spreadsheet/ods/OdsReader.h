#pragma once

#include <pugixml.hpp>

namespace spreadsheet::readonly {
class WorkbookBuilder;
}

namespace spreadsheet::ods {

// Reads the tables of an OpenDocument content document (the root of content.xml, or of a flat
// .fods file) into the workbook. Names are matched through the namespaces the root declares,
// so any prefixes read the same.
void ReadOpenDocumentContent(pugi::xml_node root, readonly::WorkbookBuilder& builder);

}  // namespace spreadsheet::ods
