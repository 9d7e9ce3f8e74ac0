#pragma once

#include <string>

namespace bench {

// The grid of the largest .xls sheet.
inline constexpr int kHugeXlsRows = 65536;
inline constexpr int kHugeXlsColumns = 256;

// Writes an .xls workbook (BIFF8) of one sheet filled to its last row and column: a header row of
// texts, then per row a name unique to the row and an address (both shared strings), a date,
// 197 whole numbers (one MULRK record) and 56 amounts (NUMBER records), in row blocks with ROW,
// DBCELL and INDEX records as Excel writes them. About 150 MB.
void MakeHugeXls(const std::string& path);

}  // namespace bench
