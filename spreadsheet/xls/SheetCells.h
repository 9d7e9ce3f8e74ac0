#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xls/BiffRecords.h"
#include "spreadsheet/xls/BiffText.h"
#include "spreadsheet/xls/XlsDocument.h"

namespace spreadsheet::xls {

// Throws SpreadsheetError "damaged workbook stream: record ... at offset ... <what>".
[[noreturn]] void Damaged(const Record& r, const char* what);
// Throws that reason when the record's data is shorter than n bytes.
void NeedBytes(const Record& r, std::size_t n);

// How the stream's texts are read: BIFF8 unicode strings, or 8-bit text in the code page.
struct TextReading {
    bool biff8 = true;
    CodePageDecoder decoder{1252};

    // A BIFF5 byte string with an 8- or 16-bit length at `at`; BIFF8 unicode strings likewise,
    // going on in the data of `continues`.
    std::u16string StringAt(const Record& r, std::size_t at, bool length16,
                            std::vector<std::string_view> continues = {}) const;
    // 8-bit text in the workbook's code page (BIFF5 strings, and BIFF2 cells in any version).
    // A length that runs past the record reads what is there, as other readers do.
    std::u16string ByteStringAt(const Record& r, std::size_t at, bool length16) const;
};

// The nesting of a sheet substream's records: embedded chart substreams open and close inside.
class SubstreamDepth {
  public:
    // The depth of record `id`: 1 for the substream's own records.
    int Take(std::uint16_t id) {
        if (id == rec::kBof)
            ++depth_;
        const int recordDepth = depth_;
        if (id == rec::kEof)
            --depth_;
        return recordDepth;
    }

  private:
    int depth_ = 0;
};

// A sheet's own record that says how its rows, columns and protection look (ROW, COLINFO,
// PROTECT, DEFAULTROWHEIGHT): into `sheet`, `ws` (null for no worksheet) and `doc`.
void TakeSheetLayoutRecord(const Record& r, SheetEntry& sheet, Worksheet* ws, XlsDocument& doc);

// Reads the cell records of one sheet substream into its worksheet, given every record of the
// substream in stream order (the same reader carries a formula over to its STRING record).
class SheetCellReader {
  public:
    struct Context {
        TextReading text;
        bool hasSst = false;
        std::size_t sstCount = 0;  // strings in the shared string table
    };
    // `emptyText`: the pool's empty text, shared by the workbook's sheets once added.
    SheetCellReader(Workbook& workbook, Worksheet& ws, Context context,
                    std::optional<std::uint32_t>& emptyText)
        : workbook_(workbook), ws_(ws), context_(std::move(context)), emptyText_(emptyText) {}

    // One record at `recordDepth`; `following`: the stream's bytes after it (to the end of the
    // substream, or of the piece read), where its CONTINUE records are.
    void Take(const Record& r, int recordDepth, std::string_view following);
    // A FORMULA record was read.
    bool sawFormula() const { return sawFormula_; }

  private:
    std::uint32_t EmptyTextIndex();
    void Put(std::uint32_t row, std::uint32_t col, const Cell& c);

    Workbook& workbook_;
    Worksheet& ws_;
    Context context_;
    std::optional<std::uint32_t>& emptyText_;
    // A formula with a text result: its STRING record follows (after any SHRFMLA/ARRAY).
    std::optional<std::pair<std::int32_t, std::int32_t>> pendingString_;
    bool sawFormula_ = false;
};

}  // namespace spreadsheet::xls
