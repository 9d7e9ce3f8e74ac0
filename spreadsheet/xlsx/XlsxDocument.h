#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/core/NumberFormat.h"
#include "spreadsheet/model/NewCellStyles.h"
#include "spreadsheet/model/Worksheet.h"
#include "spreadsheet/zip/ZipPackage.h"

namespace spreadsheet::xlsx {

// Where the parts of a package are, as its relationships name them.
struct PackageLayout {
    std::string workbookPart;       // "xl/workbook.xml"
    std::string workbookRelsPart;   // "xl/_rels/workbook.xml.rels"
    std::string stylesPart;         // empty when the workbook has none
    std::string sharedStringsPart;  // empty when the workbook has none
    std::string calcChainPart;      // empty when the workbook has none
    bool strict = false;  // the ISO strict namespaces (purl.oclc.org) rather than the transitional
};

// The namespaces the parts a save makes new are written in: the transitional ones, or those of
// ISO strict when the package uses them.
struct Namespaces {
    const char* main;               // SpreadsheetML's
    const char* relationshipTypes;  // the prefix of relationship types
};
inline constexpr Namespaces kTransitionalNamespaces = {
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"};
inline constexpr Namespaces kStrictNamespaces = {
    "http://purl.oclc.org/ooxml/spreadsheetml/main",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/"};
inline const Namespaces& NamespacesOf(const PackageLayout& layout) {
    return layout.strict ? kStrictNamespaces : kTransitionalNamespaces;
}

// A cell style (cellXfs entry) the session added: a copy of another that shows numbers in
// another format.
struct AddedCellStyle {
    std::uint32_t base = 0;  // the cellXfs entry it copies
    std::uint32_t formatId = 0;
};

// The number formats of the workbook's cell styles (cellXfs), and the styles and formats the
// session added, which a save appends to the file's.
struct StyleTable {
    bool present = false;                         // the package has a styles part with cellXfs
    std::vector<std::uint32_t> cellFormatIds;     // numFmtId of each cellXfs entry
    std::vector<bool> cellUnlocked;               // each cellXfs entry: <protection locked="0">
    NumberFormatTable formats;                    // the custom numFmts, and the added ones
    std::vector<AddedCellStyle> addedCellStyles;  // after the file's cellXfs, in this order

    bool HasAdditions() const { return !addedCellStyles.empty() || !formats.added().empty(); }
};

// What a worksheet part says about the styles of cells it does not hold.
struct SheetLayout {
    const Worksheet* sheet = nullptr;
    std::string partName;         // "xl/worksheets/sheet1.xml"; empty when missing
    std::string sheetId;          // workbook.xml's sheetId, which the calculation chain uses
    bool missing = false;         // the workbook lists the sheet, but no part holds it
    NewCellStyles newCellStyles;  // rows with customFormat, <cols> with a style
};

// The shared strings table as the file holds it.
struct SharedStringTable {
    std::uint32_t count = 0;  // entries in the part
    std::vector<bool> plain;  // entry i is one plain run (no rich text, no phonetic runs)
};

// Everything a save needs beyond the model.
struct XlsxDocument {
    // Shared with the readers of sheets read as they are used, which may outlive the codec.
    std::shared_ptr<zip::ZipPackage> package;
    PackageLayout layout;
    StyleTable styles;
    std::vector<SheetLayout> sheets;  // one per model worksheet, same order
    // Shared with the reader of a table read as it is used, which fills it in.
    std::shared_ptr<SharedStringTable> sharedStrings = std::make_shared<SharedStringTable>();
};

}  // namespace spreadsheet::xlsx
