// The workbook stream as saved: the globals copied record by record with the added FORMAT and
// XF records and the shared strings put in, then the sheets in stream order, each copied or
// laid out again (SheetWriter) from its planned cell table (CellTable).

#include "spreadsheet/xls/XlsWriter.h"

#include <algorithm>
#include <map>
#include <optional>

#include "spreadsheet/model/Cell.h"
#include "spreadsheet/model/SharedStringIndexer.h"
#include "spreadsheet/xls/CellTable.h"
#include "spreadsheet/xls/FormulaResults.h"
#include "spreadsheet/xls/SheetWriter.h"
#include "spreadsheet/xls/SstWriter.h"
#include "util/Tr.h"

namespace spreadsheet::xls {
namespace {

void AppendFormatRecord(std::string& out, std::uint16_t id, std::u16string_view code) {
    std::string data;
    AppendU16(data, id);
    AppendU16(data, static_cast<std::uint16_t>(code.size()));
    const bool compressed = FitsCompressed(code);
    AppendU8(data, compressed ? 0 : 1);
    AppendChars(data, code, compressed);
    AppendRecord(out, rec::kFormat, data);
}

// For sizing the new stream: a made cell record with its share of ROW, DBCELL and INDEX
// records, and a shared string's header beside its characters.
constexpr std::size_t kMadeCellBytes = 24;
constexpr std::size_t kAddedStringOverhead = 3;

class Writer {
  public:
    Writer(const XlsDocument& doc, const Workbook& wb)
        : doc_(doc), wb_(wb), sst_(static_cast<std::uint32_t>(doc.sstFormatting.size())) {}

    std::string Build() {
        if (doc_.version != BiffVersion::Biff8) {
            throw SpreadsheetError(util::Tr("xls", "an Excel 95 (BIFF5) workbook cannot be saved"));
        }
        totalXfs_ = doc_.xfs.size() + doc_.addedXfs.size();
        // Texts get their shared-string indexes as the sheets are planned, before the globals
        // are written.
        PlanSheets();
        // Room for the whole stream up front: a merge makes it many times the loaded size, and
        // growing it by doubling would hold two copies at the end.
        std::size_t addedTextBytes = 0;
        for (std::uint32_t poolIndex : sst_.added())
            addedTextBytes += wb_.strings().at(poolIndex).size() * 2 + kAddedStringOverhead;
        out_.reserve(doc_.stream.size() + doc_.stream.size() / 8 + 4096 +
                     plannedCells_ * kMadeCellBytes + addedTextBytes + addedTextBytes / 512);
        WriteGlobals();
        WriteSheets();
        return std::move(out_);
    }

  private:
    std::string_view stream() const { return doc_.stream; }

    std::uint32_t SstIndexFor(std::uint32_t poolIndex) {
        const std::size_t added = sst_.added().size();
        const std::uint32_t index = sst_.IndexFor(poolIndex);
        if (sst_.added().size() != added) {
            const auto& text = wb_.strings().at(poolIndex);
            if (text.size() > kMaxCellTextLength) {
                throw SpreadsheetError(
                    util::Tr("xls", "a text of %1 characters is longer than a cell holds (%2)")
                        .Arg(text.size())
                        .Arg(kMaxCellTextLength));
            }
        }
        return index;
    }

    // --- cells ---------------------------------------------------------------------------

    std::uint16_t CellXf(const Cell& cell) const {
        return static_cast<std::uint16_t>(XfShownFor(cell.style, totalXfs_));
    }

    // Whether a written cell's record refers to a shared string.
    bool IsSharedStringCell(const Cell& cell) const {
        return cell.type == CellType::Text && !wb_.strings().at(cell.payload).empty();
    }

