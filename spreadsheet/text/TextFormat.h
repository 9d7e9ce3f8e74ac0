#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"

namespace spreadsheet::text {

// Loads a delimited text file (CSV, TSV, whatever its name: many systems export tab-separated
// text named .xls) as a workbook of one worksheet, named after the file. Every field is a text
// exactly as the file holds it; the workbook opens as a source or a target, but cannot be saved.
// Throws SpreadsheetError for a file that holds binary data or more than a worksheet holds.
std::unique_ptr<Workbook> LoadDelimitedText(const std::string& path, std::string_view bytes);

}  // namespace spreadsheet::text
