#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/model/Workbook.h"

namespace spreadsheet::readonly {
class WorkbookBuilder;
}

namespace spreadsheet::xlsb {

// The readers of the binary workbook's parts, each over one part's bytes. They throw
// DamagedPart (Biff12Records.h) with the reason; the package's loader names the file and part.

struct SheetEntry {
    std::u16string name;
    SheetVisibility visibility = SheetVisibility::Visible;
    std::optional<std::string> relationshipId;  // the sheet's part, in the workbook's rels
};

struct WorkbookPart {
    bool date1904 = false;
    std::vector<SheetEntry> sheets;  // every sheet in tab order, chart sheets included
};
WorkbookPart ReadWorkbookPart(std::string_view part);

// The style (readonly::kGeneralStyle, kDateStyle or kCurrencyStyle) of each cell XF in order,
// as its number format shows a number.
std::vector<std::uint32_t> ReadCellStyles(std::string_view part);

// Appends the shared strings to the workbook's texts, in order; gives how many there are.
std::uint32_t ReadSharedStrings(std::string_view part, readonly::WorkbookBuilder& builder);

// What a worksheet's cells refer to: the shared strings (the workbook's texts from `first` on,
// `count` of them) and the XFs' styles.
struct SheetContext {
    std::uint32_t firstSharedString = 0;
    std::uint32_t sharedStringCount = 0;
    const std::vector<std::uint32_t>* cellStyles = nullptr;
};
// Reads the values of a worksheet part into `sheet`: numbers, texts, booleans, errors and
// formulas' stored results. Formatted blanks hold no value and are passed over.
void ReadWorksheetPart(std::string_view part, const SheetContext& context, Worksheet& sheet,
                       readonly::WorkbookBuilder& builder);

}  // namespace spreadsheet::xlsb