    // Appends the record of a written cell: NUMBER, LABELSST, BOOLERR, or BLANK for no value
    // (an empty text too). A save makes one for every written cell.
    void AppendCellRecord(std::string& out, std::uint16_t row, std::uint16_t col,
                          const Cell& cell) {
        constexpr std::uint16_t kHeadSize = 6;  // row, column, XF
        std::uint16_t id = rec::kBlank, size = kHeadSize;
        switch (cell.type) {
            case CellType::Number:
                id = rec::kNumber;
                size += 8;
                break;
            case CellType::Text:
                if (IsSharedStringCell(cell)) {
                    id = rec::kLabelSst;
                    size += 4;
                }
                break;
            case CellType::Boolean:
            case CellType::Error:
                id = rec::kBoolErr;
                size += 2;
                break;
            case CellType::Empty:
            default:
                break;
        }
        AppendU16(out, id);
        AppendU16(out, size);
        AppendU16(out, row);
        AppendU16(out, col);
        AppendU16(out, CellXf(cell));
        switch (id) {
            case rec::kNumber:
                AppendF64(out, cell.number);
                break;
            case rec::kLabelSst:
                AppendU32(out, SstIndexFor(cell.payload));
                break;
            case rec::kBoolErr:
                if (cell.type == CellType::Boolean) {
                    AppendU8(out, cell.payload != 0 ? 1 : 0);
                    AppendU8(out, 0);
                } else {
                    AppendU8(out, static_cast<std::uint8_t>(cell.payload));
                    AppendU8(out, 1);
                }
                break;
            default:
                break;
        }
    }
    // The same record on its own, in a buffer kept from cell to cell.
    std::string_view CellRecord(std::uint16_t row, std::uint16_t col, const Cell& cell) {
        cellRecord_.clear();
        AppendCellRecord(cellRecord_, row, col, cell);
        return cellRecord_;
    }

    // The records of a new row come straight from the sheet's cells as the sheet is laid out.
    class SheetRowCells : public NewRowCells {
      public:
        SheetRowCells(Writer& writer, const Worksheet& sheet) : writer_(writer), sheet_(sheet) {}
        void AppendCells(std::string& out, std::uint32_t row) override {
            for (const Worksheet::Entry& e : sheet_.CellsOfRow(static_cast<std::int32_t>(row + 1)))
                if (e.written)
                    writer_.AppendCellRecord(out, static_cast<std::uint16_t>(row),
                                             static_cast<std::uint16_t>(e.column - 1), e);
        }

      private:
        Writer& writer_;
        const Worksheet& sheet_;
    };

    // Each formula whose result the session calculated keeps its records with the new result.
    void PutCalculatedResults(const Worksheet& ws, CellTable& table) {
        ws.ForEachCell([&](CellRef ref, const Cell& cell) {
            if (!cell.formula || !cell.recalculated || cell.written || ref.row < 1 ||
                ref.row > kMaxRows || ref.column < 1 || ref.column > kMaxColumns)
                return;
            const auto row = static_cast<std::uint16_t>(ref.row - 1);
            const auto col = static_cast<std::uint16_t>(ref.column - 1);
            const std::u16string_view text =
                cell.type == CellType::Text ? std::u16string_view(wb_.strings().at(cell.payload))
                                            : std::u16string_view();
            const CellItem* item = table.FormulaAt(row, col);
            if (item)
                table.ReplaceFormula(row, col, FormulaRecordsWithResult(item->bytes(), cell, text));
        });
    }

    // A row no record of the file's cell table names is new when the sheet holds only written
    // cells in it: its records come straight from them at the layout.
    static bool OnlyWrittenCells(const Worksheet& ws, std::int32_t row) {
        const Worksheet::RowCells cells = ws.CellsOfRow(row);
        return std::all_of(cells.begin(), cells.end(),
                           [](const Worksheet::Entry& e) { return e.written; });
    }

    // New rows in row order, each once: the writes of a session may come in any order.
    static void SortNewRows(std::vector<NewRow>& rows) {
        const auto byRow = [](const NewRow& a, const NewRow& b) { return a.row < b.row; };
        const auto sameRowOrBefore = [](const NewRow& a, const NewRow& b) {
            return b.row <= a.row;
        };
        if (std::adjacent_find(rows.begin(), rows.end(), sameRowOrBefore) == rows.end())
            return;
        std::stable_sort(rows.begin(), rows.end(), byRow);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (kept > 0 && rows[kept - 1].row == rows[i].row) {
                NewRow& into = rows[kept - 1];
                into.firstCol = std::min(into.firstCol, rows[i].firstCol);
                into.lastCol = std::max(into.lastCol, rows[i].lastCol);
            } else {
                rows[kept++] = rows[i];
            }
        }
        rows.resize(kept);
    }

