#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "spreadsheet/model/Worksheet.h"
#include "spreadsheet/xlsx/SheetDataReader.h"
#include "spreadsheet/xlsx/ZipPackage.h"

namespace spreadsheet::xlsx {

// A worksheet part read as its rows are asked for: the part is decompressed a piece at a time
// and each piece of whole <row> elements is parsed on its own, so a sheet of millions of cells
// costs the rows read (and a piece of markup) until a lookup or a write needs the rest.
//
// The format keeps rows in ascending order, and a lookup is answered once the rows read reach
// it. A file whose rows go back is read to its end as soon as that shows.
class StreamedSheetRows : public RowSupplier {
  public:
    // The markup decompressed at a time, and the most that may come before the cells.
    static constexpr std::size_t kPieceBytes = 256 * 1024;
    static constexpr std::size_t kMaxMarkupBeforeCells = 64 * 1024 * 1024;

    // Reads the part up to its cells: the column styles go into `layout`. Throws
    // SpreadsheetError naming `label` when the part is damaged.
    StreamedSheetRows(std::shared_ptr<const ZipPackage> package, const std::string& partName,
                      std::string label, const CellReadingContext& context, Worksheet& sheet,
                      SheetLayout& layout);

    // Where rows with a custom format put their style, once that layout stays in its place.
    void setLayout(SheetLayout* layout) { reader_.setLayout(layout); }

    std::int32_t LoadThrough(Worksheet& sheet, std::int32_t row) override;

  private:
    [[noreturn]] void Fail(const std::string& reason) const;
    // Parses the next piece of whole rows; false once the cells have ended (and what follows
    // them was read).
    bool ReadPiece();
    void ParseRows(std::string_view rows);
    void ReadAfterCells(std::string rest);
    std::size_t LastRowStart() const;

    std::shared_ptr<const ZipPackage> package_;  // before the stream, which reads through it
    std::unique_ptr<ZipPackage::EntryStream> stream_;
    std::string label_;
    SheetDataReader reader_;
    std::string pending_;  // markup read but not yet parsed, from a row's start
    std::size_t endSearchedTo_ = 0;
    std::string rootName_;  // the worksheet element's name, with its prefix
    std::string rowStart_;  // "<row", with the prefix of sheetData
    std::string cellsEnd_;  // "</sheetData>", with its prefix
    bool streamEnded_ = false;
    bool done_ = false;
    std::string failure_;
};

}  // namespace spreadsheet::xlsx
