#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "spreadsheet/model/Worksheet.h"
#include "spreadsheet/xlsx/PartPieces.h"
#include "spreadsheet/xlsx/SheetDataReader.h"

namespace spreadsheet::xlsx {

// A worksheet part read as its rows are asked for: each piece of whole <row> elements is
// parsed on its own, so a sheet of millions of cells costs the rows read (and a piece of
// markup) until a lookup or a write needs the rest.
//
// The format keeps rows in ascending order, and a lookup is answered once the rows read reach
// it. A file whose rows go back is read to its end as soon as that shows.
class StreamedSheetRows : public RowSupplier {
  public:
    // Reads the part up to its cells: the column styles go into `layout`. Throws
    // SpreadsheetError naming `label` when the part is damaged.
    StreamedSheetRows(std::shared_ptr<const zip::ZipPackage> package, const std::string& partName,
                      std::string label, const CellReadingContext& context, Worksheet& sheet,
                      SheetLayout& layout);

    // Where rows with a custom format put their style, once that layout stays in its place.
    void setLayout(SheetLayout* layout) { reader_.setLayout(layout); }

    std::int32_t LoadThrough(Worksheet& sheet, std::int32_t row) override;

  private:
    // Parses the next piece of rows; false once the cells have ended (and what follows them
    // was read).
    bool ReadPiece();

    std::string label_;
    PartPieces pieces_;
    SheetDataReader reader_;
    std::string piece_;
    bool done_ = false;
    std::string failure_;
};

}  // namespace spreadsheet::xlsx