    void PlanSheets() {
        const RowDefaults rowDefaults{doc_.defaultRowHeight, doc_.defaultRowHeightCustom};
        for (std::size_t s = 0; s < doc_.sheets.size(); ++s) {
            const SheetEntry& sheet = doc_.sheets[s];
            if (sheet.worksheetIndex < 0)
                continue;
            const Worksheet& ws = wb_.worksheet(sheet.worksheetIndex);
            if (!ws.modified() && !ws.recalculated())
                continue;
            PlannedSheet planned{CellTable(stream(), sheet.start, rowDefaults), {}};
            CellTable& table = planned.table;
            std::vector<NewRow>& newRows = planned.newRows;
            // Whether the row last written to is new, and its entry: writes come row by row.
            std::int64_t lastRow = -1;
            NewRow* lastNewRow = nullptr;
            ws.ForEachWrittenCell([&](CellRef ref, const Cell* cell) {
                if (!cell)
                    return;
                if (ref.row < 1 || ref.row > kMaxRows || ref.column < 1 ||
                    ref.column > kMaxColumns) {
                    throw SpreadsheetError(
                        util::Tr("xls",
                                 "cell row %1, column %2 lies outside an Excel 97-2003 sheet")
                            .Arg(ref.row)
                            .Arg(ref.column));
                }
                const auto row = static_cast<std::uint16_t>(ref.row - 1);
                const auto col = static_cast<std::uint16_t>(ref.column - 1);
                ++plannedCells_;
                if (IsSharedStringCell(*cell)) {
                    SstIndexFor(cell->payload);
                    ++sstReferenceDelta_;
                }
                if (row != lastRow) {
                    lastRow = row;
                    lastNewRow = nullptr;
                    if (!table.HasRow(row) && OnlyWrittenCells(ws, ref.row))
                        lastNewRow = &newRows.emplace_back(NewRow{row, col, col});
                }
                if (lastNewRow) {
                    lastNewRow->firstCol = std::min(lastNewRow->firstCol, col);
                    lastNewRow->lastCol = std::max(lastNewRow->lastCol, col);
                    return;
                }
                sstReferenceDelta_ -= table.Put(row, col, CellRecord(row, col, *cell));
            });
            SortNewRows(newRows);
            table.RehomeSharedFormulas();
            if (ws.recalculated())
                PutCalculatedResults(ws, table);
            planned_.emplace(s, std::move(planned));
        }
    }

    // --- globals -------------------------------------------------------------------------

    void CopyRecord(const Record& r) { out_.append(stream().substr(r.offset, r.end() - r.offset)); }

    void WriteAddedFormats() {
        for (const auto& [id, code] : doc_.formats.added())
            AppendFormatRecord(out_, static_cast<std::uint16_t>(id), code);
    }

    void WriteAddedXfs() {
        for (const auto& xf : doc_.addedXfs)
            AppendRecord(out_, rec::kXf, xf);
    }

    std::uint32_t SstReferences() const {
        const std::int64_t total = static_cast<std::int64_t>(doc_.sstTotal) + sstReferenceDelta_;
        return static_cast<std::uint32_t>(std::max<std::int64_t>(total, 0));
    }

    // The file's strings with their formatting, then the added ones.
    void WriteSst() {
        const std::size_t fileStrings = doc_.sstFormatting.size();
        SstWriter sst(out_, SstReferences(),
                      static_cast<std::uint32_t>(fileStrings + sst_.added().size()));
        for (std::size_t i = 0; i < fileStrings; ++i) {
            const RichString& formatting = doc_.sstFormatting[i];
            sst.Add(wb_.strings().at(static_cast<std::uint32_t>(i)), formatting.runs,
                    formatting.phonetic);
        }
        for (std::uint32_t poolIndex : sst_.added())
            sst.Add(wb_.strings().at(poolIndex));
        extSst_ = sst.Finish();
    }

