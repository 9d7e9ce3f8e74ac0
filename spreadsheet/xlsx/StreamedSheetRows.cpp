#include "spreadsheet/xlsx/StreamedSheetRows.h"

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/xlsx/XmlPart.h"

namespace spreadsheet::xlsx {

StreamedSheetRows::StreamedSheetRows(std::shared_ptr<const zip::ZipPackage> package,
                                     const std::string& partName, std::string label,
                                     const CellReadingContext& context, Worksheet& sheet,
                                     SheetLayout& layout)
    : label_(std::move(label)),
      pieces_(std::move(package), partName, label_, "sheetData", "row"),
      reader_(context, sheet) {
    const XmlPart xml(label_, pieces_.head(), false);
    reader_.ReadColumns(xml.root(), layout);
    reader_.setFormulasNotCalculated();
}

bool StreamedSheetRows::ReadPiece() {
    const bool more = pieces_.Next(piece_);
    piece_.insert(0, "<d>");
    piece_ += "</d>";
    {
        const XmlPart xml(label_, std::move(piece_), false);
        reader_.ReadRows(xml, xml.root());
    }
    piece_ = std::string();
    if (!more) {
        const XmlPart rest(label_, pieces_.Rest(), false);
        reader_.ReadAfterCells(rest.root());
    }
    return more;
}

std::int32_t StreamedSheetRows::LoadThrough(Worksheet&, std::int32_t row) {
    if (!failure_.empty())
        throw SpreadsheetError(failure_);
    try {
        while (!done_ && reader_.lastRow() < row) {
            done_ = !ReadPiece();
            // Rows out of order: whatever is asked next may lie anywhere, so read it all.
            while (!done_ && !reader_.rowsAscend())
                done_ = !ReadPiece();
        }
    } catch (const SpreadsheetError& e) {
        failure_ = e.what();
        throw;
    }
    return done_ ? kAllRows : reader_.lastRow();
}

}  // namespace spreadsheet::xlsx
