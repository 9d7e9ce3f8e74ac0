#pragma once

#include <string_view>

namespace spreadsheet::readonly {

// What a file that is neither a compound file nor a zip package holds, told by its first
// characters (after a byte-order mark and white space), never by its name.
enum class TextFileKind {
    Text,              // anything that does not start with markup: delimited text
    XmlSpreadsheet,    // an XML Spreadsheet 2003 document (root Workbook in Office's namespace)
    FlatOpenDocument,  // a flat OpenDocument file (.fods: root office:document)
    Markup,            // any other markup: a web page, read for its tables
};
TextFileKind SniffTextFile(std::string_view bytes);

}  // namespace spreadsheet::readonly
