#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "spreadsheet/model/Cell.h"

namespace spreadsheet {

enum class SheetVisibility : std::uint8_t { Visible, Hidden, VeryHidden };

class Worksheet;

// Reads a sheet's rows from its file as they are asked for, so that a large source costs what
// is read of it. The sheet asks for rows in any order; the supplier loads (Worksheet::Load) at
// least every row up to the one asked for and says how far the sheet is now whole.
class RowSupplier {
  public:
    static constexpr std::int32_t kAllRows = INT32_MAX;
    virtual ~RowSupplier() = default;
    // Loads every row up to `row` (kAllRows: the rest of the sheet, and what the file says
    // after its cells); returns the last row up to which the sheet is now whole, kAllRows once
    // the file is read to its end. Throws SpreadsheetError, again at every later call, when
    // the file is damaged.
    virtual std::int32_t LoadThrough(Worksheet& sheet, std::int32_t row) = 0;
};

// The cells of one worksheet, addressed by 1-based row and column. The codec that loaded the
// sheet keeps whatever else the file holds; the model keeps values and style indexes only.
//
// Cells are kept in row order: each row is a vector of cells sorted by column, and rows sit in
// pages of consecutive rows, so a cell costs about its own size (no node per cell), a lookup of
// the row a run is writing is two index operations, and the cells come out in file order for
// the save. A loader that delivers a row's cells out of column order only appends them; the row
// is sorted on its next lookup, so no order of input costs more than a sort.
//
// Lookups are const but may sort a row, or read more rows of a sheet read as it is used: one
// sheet is used by one thread at a time.
class Worksheet {
  public:
    Worksheet(std::u16string name, SheetVisibility visibility)
        : name_(std::move(name)), visibility_(visibility) {}

    const std::u16string& name() const { return name_; }
    SheetVisibility visibility() const { return visibility_; }

    // A protected sheet refuses values in its locked cells (the cell's style decides).
    bool protectedContents() const {
        SupplyAll();
        return protected_;
    }
    void setProtectedContents(bool value) { protected_ = value; }

    // Why the sheet cannot be used (the workbook lists it but the file holds no data for it);
    // empty for a sheet that was read. Such a sheet keeps its place and is saved as it was.
    const std::string& unavailableReason() const { return unavailable_; }
    void setUnavailable(std::string reason) { unavailable_ = std::move(reason); }

    // The cell at (row, column), or nullptr when the sheet has none there.
    const Cell* Find(std::int32_t row, std::int32_t column) const {
        Supply(row);
        Row* r = RowAt(row);
        if (!r)
            return nullptr;
        const auto it = Position(*r, column);
        return it != r->cells.end() && it->column == column ? &*it : nullptr;
    }

    // The cell at (row, column) for the calculation to store a formula's new result in; it is
    // not marked written. Null when the sheet has none there.
    Cell* FindForUpdate(std::int32_t row, std::int32_t column) {
        return const_cast<Cell*>(Find(row, column));
    }

    // Loading: puts a cell as the file holds it (a later one at the same place replaces it).
    void Load(std::int32_t row, std::int32_t column, const Cell& cell) {
        Row& r = MakeRow(row);
        const bool inOrder = r.sortedCount == r.cells.size();
        if (inOrder && !r.cells.empty() && r.cells.back().column == column) {
            static_cast<Cell&>(r.cells.back()) = cell;
            return;
        }
        if (inOrder && (r.cells.empty() || r.cells.back().column < column))
            ++r.sortedCount;
        r.cells.push_back(Entry{cell, column});
    }
    // Loaders may say how many cells are coming; rows are sized as they fill, so this is a hint.
    void Reserve(std::size_t) {}
    // A sheet read as it is used: its rows come from `supplier` as lookups reach them, and
    // everything that walks or writes the sheet reads it whole first.
    void SetRowSupplier(std::unique_ptr<RowSupplier> supplier) {
        supplier_ = std::move(supplier);
        suppliedThrough_ = 0;
    }
    // True until a sheet read as it is used has been read to its end.
    bool partlyRead() const { return supplier_ != nullptr; }
    // The last row up to which such a sheet has been read (every row of a sheet read whole).
    std::int32_t rowsReadThrough() const {
        return supplier_ ? suppliedThrough_ : RowSupplier::kAllRows;
    }

    // Writing: the cell at (row, column), created when absent (with newStyle), and marked as
    // written so that the codec rewrites it on save.
    Cell& Write(std::int32_t row, std::int32_t column, std::uint32_t newStyle);
    bool HasCell(std::int32_t row, std::int32_t column) const {
        return Find(row, column) != nullptr;
    }

