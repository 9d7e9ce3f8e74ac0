#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/core/NumberFormat.h"
#include "spreadsheet/model/NewCellStyles.h"
#include "spreadsheet/xls/BiffRecords.h"
#include "spreadsheet/xls/BiffText.h"

namespace spreadsheet::xls {

enum class BiffVersion : std::uint8_t { Biff5, Biff8 };

// One XF record: its number format and, for cloning, its bytes.
struct XfEntry {
    std::uint16_t formatId = 0;
    bool isStyle = false;
    std::string bytes;  // the record's data
};

// One sheet of the workbook as BOUNDSHEET lists it, with where its substream lies.
struct SheetEntry {
    std::size_t boundSheetRecord = 0;  // index into XlsDocument::globals
    std::uint8_t type = 0;             // 0 worksheet, 1 macro sheet, 2 chart, 6 VB module
    std::size_t start = 0;             // stream position of its BOF
    std::size_t end = 0;               // stream position just past its EOF
    int worksheetIndex = -1;           // in the model, -1 when it is no worksheet
    NewCellStyles newCellStyles;       // from its ROW and COLINFO records
};

// Everything of a loaded workbook stream that saving needs beyond the model's cells, and the
// styles the session added, which a save writes after the file's own.
struct XlsDocument {
    BiffVersion version = BiffVersion::Biff8;
    std::string stream;      // the workbook stream as loaded (decrypted)
    bool decrypted = false;  // the file's stream is encrypted; a save encrypts it again
    std::uint16_t codePage = 1252;
    std::vector<Record> globals;     // the globals substream, BOF to EOF
    std::vector<SheetEntry> sheets;  // in BOUNDSHEET order
    std::vector<XfEntry> xfs;
    std::vector<std::string> addedXfs;  // record data of the cell XFs the session added
    NumberFormatTable formats;          // the FORMAT records, and the formats the session added
    std::optional<std::size_t> lastFormatRecord;  // indexes into globals
    std::optional<std::size_t> firstXfRecord;
    std::optional<std::size_t> lastXfRecord;
    std::optional<std::size_t> sstRecord;  // the SST; its CONTINUEs follow it
    std::optional<std::size_t> extSstRecord;
    std::uint32_t sstTotal = 0;             // the SST's count of references
    std::vector<RichString> sstFormatting;  // runs and phonetic blocks per shared string
    std::uint16_t defaultRowHeight = 0x00FF;
    bool defaultRowHeightCustom = false;
    bool hasFormulas = false;  // a sheet holds a FORMULA record
};

}  // namespace spreadsheet::xls
