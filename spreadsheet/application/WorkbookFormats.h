#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace spreadsheet {

// The kinds of file the application opens. It tells a file by what its bytes hold, never by its
// name; the extensions are the names such files usually go by, for choosing and finding them.
enum class WorkbookFormatKind {
    Excel,           // .xls (BIFF8, BIFF5), .xlsx, .xlsm
    Text,            // delimited text: CSV, tab-separated and the like
    WebPage,         // the tables of a web page
    XmlSpreadsheet,  // XML Spreadsheet 2003
    OpenDocument,    // OpenDocument spreadsheets, zipped or flat
};

struct WorkbookFormat {
    WorkbookFormatKind kind;
    std::span<const std::string_view> extensions;  // lower case, with the dot
};

namespace detail {
inline constexpr std::string_view kExcelExtensions[] = {".xls", ".xlsx", ".xlsm"};
inline constexpr std::string_view kTextExtensions[] = {".csv", ".txt", ".tsv"};
inline constexpr std::string_view kWebPageExtensions[] = {".htm", ".html"};
inline constexpr std::string_view kXmlSpreadsheetExtensions[] = {".xml"};
inline constexpr std::string_view kOpenDocumentExtensions[] = {".ods", ".fods"};
}  // namespace detail

// Every format the application opens, the spreadsheet program's own workbooks first. The one
// list that the open-file dialog and the keyword search take their extensions from.
inline constexpr std::array<WorkbookFormat, 5> kWorkbookFormats = {{
    {WorkbookFormatKind::Excel, detail::kExcelExtensions},
    {WorkbookFormatKind::Text, detail::kTextExtensions},
    {WorkbookFormatKind::WebPage, detail::kWebPageExtensions},
    {WorkbookFormatKind::XmlSpreadsheet, detail::kXmlSpreadsheetExtensions},
    {WorkbookFormatKind::OpenDocument, detail::kOpenDocumentExtensions},
}};

// The extensions of formats as wildcard patterns, "*.xls" and so on, joined by separator.
inline std::string ExtensionPatterns(std::span<const WorkbookFormat> formats,
                                     std::string_view separator) {
    std::string patterns;
    for (const WorkbookFormat& format : formats) {
        for (const std::string_view extension : format.extensions) {
            if (!patterns.empty())
                patterns += separator;
            patterns += '*';
            patterns += extension;
        }
    }
    return patterns;
}

}  // namespace spreadsheet