    // The places written since loading, each once, in the order first written: f(CellRef).
    template <class F>
    void ForEachWritten(F&& f) const {
        for (const WrittenRun& run : written_)
            for (std::int32_t k = 0; k < run.count; ++k)
                f(CellRef{run.row, run.column + k});
    }
    // The same places with their cells: f(CellRef, const Cell*), the cell null where the sheet
    // has none now. A run's row is looked up once and its cells walked in column order.
    template <class F>
    void ForEachWrittenCell(F&& f) const {
        SupplyAll();
        for (const WrittenRun& run : written_) {
            const Row* r = RowAt(run.row);
            auto it =
                r ? std::lower_bound(r->cells.begin(), r->cells.end(), run.column,
                                     [](const Entry& e, std::int32_t c) { return e.column < c; })
                  : std::vector<Entry>::const_iterator{};
            for (std::int32_t k = 0; k < run.count; ++k) {
                const std::int32_t column = run.column + k;
                const Cell* cell = nullptr;
                if (r) {
                    while (it != r->cells.end() && it->column < column)
                        ++it;
                    if (it != r->cells.end() && it->column == column)
                        cell = &*it;
                }
                f(CellRef{run.row, column}, cell);
            }
        }
    }
    std::size_t writtenCount() const { return writtenCount_; }
    // The same places as a list (8 bytes each, where the sheet keeps a row's run in 12).
    std::vector<CellRef> written() const {
        std::vector<CellRef> places;
        places.reserve(writtenCount_);
        ForEachWritten([&](CellRef at) { places.push_back(at); });
        return places;
    }
    bool modified() const { return writtenCount_ != 0; }
    // A formula of the sheet has a result calculated in this session (the save writes it).
    bool recalculated() const { return recalculated_; }
    void setRecalculated() { recalculated_ = true; }

    // A cell of a row as the sheet keeps it, with its column. The column takes the room the
    // cell leaves unused at its end (GCC and Clang put a derived class's members in its base's
    // tail padding), so an entry costs 24 bytes instead of 32: a quarter of a merge's model.
    struct Entry : Cell {
        std::int32_t column = 0;
    };
    static_assert(sizeof(Entry) == sizeof(Cell), "the column fits in the cell's tail padding");
    // A row's cells in column order.
    using RowCells = std::span<const Entry>;

    // Every row that has cells, in row order, from `first` on; f(row, RowCells). Walking the
    // rows costs no list of its own, which for a merge of millions of cells would be as large
    // as a good part of the cells.
    template <class F>
    void ForEachRowFrom(std::int32_t first, F&& f) const {
        SupplyAll();
        ForEachRow([&](std::int32_t row, const Row& r) { f(row, RowCells(r.cells)); },
                   std::max<std::int32_t>(first, 1));
    }

    // A row's cells in column order; none when it has none.
    RowCells CellsOfRow(std::int32_t row) const {
        Supply(row);
        const Row* r = RowAt(row);
        return r ? RowCells(r->cells) : RowCells();
    }

    std::size_t cellCount() const {
        SupplyAll();
        std::size_t count = 0;
        ForEachRow([&](std::int32_t, const Row& r) { count += r.cells.size(); });
        return count;
    }
    // Every cell, in row order and within a row in column order.
    template <class F>
    void ForEachCell(F&& f) const {
        SupplyAll();
        ForEachRow([&](std::int32_t row, const Row& r) {
            for (const Entry& e : r.cells)
                f(CellRef{row, e.column}, static_cast<const Cell&>(e));
        });
    }

  private:
    void Supply(std::int32_t row) const {
        if (supplier_ && row > suppliedThrough_)
            SupplyThrough(row);
    }
    void SupplyAll() const { Supply(RowSupplier::kAllRows); }
    void SupplyThrough(std::int32_t row) const {
        suppliedThrough_ = supplier_->LoadThrough(const_cast<Worksheet&>(*this), row);
        if (suppliedThrough_ == RowSupplier::kAllRows)
            supplier_.reset();  // read to its end: the file is no longer needed
    }

    struct Row {
        std::vector<Entry> cells;
        // cells[0, sortedCount) ascend by column, each column once; loading out of column order
        // appends behind them until the next lookup sorts the row.
        std::size_t sortedCount = 0;
    };
    static constexpr int kRowsPerPageBits = 6;
    static constexpr std::int32_t kRowsPerPage = 1 << kRowsPerPageBits;
    using Page = std::array<Row, kRowsPerPage>;

