#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace spreadsheet {

// The kinds of file the application opens. It tells a file by what its bytes hold, never by its
// name; the extensions are the names such files usually go by, for choosing and finding them.
enum class WorkbookFormatKind {
    Excel,           // .xls (BIFF8, BIFF5), .xlsx, .xlsm, .xlsb and the templates
    WpsSpreadsheet,  // WPS Spreadsheets' own names for a BIFF8 workbook and its template
    Text,            // delimited text: CSV, tab-separated and the like
    WebPage,         // the tables of a web page, also saved as one file (MHTML)
    XmlSpreadsheet,  // XML Spreadsheet 2003
    OpenDocument,    // OpenDocument spreadsheets, zipped or flat
};

struct WorkbookFormat {
    WorkbookFormatKind kind;
    std::span<const std::string_view> extensions;  // lower case, with the dot
    // The keyword search takes the format's files: spreadsheet workbooks only. Text, web pages
    // and XML are as often notes, pages and data of other programs, or a system's copy beside
    // its workbook, so they enter the list only when the user names them (dialog or drop).
    bool searched;
};

namespace detail {
inline constexpr std::string_view kExcelExtensions[] = {".xls", ".xlsx", ".xlsm", ".xlsb",
                                                        ".xlt", ".xltx", ".xltm"};
inline constexpr std::string_view kWpsExtensions[] = {".et", ".ett"};
inline constexpr std::string_view kTextExtensions[] = {".csv", ".txt", ".tsv"};
inline constexpr std::string_view kWebPageExtensions[] = {".htm", ".html", ".mht", ".mhtml"};
inline constexpr std::string_view kXmlSpreadsheetExtensions[] = {".xml"};
inline constexpr std::string_view kOpenDocumentExtensions[] = {".ods", ".fods"};
}  // namespace detail

// Every format the application opens, the spreadsheet program's own workbooks first. The one
// list that the open-file dialog and the keyword search take their extensions from.
inline constexpr std::array<WorkbookFormat, 6> kWorkbookFormats = {{
    {WorkbookFormatKind::Excel, detail::kExcelExtensions, true},
    {WorkbookFormatKind::WpsSpreadsheet, detail::kWpsExtensions, true},
    {WorkbookFormatKind::Text, detail::kTextExtensions, false},
    {WorkbookFormatKind::WebPage, detail::kWebPageExtensions, false},
    {WorkbookFormatKind::XmlSpreadsheet, detail::kXmlSpreadsheetExtensions, false},
    {WorkbookFormatKind::OpenDocument, detail::kOpenDocumentExtensions, true},
}};

// The extensions of formats as wildcard patterns, "*.xls" and so on, joined by separator; only
// those of the searched formats when searchedOnly.
inline std::string ExtensionPatterns(std::span<const WorkbookFormat> formats,
                                     std::string_view separator, bool searchedOnly = false) {
    std::string patterns;
    for (const WorkbookFormat& format : formats) {
        if (searchedOnly && !format.searched)
            continue;
        for (const std::string_view extension : format.extensions) {
            if (!patterns.empty())
                patterns += separator;
            patterns += '*';
            patterns += extension;
        }
    }
    return patterns;
}

// The keyword search's pattern: "*.xls;*.xlsx;...". A file passes when its extension,
// lower-cased, occurs anywhere within it, so the shorter beginnings of these extensions pass too.
inline std::string WorkbookSearchPattern() {
    return ExtensionPatterns(kWorkbookFormats, ";", true);
}

}  // namespace spreadsheet
