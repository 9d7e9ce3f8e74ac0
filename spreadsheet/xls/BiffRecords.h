#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/Coding.h"

namespace spreadsheet::xls {

// Every field of the workbook stream is little-endian.
using util::AppendF64;
using util::AppendU16;
using util::AppendU32;
using util::AppendU8;
using util::GetF64;
using util::GetU16;
using util::GetU32;
using util::GetU8;
using util::PutU16At;
using util::PutU32At;

// Record identifiers of the BIFF5 and BIFF8 workbook stream that this reader and writer use.
namespace rec {
inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kProtect = 0x0012;
inline constexpr std::uint16_t kDateMode = 0x0022;
inline constexpr std::uint16_t kFilePass = 0x002F;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kCodePage = 0x0042;
inline constexpr std::uint16_t kDefColWidth = 0x0055;
inline constexpr std::uint16_t kColInfo = 0x007D;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kRString = 0x00D6;
inline constexpr std::uint16_t kDbCell = 0x00D7;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kExtSst = 0x00FF;
inline constexpr std::uint16_t kDimensions = 0x0200;
inline constexpr std::uint16_t kBlank = 0x0201;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kBoolErr = 0x0205;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kRow = 0x0208;
inline constexpr std::uint16_t kIndex = 0x020B;
inline constexpr std::uint16_t kArray = 0x0221;
inline constexpr std::uint16_t kDefaultRowHeight = 0x0225;
inline constexpr std::uint16_t kTable = 0x0236;
inline constexpr std::uint16_t kWindow2 = 0x023E;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kFormat = 0x041E;
inline constexpr std::uint16_t kSharedFormula = 0x04BC;
inline constexpr std::uint16_t kBof = 0x0809;
// Beginning-of-file records of BIFF2, BIFF3 and BIFF4, which this reader does not take.
inline constexpr std::uint16_t kBofBiff2 = 0x0009;
inline constexpr std::uint16_t kBofBiff3 = 0x0209;
inline constexpr std::uint16_t kBofBiff4 = 0x0409;
// Cell records of the older forms that some writers still put into BIFF5 and BIFF8 sheets: the
// BIFF2 ones (row, column, three attribute bytes, value) and the BIFF3 and BIFF4 formulas,
// whose first 16 bytes (row, column, XF, cached value, flags) are those of FORMULA.
inline constexpr std::uint16_t kBlankBiff2 = 0x0001;
inline constexpr std::uint16_t kIntegerBiff2 = 0x0002;
inline constexpr std::uint16_t kNumberBiff2 = 0x0003;
inline constexpr std::uint16_t kLabelBiff2 = 0x0004;
inline constexpr std::uint16_t kBoolErrBiff2 = 0x0005;
inline constexpr std::uint16_t kStringBiff2 = 0x0007;
inline constexpr std::uint16_t kFormulaBiff3 = 0x0206;
inline constexpr std::uint16_t kFormulaBiff4 = 0x0406;
}  // namespace rec

// True for every record that holds the value of a cell: the reader reads each of them and a
// save replaces each when its cell is written. STRING, which holds a formula's text result,
// belongs to its formula and is no cell of its own.
bool IsCellRecord(std::uint16_t id);
bool IsFormulaRecord(std::uint16_t id);
// The records that follow a cell record and belong to it (a formula's text result, its shared
// or array formula, continuations): a save keeps them with their cell, so a reader pairs a
// formula with a STRING record only across these.
bool BelongsToCell(std::uint16_t id);

// The grid of a BIFF8 (and BIFF5) sheet.
inline constexpr std::int32_t kMaxRows = 65536;
inline constexpr std::int32_t kMaxColumns = 256;

// The XF of a cell that names none (and of new rows), as Excel writes it.
inline constexpr std::uint16_t kDefaultCellXf = 15;
// A ROW record's option flags (offset 12) and XF field (offset 14).
inline constexpr std::uint16_t kRowGhostDirty = 0x0080;  // the row's XF applies to empty cells
inline constexpr std::uint16_t kRowXfMask = 0x0FFF;

// The XF a cell shows and a save writes: its own, or for an index beyond the workbook's
// `xfCount` XFs (a damaged file) the default cell XF, so that a value reads the same before
// and after a save.
inline std::uint32_t XfShownFor(std::uint32_t xf, std::size_t xfCount) {
    if (xf < xfCount)
        return xf;
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(kDefaultCellXf, xfCount ? xfCount - 1 : 0));
}

inline constexpr std::size_t kRecordHeaderSize = 4;
// The most data one record may carry in BIFF8; longer data goes on in CONTINUE records.
inline constexpr std::size_t kMaxRecordData = 8224;

// One record of a workbook stream: where its header starts and its data.
struct Record {
    std::uint16_t id = 0;
    std::size_t offset = 0;  // stream position of the record header
    std::string_view data;
    std::size_t end() const { return offset + kRecordHeaderSize + data.size(); }
};

// "0x0809": a record identifier or version number as reasons name it.
std::string HexText(std::uint16_t value);

// Reads the record at `offset`; throws SpreadsheetError when its header or data run past the
// stream's end.
Record ReadRecordAt(std::string_view stream, std::size_t offset);

// The records of one substream: from the BOF at `offset` to its matching EOF (embedded chart
// substreams included, with their nesting depth). Throws when the stream ends before that EOF.
struct SubstreamRecord {
    Record record;
    int depth = 1;  // 1 for the substream's own records, 2 and more inside embedded substreams
};
std::vector<SubstreamRecord> ReadSubstream(std::string_view stream, std::size_t offset);
// Where that substream ends (just past its EOF), with the same checks and no record list.
std::size_t SubstreamEnd(std::string_view stream, std::size_t offset);

// Appends a record with the given data (at most 65535 bytes).
void AppendRecord(std::string& out, std::uint16_t id, std::string_view data);
// The same record on its own.
std::string RecordBytes(std::uint16_t id, std::string_view data);

}  // namespace spreadsheet::xls
