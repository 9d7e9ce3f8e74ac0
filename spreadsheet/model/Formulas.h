#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/model/Cell.h"

namespace spreadsheet {

// A formula as the file gives it for one cell: the text the application shows after "=", in
// A1 notation with English function names (a shared formula already moved to the cell).
struct FormulaText {
    std::int32_t sheet = 0;  // index among the workbook's worksheets
    CellRef at;
    std::string text;              // UTF-8
    bool calculateOnOpen = false;  // the file marks this formula to be calculated when opened
    bool array = false;            // the anchor of an array formula (its results fill its block)
};

// A defined name: global (sheet -1) or local to one worksheet.
struct DefinedName {
    std::string name;
    std::int32_t sheet = -1;
    std::string text;
    bool translated = true;  // false: the file's definition holds what no text here says
};

// Whatever the calculation keeps between two updates of a workbook (built only when a formula
// must be calculated).
class CalculationState {
  public:
    virtual ~CalculationState() = default;
};

// The formulas of a workbook, kept beside its cells only when the file holds any, and what the
// calculation needs to know about them. A cell's `formula` flag says that it is one of these.
struct WorkbookFormulas {
    std::vector<FormulaText> cells;
    std::vector<DefinedName> names;
    // The file asks for every formula to be calculated when it is opened.
    bool calculateOnLoad = false;

    // Blocks of cells written since the last calculation; the formulas that depend on them are
    // calculated before a formula cell is read or the workbook saved. A merge writes row after
    // row from left to right, so its places join into a few blocks.
    struct WrittenBlock {
        std::int32_t sheet;
        CellRef first, last;
    };
    std::vector<WrittenBlock> writtenSinceCalculation;
    // The formulas the opening asked for have been calculated.
    bool loadCalculated = false;
    std::unique_ptr<CalculationState> state;
};

}  // namespace spreadsheet