    // The file's records in their order, with the added formats after the last FORMAT (or
    // before the first XF), the added XFs after the last XF, the SST (with EXTSST) rewritten
    // when texts were added, and the offsets of the BOUNDSHEET records noted for the sheets.
    void WriteGlobals() {
        const auto& g = doc_.globals;
        const bool rewriteSst = !sst_.added().empty();
        std::optional<std::size_t> sstContinuesEnd;
        if (doc_.sstRecord) {
            std::size_t k = *doc_.sstRecord + 1;
            while (k < g.size() && g[k].id == rec::kContinue)
                ++k;
            sstContinuesEnd = k;
        }
        std::int64_t sstShift = 0;
        bool extSstWritten = false;
        for (std::size_t i = 0; i < g.size(); ++i) {
            const Record& r = g[i];
            if (!doc_.lastFormatRecord && doc_.firstXfRecord && i == *doc_.firstXfRecord)
                WriteAddedFormats();
            if (doc_.sstRecord && i > *doc_.sstRecord && i < *sstContinuesEnd) {
                if (!rewriteSst)
                    CopyRecord(r);
                continue;
            }
            if (doc_.sstRecord && i == *doc_.sstRecord) {
                if (rewriteSst) {
                    WriteSst();
                    if (!doc_.extSstRecord) {
                        AppendExtSst(out_, extSst_);
                        extSstWritten = true;
                    }
                } else {
                    sstShift = static_cast<std::int64_t>(out_.size()) -
                               static_cast<std::int64_t>(r.offset);
                    const std::size_t at = out_.size();
                    CopyRecord(r);
                    PutU32At(out_, at + kRecordHeaderSize, SstReferences());
                }
            } else if (doc_.extSstRecord && i == *doc_.extSstRecord) {
                if (rewriteSst) {
                    if (!extSstWritten)
                        AppendExtSst(out_, extSst_);
                } else {
                    const std::size_t at = out_.size() + kRecordHeaderSize;
                    CopyRecord(r);
                    // Its string positions are stream offsets: they move with the SST.
                    for (std::size_t e = 2; e + 8 <= r.data.size(); e += 8) {
                        PutU32At(out_, at + e,
                                 static_cast<std::uint32_t>(GetU32(r.data, e) + sstShift));
                    }
                }
            } else if (r.id == rec::kEof) {
                if (!doc_.sstRecord && rewriteSst) {
                    WriteSst();
                    AppendExtSst(out_, extSst_);
                }
                CopyRecord(r);
            } else {
                if (r.id == rec::kBoundSheet)
                    boundSheetOut_[i] = out_.size();
                CopyRecord(r);
            }
            if (doc_.lastFormatRecord && i == *doc_.lastFormatRecord)
                WriteAddedFormats();
            if (doc_.lastXfRecord && i == *doc_.lastXfRecord)
                WriteAddedXfs();
        }
    }

    // --- sheets --------------------------------------------------------------------------

    // The sheets in stream order, with whatever lies between them copied, each BOUNDSHEET
    // given its sheet's new offset.
    void WriteSheets() {
        std::vector<std::size_t> order(doc_.sheets.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return doc_.sheets[a].start < doc_.sheets[b].start;
        });
        std::size_t previousEnd = doc_.globals.back().end();
        for (std::size_t s : order) {
            const SheetEntry& sheet = doc_.sheets[s];
            out_.append(stream().substr(previousEnd, sheet.start - previousEnd));
            PutU32At(out_, boundSheetOut_.at(sheet.boundSheetRecord) + kRecordHeaderSize,
                     static_cast<std::uint32_t>(out_.size()));
            auto it = planned_.find(s);
            if (it == planned_.end()) {
                AppendCopiedSheet(out_, stream(), sheet);
            } else {
                SheetRowCells cells(*this, wb_.worksheet(sheet.worksheetIndex));
                AppendChangedSheet(out_, stream(), it->second.table, it->second.newRows, cells);
            }
            previousEnd = sheet.end;
        }
        out_.append(stream().substr(previousEnd));
    }

    const XlsDocument& doc_;
    const Workbook& wb_;
    std::size_t totalXfs_ = 0;
    std::string cellRecord_;  // CellRecord's buffer
    std::string out_;
    SharedStringIndexer sst_;
    std::int64_t sstReferenceDelta_ = 0;
    std::size_t plannedCells_ = 0;  // cell records the changed sheets take
    ExtSstIndex extSst_;
    std::map<std::size_t, std::size_t> boundSheetOut_;  // globals index -> position in out_
    // A changed sheet: its file's cell table with the writes into its rows, and its new rows.
    struct PlannedSheet {
        CellTable table;
        std::vector<NewRow> newRows;
    };
    std::map<std::size_t, PlannedSheet> planned_;  // the changed sheets, by SheetEntry
};

}  // namespace

std::string BuildWorkbookStream(const XlsDocument& document, const Workbook& workbook) {
    Writer writer(document, workbook);
    return writer.Build();
}

}  // namespace spreadsheet::xls
