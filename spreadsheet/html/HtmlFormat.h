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

// A page's text: in the encoding of its byte-order mark, else the charset the transport names
// (an MHTML part's Content-Type) unless that is plain ASCII, else the page's <meta>
// declaration, else as any text file.
std::u16string DecodeHtmlPage(std::string_view bytes,
                              const std::optional<std::string>& transportCharset = {});

}  // namespace spreadsheet::html
