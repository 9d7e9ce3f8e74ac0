#include "spreadsheet/xls/CellTable.h"

#include <algorithm>

#include "spreadsheet/xls/SharedFormulas.h"

namespace spreadsheet::xls {

namespace {

constexpr std::uint16_t kRowFlagsDefault = 0x0100;  // the flag bit that must always be set
constexpr std::uint16_t kRowFlagUnsynced = 0x0040;

// The part [a, b] (entry indexes) of a MULRK or MULBLANK, as one record.
std::string PieceOf(std::string_view record, std::size_t a, std::size_t b) {
    const std::uint16_t id = GetU16(record, 0);
    const std::string_view data = record.substr(kRecordHeaderSize);
    const std::uint16_t row = GetU16(data, 0);
    const std::uint16_t firstCol = GetU16(data, 2);
    const std::size_t entry = id == rec::kMulRk ? 6 : 2;
    std::string out;
    AppendU16(out, row);
    AppendU16(out, static_cast<std::uint16_t>(firstCol + a));
    out.append(data.substr(4 + entry * a, entry * (b - a + 1)));
    if (a == b)
        return RecordBytes(id == rec::kMulRk ? rec::kRk : rec::kBlank, out);
    AppendU16(out, static_cast<std::uint16_t>(firstCol + b));
    return RecordBytes(id, out);
}

}  // namespace

std::string NewRowRecordData(std::uint16_t row, std::uint16_t colMic, std::uint16_t colMac,
                             RowDefaults defaults) {
    std::string data;
    data.reserve(16);
    AppendU16(data, row);
    AppendU16(data, colMic);
    AppendU16(data, colMac);
    AppendU16(data, defaults.height);
    AppendU16(data, 0);
    AppendU16(data, 0);
    AppendU16(data, static_cast<std::uint16_t>(kRowFlagsDefault |
                                               (defaults.heightCustom ? kRowFlagUnsynced : 0)));
    AppendU16(data, kDefaultCellXf);
    return data;
}

CellTable::CellTable(std::string_view stream, std::size_t sheetStart, RowDefaults rowDefaults)
    : records_(ReadSubstream(stream, sheetStart)), rowDefaults_(rowDefaults) {
    FindRegion();
    ReadRegion(stream);
}

void CellTable::FindRegion() {
    const auto& recs = records_;
    auto inTable = [&](const SubstreamRecord& sr) {
        const auto id = sr.record.id;
        return sr.depth == 1 && (IsCellRecord(id) || id == rec::kRow || id == rec::kDbCell);
    };
    std::optional<std::size_t> first, last;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        if (!inTable(recs[i]))
            continue;
        if (!first)
            first = i;
        last = i;
    }
    if (first) {
        regionBegin_ = *first;
        std::size_t end = *last + 1;
        // The companions of the last cell belong to the table too.
        while (end < recs.size() && recs[end].depth == 1 && BelongsToCell(recs[end].record.id))
            ++end;
        regionEnd_ = end;
        return;
    }
    // No cells yet: the table goes after DIMENSIONS, else before WINDOW2 or the EOF.
    std::size_t at = recs.size() - 1;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        if (recs[i].depth == 1 && recs[i].record.id == rec::kDimensions) {
            at = i + 1;
            break;
        }
    }
    if (at == recs.size() - 1) {
        for (std::size_t i = 0; i < recs.size(); ++i)
            if (recs[i].depth == 1 && recs[i].record.id == rec::kWindow2) {
                at = i;
                break;
            }
    }
    regionBegin_ = regionEnd_ = at;
}

void CellTable::ReadRegion(std::string_view stream) {
    CellItem* current = nullptr;
    bool lastWasInterloper = false;
    for (std::size_t i = regionBegin_; i < regionEnd_; ++i) {
        const auto& [r, depth] = records_[i];
        const std::string_view whole = stream.substr(r.offset, r.end() - r.offset);
        if (depth == 1 && IsCellRecord(r.id)) {
            const std::uint16_t row = GetU16(r.data, 0);
            const std::uint16_t firstCol = GetU16(r.data, 2);
            std::uint16_t lastCol = firstCol;
            if (r.id == rec::kMulRk)
                lastCol = static_cast<std::uint16_t>(firstCol + (r.data.size() - 6) / 6 - 1);
            if (r.id == rec::kMulBlank)
                lastCol = static_cast<std::uint16_t>(firstCol + (r.data.size() - 6) / 2 - 1);
            const CellItem item = CellItem::Original(firstCol, lastCol, whole);
            RowData& rd = RowAt(row);
            auto& cells = rd.cells;
            if (!cells.empty() && cells.back().lastCol >= firstCol)
                rd.ordered = false;
            cells.push_back(item);
            current = &cells.back();
            lastWasInterloper = false;
        } else if (depth == 1 && current && BelongsToCell(r.id)) {
            // Contiguous with the cell record: one view over both.
            current->ExtendOriginalTo(whole.data() + whole.size());
        } else if (depth == 1 && r.id == rec::kRow) {
            RowAt(GetU16(r.data, 0)).rowRecord = std::string(r.data);
            current = nullptr;
            lastWasInterloper = false;
        } else if (depth == 1 && r.id == rec::kDbCell) {
            hadDbCells_ = true;
            current = nullptr;
            lastWasInterloper = false;
        } else {
            if (lastWasInterloper && !interlopers_.empty() &&
                interlopers_.back().data() + interlopers_.back().size() == whole.data()) {
                auto& back = interlopers_.back();
                back = std::string_view(back.data(), back.size() + whole.size());
            } else {
                interlopers_.push_back(whole);
            }
            current = nullptr;
            lastWasInterloper = true;
        }
    }
}

