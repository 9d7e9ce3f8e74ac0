#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"

namespace spreadsheet::html {

// Loads a web page (many systems save an HTML table and name it .xls) as a workbook of one
// worksheet, named after the file, holding the cells of every table on the page as texts. The
// encoding comes from the byte-order mark, else the page's <meta charset> or http-equiv
// declaration, else as for any text file. The workbook opens as a source or a target, but
// cannot be saved. Throws SpreadsheetError for a page without a table and for more cells than a
// worksheet holds.
std::unique_ptr<Workbook> LoadHtmlTables(const std::string& path, std::string_view bytes);

// The encoding a <meta> element near the start of the page declares, or nothing.
std::optional<std::string> DeclaredHtmlEncoding(std::string_view bytes);

}  // namespace spreadsheet::html
