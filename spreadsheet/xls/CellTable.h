#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/xls/BiffRecords.h"

namespace spreadsheet::xls {

// One cell record of a sheet (with the records that belong to it: a formula's STRING, SHRFMLA,
// ARRAY or TABLE and CONTINUEs), either copied from the file or made by the writer. A save of a
// large merge holds one per written cell, so it is small: a copied record is a view into the
// loaded stream, a made value record (18 bytes at most) sits in the item itself, and a longer
// made record lives in the table's store.
class CellItem {
  public:
    std::uint16_t firstCol = 0;
    std::uint16_t lastCol = 0;

    static CellItem Original(std::uint16_t first, std::uint16_t last, std::string_view bytes) {
        CellItem item(first, last);
        item.data_ = bytes.data();
        item.size_ = static_cast<std::uint32_t>(bytes.size());
        return item;
    }
    // `store` keeps a record too long for the item; its strings never move (a deque).
    static CellItem Made(std::uint16_t first, std::uint16_t last, std::string_view bytes,
                         std::deque<std::string>& store) {
        if (bytes.size() > kInlineBytes)
            return Stored(first, last, store.emplace_back(bytes));
        CellItem item(first, last);
        item.made_ = 1;
        item.inline_ = 1;
        item.size_ = static_cast<std::uint32_t>(bytes.size());
        std::memcpy(item.bytes_, bytes.data(), bytes.size());
        return item;
    }
    static CellItem Made(std::uint16_t first, std::uint16_t last, std::string&& bytes,
                         std::deque<std::string>& store) {
        if (bytes.size() > kInlineBytes)
            return Stored(first, last, store.emplace_back(std::move(bytes)));
        return Made(first, last, std::string_view(bytes), store);
    }

    std::string_view bytes() const {
        return inline_ ? std::string_view(bytes_, size_) : std::string_view(data_, size_);
    }
    bool isMade() const { return made_; }
    std::uint16_t id() const { return GetU16(bytes(), 0); }
    bool covers(std::uint16_t col) const { return firstCol <= col && col <= lastCol; }
    // A copied record's view grown over the records that follow it in the stream.
    void ExtendOriginalTo(const char* end) { size_ = static_cast<std::uint32_t>(end - data_); }

  private:
    static constexpr std::size_t kInlineBytes = 24;
    CellItem(std::uint16_t first, std::uint16_t last) : firstCol(first), lastCol(last) {}
    static CellItem Stored(std::uint16_t first, std::uint16_t last, const std::string& stored) {
        CellItem item(first, last);
        item.made_ = 1;
        item.size_ = static_cast<std::uint32_t>(stored.size());
        item.data_ = stored.data();
        return item;
    }

    std::uint32_t size_ : 30 = 0;
    std::uint32_t made_ : 1 = 0;
    std::uint32_t inline_ : 1 = 0;
    union {
        const char* data_ = nullptr;
        char bytes_[kInlineBytes];
    };
};

struct RowData {
    std::optional<std::string> rowRecord;  // the ROW record's data
    std::vector<CellItem> cells;           // in column order
    // The cells ascend by column without overlapping, as the writer keeps them; a file may
    // hold its records in another order.
    bool ordered = true;
    // A row the file did not hold, written left to right, keeps its made records end to end
    // here rather than one item each (a large merge writes hundreds of thousands of them).
    // A row holds either cells or such a run, never both; the run's last column is
    // madeRunLastCol.
    std::string madeRun;
    std::uint16_t madeRunFirstCol = 0;
    std::uint16_t madeRunLastCol = 0;
};

// What a new ROW record takes from the workbook.
struct RowDefaults {
    std::uint16_t height = 0x00FF;
    bool heightCustom = false;
};

// The data of a new ROW record for `row` whose cells span the columns [colMic, colMac), all
// 0-based.
std::string NewRowRecordData(std::uint16_t row, std::uint16_t colMic, std::uint16_t colMac,
                             RowDefaults defaults);

// The cell table of a sheet being saved (its ROW records, cell records and the records between
// them) as rows of cells, with the records around it as the file has them. Writing a cell
// replaces, or splits, the record that held it; the sheet writer then lays the rows out again.
class CellTable {
  public:
    // Reads the cell table of the sheet whose substream starts at `sheetStart`.
    CellTable(std::string_view stream, std::size_t sheetStart, RowDefaults rowDefaults);