void CellTable::SpillMadeRun(RowData& rd) {
    const std::string_view run = rd.madeRun;
    rd.cells.reserve(rd.cells.size() + (rd.madeRunLastCol - rd.madeRunFirstCol + 1u));
    for (std::size_t at = 0; at + kRecordHeaderSize <= run.size();) {
        const std::size_t size = kRecordHeaderSize + GetU16(run, at + 2);
        const std::string_view record = run.substr(at, size);
        const std::uint16_t col = GetU16(record, kRecordHeaderSize + 2);
        rd.cells.push_back(CellItem::Made(col, col, record, madeRecords_));
        at += size;
    }
    rd.madeRun.clear();
    rd.madeRun.shrink_to_fit();
}

int CellTable::Put(std::uint16_t row, std::uint16_t col, std::string_view record) {
    RowData& rd = RowAt(row);
    int droppedStringReferences = 0;
    auto& cells = rd.cells;
    if (&rd != lastPutRow_) {
        if (lastPutRow_)
            lastPutWidth_ = lastPutRow_->madeRun.size();
        lastPutRow_ = &rd;
    }
    if (cells.empty() && (rd.madeRun.empty() || rd.madeRunLastCol < col)) {
        // Nothing in the row covers the column and the record goes last: onto the run.
        if (rd.madeRun.empty()) {
            rd.madeRun.reserve(std::max(lastPutWidth_, record.size()));
            rd.madeRunFirstCol = col;
        }
        rd.madeRun.append(record);
        rd.madeRunLastCol = col;
        NoteRowCovers(rd, row, col);
        return 0;
    }
    if (!rd.madeRun.empty())
        SpillMadeRun(rd);
    // A row written left to right: nothing there covers the column, and it goes last.
    const bool after = rd.ordered && (cells.empty() || cells.back().lastCol < col);
    for (std::size_t k = after ? cells.size() : 0; k < cells.size();) {
        CellItem& item = cells[k];
        if (!item.covers(col)) {
            ++k;
            continue;
        }
        if (!item.isMade() && item.id() == rec::kLabelSst)
            ++droppedStringReferences;
        if (item.firstCol == item.lastCol) {
            std::string shared =
                IsFormulaRecord(item.id()) ? SharedPartsOf(item.bytes()) : std::string();
            if (!shared.empty())
                orphanedShared_.push_back(std::move(shared));
            cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        // A run of numbers or blanks: split around the written column.
        const std::size_t at = col - item.firstCol;
        const std::size_t count = item.lastCol - item.firstCol + 1u;
        const std::string bytes(item.bytes());
        std::vector<CellItem> pieces;
        if (at > 0)
            pieces.push_back(CellItem::Made(item.firstCol, static_cast<std::uint16_t>(col - 1),
                                            PieceOf(bytes, 0, at - 1), madeRecords_));
        if (at + 1 < count)
            pieces.push_back(CellItem::Made(static_cast<std::uint16_t>(col + 1), item.lastCol,
                                            PieceOf(bytes, at + 1, count - 1), madeRecords_));
        cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(k));
        cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(k), pieces.begin(), pieces.end());
        k += pieces.size();
    }
    std::size_t pos = after ? cells.size() : 0;
    while (pos < cells.size() && cells[pos].firstCol <= col)
        ++pos;
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(pos),
                 CellItem::Made(col, col, record, madeRecords_));
    NoteRowCovers(rd, row, col);
    return droppedStringReferences;
}

void CellTable::NoteRowCovers(RowData& rd, std::uint16_t row, std::uint16_t col) const {
    if (!rd.rowRecord) {
        rd.rowRecord =
            NewRowRecordData(row, col, static_cast<std::uint16_t>(col + 1), rowDefaults_);
    } else if (rd.rowRecord->size() >= 6) {
        std::string& data = *rd.rowRecord;
        const std::uint16_t colMic = GetU16(data, 2);
        const std::uint16_t colMac = GetU16(data, 4);
        // An empty row has colMic == colMac.
        if (colMic >= colMac) {
            PutU16At(data, 2, col);
            PutU16At(data, 4, static_cast<std::uint16_t>(col + 1));
        } else {
            if (col < colMic)
                PutU16At(data, 2, col);
            if (col + 1 > colMac)
                PutU16At(data, 4, static_cast<std::uint16_t>(col + 1));
        }
    }
}

const CellItem* CellTable::FormulaAt(std::uint16_t row, std::uint16_t col) const {
    const auto it = rows_.find(row);
    if (it == rows_.end())
        return nullptr;
    // Of two records for one cell, the last is the one read.
    const auto& cells = it->second.cells;
    for (auto item = cells.rbegin(); item != cells.rend(); ++item)
        if (item->covers(col))
            return IsFormulaRecord(item->id()) ? &*item : nullptr;
    return nullptr;
}

void CellTable::ReplaceFormula(std::uint16_t row, std::uint16_t col, std::string&& records) {
    if (auto* item = const_cast<CellItem*>(FormulaAt(row, col)))
        *item = CellItem::Made(col, col, std::move(records), madeRecords_);
}

void CellTable::RehomeSharedFormulas() {
    for (const std::string& shared : orphanedShared_)
        RehomeSharedFormula(rows_, shared, madeRecords_);
    orphanedShared_.clear();
}

}  // namespace spreadsheet::xls
