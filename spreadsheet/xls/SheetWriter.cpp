#include "spreadsheet/xls/SheetWriter.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace spreadsheet::xls {

namespace {

constexpr std::size_t kMaxRowRecordsPerBlock = 32;
constexpr std::size_t kIndexFixedSize = 16;  // reserved, rwMic, rwMac, the DEFCOLWIDTH position

// A row of a block: one of the table's, or a new one.
struct BlockRow {
    std::uint32_t row = 0;
    const RowData* table = nullptr;
    const NewRow* fresh = nullptr;
    bool hasRowRecord() const { return fresh || table->rowRecord; }
};

// The rows of one block, each with its data: the writer walks them twice and looks none up.
struct Block {
    std::vector<BlockRow> rows;
    std::size_t rowRecords = 0;
};

// The table's rows and the new ones, in row order, cut into blocks.
std::vector<Block> BlocksOf(const CellTable& table, std::span<const NewRow> newRows) {
    std::vector<Block> blocks;
    auto add = [&](const BlockRow& r) {
        const bool rowRecord = r.hasRowRecord();
        if (blocks.empty() || (rowRecord && blocks.back().rowRecords == kMaxRowRecordsPerBlock))
            blocks.emplace_back();
        blocks.back().rows.push_back(r);
        if (rowRecord)
            ++blocks.back().rowRecords;
    };
    auto fresh = newRows.begin();
    for (const auto& [row, rd] : table.rows()) {
        if (rd.cells.empty() && rd.madeRun.empty() && !rd.rowRecord)
            continue;
        for (; fresh != newRows.end() && fresh->row < row; ++fresh)
            add({fresh->row, nullptr, &*fresh});
        add({row, &rd, nullptr});
    }
    for (; fresh != newRows.end(); ++fresh)
        add({fresh->row, nullptr, &*fresh});
    return blocks;
}

bool HasIndex(const std::vector<SubstreamRecord>& recs) {
    for (const auto& sr : recs)
        if (sr.depth == 1 && sr.record.id == rec::kIndex)
            return true;
    return false;
}

void CopyRecord(std::string& out, std::string_view stream, const Record& r) {
    out.append(stream.substr(r.offset, r.end() - r.offset));
}

// DIMENSIONS (already copied to `at` in out) grown to cover the written cells.
void WidenDimensions(std::string& out, std::size_t at, std::string_view data,
                     const CellTable& table, std::span<const NewRow> newRows) {
    std::uint32_t rwMic = GetU32(data, 0), rwMac = GetU32(data, 4);
    std::uint16_t colMic = GetU16(data, 8), colMac = GetU16(data, 10);
    bool empty = rwMac <= rwMic || colMac <= colMic;
    auto cover = [&](std::uint32_t row, std::uint16_t firstCol, std::uint16_t lastCol) {
        if (empty) {
            rwMic = row;
            rwMac = row + 1;
            colMic = firstCol;
            colMac = static_cast<std::uint16_t>(lastCol + 1);
            empty = false;
        }
        rwMic = std::min(rwMic, row);
        rwMac = std::max(rwMac, row + 1);
        colMic = std::min(colMic, firstCol);
        colMac = std::max<std::uint16_t>(colMac, static_cast<std::uint16_t>(lastCol + 1));
    };
    for (const auto& [row, rd] : table.rows()) {
        if (!rd.madeRun.empty())
            cover(row, rd.madeRunFirstCol, rd.madeRunLastCol);
        for (const CellItem& item : rd.cells)
            if (item.isMade())
                cover(row, item.firstCol, item.lastCol);
    }
    for (const NewRow& fresh : newRows)
        cover(fresh.row, fresh.firstCol, fresh.lastCol);
    PutU32At(out, at, rwMic);
    PutU32At(out, at + 4, rwMac);
    PutU16At(out, at + 8, colMic);
    PutU16At(out, at + 10, colMac);
}

}  // namespace