    // Puts a cell record made by the writer at (row, col), 0-based: the record that held the
    // cell goes (a run of numbers or blanks is split around it), and the row's ROW record is
    // made or widened to cover the cell. Gives how many shared-string references went with the
    // records it replaced.
    int Put(std::uint16_t row, std::uint16_t col, std::string_view record);
    // Whether the file's cell table holds the row (0-based): its ROW record or a cell in it.
    bool HasRow(std::uint32_t row) const {
        if (rows_.empty() || rows_.rbegin()->first < row)
            return false;  // a merge's rows come after the table's
        return rows_.count(row) != 0;
    }
    RowDefaults rowDefaults() const { return rowDefaults_; }
    // The formula cell at (row, col), 0-based; null when the table has none there.
    const CellItem* FormulaAt(std::uint16_t row, std::uint16_t col) const;
    // Puts `records` in place of the formula cell at (row, col), leaving the row and the
    // shared formulas as they are.
    void ReplaceFormula(std::uint16_t row, std::uint16_t col, std::string&& records);
    // A shared formula, array or table loses the cell that held it when that cell is
    // overwritten; each then moves to the next cell of its range that uses it, or goes.
    void RehomeSharedFormulas();

    const std::vector<SubstreamRecord>& records() const { return records_; }
    const std::map<std::uint32_t, RowData>& rows() const { return rows_; }
    // Record indexes of the cell table: [begin, end).
    std::size_t regionBegin() const { return regionBegin_; }
    std::size_t regionEnd() const { return regionEnd_; }
    // Other records found among the cells, kept in their order after the cells.
    const std::vector<std::string_view>& interlopers() const { return interlopers_; }
    bool hadDbCells() const { return hadDbCells_; }

  private:
    void FindRegion();
    void ReadRegion(std::string_view stream);
    // The row's run of made records as one item each, so that a write can replace one.
    void SpillMadeRun(RowData& rd);
    // The row's ROW record made, or widened, to cover the column.
    void NoteRowCovers(RowData& rd, std::uint16_t row, std::uint16_t col) const;
    // The row, made when absent. Records and writes come row after row: the row last asked for
    // is kept at hand.
    RowData& RowAt(std::uint32_t row) {
        if (lastRow_ != row) {
            // A row after every other one goes last without a search down the tree.
            auto it = !rows_.empty() && rows_.rbegin()->first < row ? rows_.end()
                                                                    : rows_.lower_bound(row);
            if (it == rows_.end() || it->first != row)
                it = rows_.emplace_hint(it, row, RowData{});
            lastRow_ = row;
            lastRowData_ = &it->second;  // a map node stays where it is
        }
        return *lastRowData_;
    }

    std::vector<SubstreamRecord> records_;  // the sheet's substream as loaded
    std::map<std::uint32_t, RowData> rows_;
    std::size_t regionBegin_ = 0;
    std::size_t regionEnd_ = 0;
    std::vector<std::string_view> interlopers_;
    // SHRFMLA, ARRAY and TABLE records (with their CONTINUEs) whose cell was overwritten while
    // other cells of their range may still use them.
    std::vector<std::string> orphanedShared_;
    std::deque<std::string> madeRecords_;  // made records too long for their CellItem
    // A row the writer starts gets room for as many bytes as the run of the row it wrote before.
    std::size_t lastPutWidth_ = 0;
    RowData* lastPutRow_ = nullptr;
    bool hadDbCells_ = false;
    RowDefaults rowDefaults_;
    std::optional<std::uint32_t> lastRow_;
    RowData* lastRowData_ = nullptr;
};

}  // namespace spreadsheet::xls
