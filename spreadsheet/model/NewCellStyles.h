#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace spreadsheet {

// What a sheet's rows and columns say about the style of cells it does not hold yet, as a file
// records it (a formatted row, a range of formatted columns). Every format asks the same rule
// of it: a new cell takes its row's style, else its column's, else the workbook's default.
class NewCellStyles {
  public:
    // Row and columns are 1-based.
    void SetRowStyle(std::int32_t row, std::uint32_t style) { rows_[row] = style; }
    void AddColumnStyle(std::int32_t first, std::int32_t last, std::uint32_t style) {
        columns_.push_back({first, last, style});
    }

    std::uint32_t StyleAt(std::int32_t row, std::int32_t column, std::uint32_t fallback) const {
        if (auto it = rows_.find(row); it != rows_.end())
            return it->second;
        // The first range that holds the column decides, as in the application.
        for (const ColumnRange& c : columns_)
            if (c.first <= column && column <= c.last)
                return c.style;
        return fallback;
    }

  private:
    struct ColumnRange {
        std::int32_t first, last;
        std::uint32_t style;
    };
    std::map<std::int32_t, std::uint32_t> rows_;
    std::vector<ColumnRange> columns_;
};

}  // namespace spreadsheet
