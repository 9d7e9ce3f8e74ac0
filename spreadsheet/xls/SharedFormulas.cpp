#include "spreadsheet/xls/SharedFormulas.h"

#include <utility>
#include <vector>

namespace spreadsheet::xls {

namespace {

constexpr std::size_t kFormulaTokensAt = 22;  // in a FORMULA record's data
constexpr std::uint8_t kPtgExp = 0x01;        // "the formula of the cell at row, column"

}  // namespace

std::string SharedPartsOf(std::string_view bytes) {
    std::string kept;
    bool keeping = false;
    std::size_t at = 0;
    while (at + kRecordHeaderSize <= bytes.size()) {
        const std::uint16_t id = GetU16(bytes, at);
        const std::size_t len = GetU16(bytes, at + 2);
        const std::string_view data = bytes.substr(at + kRecordHeaderSize, len);
        const std::string_view whole = bytes.substr(at, kRecordHeaderSize + len);
        if (id == rec::kSharedFormula || id == rec::kArray || id == rec::kTable) {
            // A range of one cell has no other user.
            keeping = data.size() >= 6 &&
                      (GetU16(data, 0) != GetU16(data, 2) || GetU8(data, 4) != GetU8(data, 5));
            if (keeping)
                kept.append(whole);
        } else if (id == rec::kContinue) {
            if (keeping)
                kept.append(whole);
        } else {
            keeping = false;
        }
        at += kRecordHeaderSize + len;
    }
    return kept;
}

void RehomeSharedFormula(std::map<std::uint32_t, RowData>& rows, const std::string& shared,
                         std::deque<std::string>& madeRecords) {
    const std::string_view range = std::string_view(shared).substr(kRecordHeaderSize);
    const std::uint16_t firstRow = GetU16(range, 0), lastRow = GetU16(range, 2);
    const std::uint8_t firstCol = GetU8(range, 4), lastCol = GetU8(range, 5);
    // The formula cells of the range that name its first cell, in file order.
    std::vector<std::pair<std::uint16_t, CellItem*>> users;
    for (auto it = rows.lower_bound(firstRow); it != rows.end() && it->first <= lastRow; ++it) {
        for (CellItem& item : it->second.cells) {
            if (item.isMade() || item.firstCol < firstCol || item.firstCol > lastCol ||
                item.id() != rec::kFormula)
                continue;
            const std::string_view data = item.bytes().substr(kRecordHeaderSize);
            if (data.size() < kFormulaTokensAt + 5 || GetU8(data, kFormulaTokensAt) != kPtgExp ||
                GetU16(data, kFormulaTokensAt + 1) != firstRow ||
                GetU16(data, kFormulaTokensAt + 3) != firstCol)
                continue;
            users.push_back({static_cast<std::uint16_t>(it->first), &item});
        }
    }
    if (users.empty())
        return;
    const std::uint16_t hostRow = users.front().first;
    const std::uint16_t hostCol = users.front().second->firstCol;
    bool rangeCanStartAtHost = true;
    for (auto& [row, item] : users) {
        rangeCanStartAtHost = rangeCanStartAtHost && item->firstCol >= hostCol;
        std::string bytes(item->bytes());
        PutU16At(bytes, kRecordHeaderSize + kFormulaTokensAt + 1, hostRow);
        PutU16At(bytes, kRecordHeaderSize + kFormulaTokensAt + 3, hostCol);
        *item = CellItem::Made(item->firstCol, item->lastCol, std::move(bytes), madeRecords);
    }
    std::string moved = shared;
    if (rangeCanStartAtHost) {
        PutU16At(moved, kRecordHeaderSize, hostRow);
        moved[kRecordHeaderSize + 4] = static_cast<char>(hostCol);
    }
    CellItem& host = *users.front().second;
    std::string hostBytes(host.bytes());
    const std::size_t formulaEnd = kRecordHeaderSize + GetU16(hostBytes, 2);
    hostBytes.insert(formulaEnd, moved);
    host = CellItem::Made(host.firstCol, host.lastCol, std::move(hostBytes), madeRecords);
}

}  // namespace spreadsheet::xls
