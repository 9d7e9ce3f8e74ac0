#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"

namespace spreadsheet::html {

// True when the bytes are a single-file web page (MHTML: "save as web page" of a spreadsheet or
// a browser, and what many web systems export as "xls"): a mail-style header block with
// MIME-Version and a Content-Type of multipart/related or text/html.
bool IsSingleFileWebPage(std::string_view bytes);

// Loads a single-file web page with the web-page reader. The page is the root part (the one the
// Content-Type's start names, else the first), decoded from quoted-printable or base64 and read
// in the charset its part names (else its <meta>, else as any text). A root that holds tables is
// one worksheet, named after the file. A spreadsheet's page of several sheets is a frame set
// whose list of worksheets names each sheet and its part: each becomes a worksheet of that name.
// Otherwise the first part that holds a table is read. Cannot be saved. Throws SpreadsheetError
// for a page without a table and for more parts or cells than the application reads.
std::unique_ptr<Workbook> LoadSingleFileWebPage(const std::string& path, std::string_view bytes);

}  // namespace spreadsheet::html