    // The first cell of a sorted row at or after `column`. A row is mostly a run of adjacent
    // columns, read and written left to right: the cell then sits at its distance from the
    // row's first, or the place is the row's end, and no search is needed.
    static std::vector<Entry>::iterator Position(Row& r, std::int32_t column) {
        if (!r.cells.empty()) {
            const std::int64_t at = std::int64_t{column} - r.cells.front().column;
            if (at >= 0 && at < static_cast<std::int64_t>(r.cells.size()) &&
                r.cells[static_cast<std::size_t>(at)].column == column)
                return r.cells.begin() + at;
            if (r.cells.back().column < column)
                return r.cells.end();
        }
        return std::lower_bound(r.cells.begin(), r.cells.end(), column,
                                [](const Entry& e, std::int32_t c) { return e.column < c; });
    }
    // Restores the row's order; of two cells loaded at one place, the later one stays. Sorting
    // only the appended tail and merging it keeps a lookup after each out-of-order load linear.
    static void Sort(Row& r) {
        if (r.sortedCount != r.cells.size())
            SortAppended(r);
    }
    static void SortAppended(Row& r) {
        const auto byColumn = [](const Entry& a, const Entry& b) { return a.column < b.column; };
        const auto tail = r.cells.begin() + static_cast<std::ptrdiff_t>(r.sortedCount);
        std::stable_sort(tail, r.cells.end(), byColumn);
        std::inplace_merge(r.cells.begin(), tail, r.cells.end(), byColumn);
        auto out = r.cells.begin();
        for (auto it = r.cells.begin(); it != r.cells.end(); ++it) {
            auto next = it + 1;
            if (next != r.cells.end() && next->column == it->column)
                continue;
            *out++ = *it;
        }
        r.cells.erase(out, r.cells.end());
        r.sortedCount = r.cells.size();
    }
    // The row, sorted, or nullptr when the sheet has no cell in it.
    Row* RowAt(std::int32_t row) const {
        if (row < 1)
            return nullptr;
        const auto page = static_cast<std::size_t>(row - 1) >> kRowsPerPageBits;
        if (page >= pages_.size() || !pages_[page])
            return nullptr;
        Row& r = (*pages_[page])[static_cast<std::size_t>(row - 1) & (kRowsPerPage - 1)];
        Sort(r);
        return &r;
    }
    Row& MakeRow(std::int32_t row);
    template <class F>
    void ForEachRow(F&& f, std::int32_t first = 1) const {
        const auto start = static_cast<std::size_t>(first - 1);
        for (std::size_t p = start >> kRowsPerPageBits; p < pages_.size(); ++p) {
            if (!pages_[p])
                continue;
            const std::size_t from =
                p == start >> kRowsPerPageBits ? start & (kRowsPerPage - 1) : 0;
            for (std::size_t i = from; i < kRowsPerPage; ++i) {
                Row& r = (*pages_[p])[i];
                if (r.cells.empty())
                    continue;
                Sort(r);
                f(static_cast<std::int32_t>((p << kRowsPerPageBits) + i + 1), r);
            }
        }
    }

    std::u16string name_;
    SheetVisibility visibility_;
    bool protected_ = false;
    bool recalculated_ = false;
    std::string unavailable_;
    mutable std::unique_ptr<RowSupplier> supplier_;
    mutable std::int32_t suppliedThrough_ = 0;
    std::vector<std::unique_ptr<Page>> pages_;
    // A new row starts with room for as many cells as the row filled before it: rows of one
    // sheet are mostly alike, and a doubling vector would leave a third of its room unused.
    std::size_t lastRowWidth_ = 0;
    Row* lastRow_ = nullptr;
    // The written places in runs of columns written one after another in a row: a merge writes
    // each row left to right, so a run of 12 bytes keeps a whole row's places instead of 8
    // bytes a cell in a list that doubles as it grows.
    struct WrittenRun {
        std::int32_t row, column, count;
    };
    std::vector<WrittenRun> written_;
    std::size_t writtenCount_ = 0;
};

inline Worksheet::Row& Worksheet::MakeRow(std::int32_t row) {
    // Rows below 1 never reach the model: the codecs and the Range refuse them first.
    const auto index = static_cast<std::size_t>(row - 1);
    const auto page = index >> kRowsPerPageBits;
    if (page >= pages_.size())
        pages_.resize(page + 1);
    if (!pages_[page])
        pages_[page] = std::make_unique<Page>();
    Row& r = (*pages_[page])[index & (kRowsPerPage - 1)];
    if (&r != lastRow_) {
        if (lastRow_)
            lastRowWidth_ = lastRow_->cells.size();
        lastRow_ = &r;
        if (r.cells.empty())
            r.cells.reserve(std::min<std::size_t>(std::max<std::size_t>(lastRowWidth_, 1), 256));
    }
    return r;
}

inline Cell& Worksheet::Write(std::int32_t row, std::int32_t column, std::uint32_t newStyle) {
    SupplyAll();
    Row& r = MakeRow(row);
    Sort(r);
    auto it = Position(r, column);
    if (it == r.cells.end() || it->column != column) {
        Entry fresh{};
        fresh.style = newStyle;
        fresh.column = column;
        it = r.cells.insert(it, fresh);
        ++r.sortedCount;
    }
    Cell& cell = *it;
    if (!cell.written) {
        cell.written = true;
        ++writtenCount_;
        if (!written_.empty()) {
            WrittenRun& last = written_.back();
            if (last.row == row && std::int64_t{last.column} + last.count == column) {
                ++last.count;
                return cell;
            }
        }
        written_.push_back({row, column, 1});
    }
    return cell;
}

}  // namespace spreadsheet
