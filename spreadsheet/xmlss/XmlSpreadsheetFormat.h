#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"

namespace spreadsheet::xmlss {

// Loads an XML Spreadsheet 2003 document (Office's "XML Spreadsheet" format, which many
// systems export and name .xls) with every worksheet in order and its values with their types:
// texts, numbers, dates (by their DateTime type, or a number in a date style), booleans and
// errors. The workbook opens as a source or a target, but cannot be saved. Throws
// SpreadsheetError for damaged XML, an index outside a worksheet and more cells than it holds.
std::unique_ptr<Workbook> LoadXmlSpreadsheet(const std::string& path, std::string_view bytes);

}  // namespace spreadsheet::xmlss