void AppendChangedSheet(std::string& out, std::string_view stream, const CellTable& table,
                        std::span<const NewRow> newRows, NewRowCells& newRowCells) {
    const auto& recs = table.records();
    const std::vector<Block> blocks = BlocksOf(table, newRows);
    const bool dbCells = table.hadDbCells() || HasIndex(recs);
    std::size_t dbCellCount = 0;
    if (dbCells)
        for (const auto& b : blocks)
            dbCellCount += b.rowRecords > 0 ? 1 : 0;

    std::optional<std::size_t> indexAt, defColWidthAt;
    // Records before the cell table, with INDEX remade and DIMENSIONS widened.
    for (std::size_t i = 0; i < table.regionBegin(); ++i) {
        const auto& [r, depth] = recs[i];
        if (depth == 1 && r.id == rec::kIndex) {
            indexAt = out.size();
            AppendRecord(out, rec::kIndex, std::string(kIndexFixedSize + 4 * dbCellCount, '\0'));
            continue;
        }
        if (depth == 1 && r.id == rec::kDefColWidth)
            defColWidthAt = out.size();
        if (depth == 1 && r.id == rec::kDimensions && r.data.size() >= 14) {
            const std::size_t at = out.size() + kRecordHeaderSize;
            CopyRecord(out, stream, r);
            WidenDimensions(out, at, r.data, table, newRows);
            continue;
        }
        CopyRecord(out, stream, r);
    }

    std::vector<std::uint32_t> dbCellPositions;
    for (const Block& block : blocks) {
        const std::size_t firstRowAt = out.size();
        std::size_t firstRowEnd = firstRowAt;
        bool firstRow = true;
        for (const BlockRow& r : block.rows) {
            if (r.fresh) {
                AppendRecord(out, rec::kRow,
                             NewRowRecordData(static_cast<std::uint16_t>(r.row), r.fresh->firstCol,
                                              static_cast<std::uint16_t>(r.fresh->lastCol + 1),
                                              table.rowDefaults()));
            } else if (r.table->rowRecord) {
                AppendRecord(out, rec::kRow, *r.table->rowRecord);
            } else {
                continue;
            }
            if (firstRow)
                firstRowEnd = out.size();
            firstRow = false;
        }
        // DBCELL: where the block's first ROW is, and where each row's first cell is.
        std::vector<std::uint16_t> offsets;
        std::size_t previous = firstRowEnd;
        for (const BlockRow& r : block.rows) {
            if (r.hasRowRecord()) {
                offsets.push_back(static_cast<std::uint16_t>(
                    std::min<std::size_t>(out.size() - previous, 0xFFFF)));
                previous = out.size();
            }
            if (r.fresh) {
                newRowCells.AppendCells(out, r.row);
                continue;
            }
            for (const CellItem& item : r.table->cells)
                out.append(item.bytes());
            out.append(r.table->madeRun);
        }
        if (dbCells && block.rowRecords > 0) {
            dbCellPositions.push_back(static_cast<std::uint32_t>(out.size()));
            std::string data;
            AppendU32(data, static_cast<std::uint32_t>(out.size() - firstRowAt));
            for (std::uint16_t o : offsets)
                AppendU16(data, o);
            AppendRecord(out, rec::kDbCell, data);
        }
    }
    for (std::string_view other : table.interlopers())
        out.append(other);
    for (std::size_t i = table.regionEnd(); i < recs.size(); ++i)
        CopyRecord(out, stream, recs[i].record);

    if (indexAt) {
        const std::size_t at = *indexAt + kRecordHeaderSize;
        std::uint32_t rwMic = 0, rwMac = 0;
        if (!blocks.empty()) {
            rwMic = blocks.front().rows.front().row;
            rwMac = blocks.back().rows.back().row + 1;
        }
        PutU32At(out, at + 4, rwMic);
        PutU32At(out, at + 8, rwMac);
        PutU32At(out, at + 12, defColWidthAt ? static_cast<std::uint32_t>(*defColWidthAt) : 0);
        for (std::size_t b = 0; b < dbCellPositions.size(); ++b)
            PutU32At(out, at + kIndexFixedSize + 4 * b, dbCellPositions[b]);
    }
}

void AppendCopiedSheet(std::string& out, std::string_view stream, const SheetEntry& sheet) {
    const std::size_t newStart = out.size();
    const std::int64_t delta =
        static_cast<std::int64_t>(newStart) - static_cast<std::int64_t>(sheet.start);
    out.append(stream.substr(sheet.start, sheet.end - sheet.start));
    if (delta == 0)
        return;
    for (const auto& [r, depth] : ReadSubstream(stream, sheet.start)) {
        if (depth != 1 || r.id != rec::kIndex || r.data.size() < kIndexFixedSize)
            continue;
        const std::size_t at = newStart + (r.offset - sheet.start) + kRecordHeaderSize;
        const auto& index = r;  // clang 14 cannot capture a structured binding
        auto shift = [&](std::size_t field) {
            const std::uint32_t v = GetU32(index.data, field);
            if (v != 0)
                PutU32At(out, at + field, static_cast<std::uint32_t>(v + delta));
        };
        shift(12);
        for (std::size_t e = kIndexFixedSize; e + 4 <= r.data.size(); e += 4)
            shift(e);
    }
}

}  // namespace spreadsheet::xls
