#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/model/Worksheet.h"
#include "spreadsheet/xls/SheetCells.h"

namespace spreadsheet::xls {

// A run of whole records of a sheet substream, never split before a CONTINUE record.
struct SheetPiece {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint32_t firstRow = UINT32_MAX;  // the lowest 0-based row of its cells; none: UINT32_MAX
};

struct SheetScan {
    std::uint64_t end = 0;  // just past the substream's EOF
    std::vector<SheetPiece> pieces;
    bool sawFormula = false;
};

// The bytes of a workbook stream from its start to the end of its globals (their EOF record).
// Throws SpreadsheetError when the stream ends first.
std::string ReadGlobalsBytes(const cfb::StreamInFile& stream);

// Walks the sheet substream at `start` (ending before `limit`) through `stream` without reading
// its cells: its layout records go to TakeSheetLayoutRecord, and each piece of about
// `pieceBytes` notes the lowest row of its cells. Throws SpreadsheetError as SubstreamEnd does.
SheetScan ScanSheet(const cfb::StreamInFile& stream, std::uint64_t start, std::uint64_t limit,
                    SheetEntry& sheet, Worksheet* ws, XlsDocument& doc, std::size_t pieceBytes);

// A worksheet of a large .xls file read as its rows are asked for: the pieces of its substream
// are read in stream order, as far as every piece that holds a cell of the rows asked for, so
// a later record at the same place still wins and rows in any order read as a whole read
// reads them.
class XlsSheetRows : public RowSupplier {
  public:
    XlsSheetRows(std::string path, std::shared_ptr<const cfb::StreamInFile> stream,
                 std::vector<SheetPiece> pieces, Workbook& workbook, Worksheet& sheet,
                 SheetCellReader::Context context);

    std::int32_t LoadThrough(Worksheet& sheet, std::int32_t row) override;

  private:
    void ReadPiece(const SheetPiece& piece);

    std::string path_;
    std::shared_ptr<const cfb::StreamInFile> stream_;
    std::vector<SheetPiece> pieces_;
    std::vector<std::uint32_t> firstRowFrom_;  // the lowest row of pieces_[i..]
    std::size_t next_ = 0;
    std::string buffer_;
    std::optional<std::uint32_t> emptyText_;
    SubstreamDepth depth_;
    SheetCellReader cells_;
    std::string failure_;
};

}  // namespace spreadsheet::xls
