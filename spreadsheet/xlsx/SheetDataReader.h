#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxDocument.h"
#include "spreadsheet/xlsx/XmlPart.h"

namespace spreadsheet::xlsx {

// A boolean attribute's value as the format writes it ("1" or "true").
bool IsTrue(std::string_view value);
std::optional<std::uint32_t> ParseIndex(std::string_view text);

// The text of an <si> or <is>: its <t>, or its rich runs' <t> joined; phonetic runs dropped.
// `plain` (when given) tells whether it was one plain run.
std::string RichText(pugi::xml_node holder, bool* plain);

// What reading a worksheet's cells needs from the rest of the package.
struct CellReadingContext {
    Workbook* workbook = nullptr;  // inline texts go into its strings; its date system
    std::uint32_t sharedStringCount = 0;
    std::size_t styleCount = 1;  // cellXfs entries (1 when the package has no styles part)
};

// Reads a worksheet part's markup into the model: the column styles before its cells, its rows
// (in one piece, or in consecutive pieces of whole <row> elements), and the protection after.
class SheetDataReader {
  public:
    SheetDataReader(const CellReadingContext& context, Worksheet& sheet)
        : context_(context), sheet_(sheet) {}

    // Where rows with a custom format put their style (for new cells in them); may change
    // between pieces, and may be null.
    void setLayout(SheetLayout* layout) { layout_ = layout; }

    // Called with a cell's <f> as its cell is read (a sheet read as it is used has none).
    using FormulaReader =
        std::function<void(pugi::xml_node f, std::int32_t row, std::int32_t column)>;
    void setFormulaReader(FormulaReader reader) { formulaReader_ = std::move(reader); }
    // A sheet read as it is used is not calculated: a formula there gives its stored result,
    // and one without a result fails its piece with the reason rather than reading as empty.
    void setFormulasNotCalculated() { formulasNotCalculated_ = true; }

    // <cols> of the worksheet element into layout.newCellStyles.
    void ReadColumns(pugi::xml_node worksheet, SheetLayout& layout) const;
    // What follows the cells: <sheetProtection>.
    void ReadAfterCells(pugi::xml_node worksheet);
    // The <row> children of `container`, following the rows read before.
    void ReadRows(const XmlPart& xml, pugi::xml_node container);

    // The number of the last row read (0 before the first).
    std::int32_t lastRow() const { return rowIndex_; }
    // False once a row came after a row with a higher number, which the format does not allow
    // and which a reader that stops early would miss.
    bool rowsAscend() const { return rowsAscend_; }

  private:
    // A style index beyond the style table (or no number at all) means the default style, as
    // other readers take it; the file's markup keeps the index for cells the run leaves alone.
    std::uint32_t CheckedStyle(std::string_view text) const;
    // What of a <c> element reading it needs, found in one pass over its attributes and one
    // over its children: an attribute unprefixed preferred, the first child of each name.
    struct CellMarkup {
        pugi::xml_attribute r, s, t;
        pugi::xml_node f, v, is;
    };
    static CellMarkup ReadMarkup(pugi::xml_node c);
    Cell ReadCell(const XmlPart& xml, const CellMarkup& m, std::int32_t row, std::int32_t column);
    Cell ReadCellValue(const XmlPart& xml, const CellMarkup& m, std::int32_t row,
                       std::int32_t column);

    CellReadingContext context_;
    Worksheet& sheet_;
    SheetLayout* layout_ = nullptr;
    FormulaReader formulaReader_;
    bool formulasNotCalculated_ = false;
    std::int32_t rowIndex_ = 0;
    bool rowsAscend_ = true;
};

}  // namespace spreadsheet::xlsx
