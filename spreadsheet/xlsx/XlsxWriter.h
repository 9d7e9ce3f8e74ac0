#pragma once

#include <string>

#include "spreadsheet/model/SharedStringIndexer.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxDocument.h"

namespace spreadsheet::xlsx {

// A saved package and what the codec must remember of it once the file is written.
struct SavedPackage {
    std::string bytes;
    SharedStringIndexer strings;    // with the texts this save added to the table
    std::string sharedStringsPart;  // the table's part after the save
    std::string stylesPart;         // the styles' part after the save
    bool calcChainRemoved = false;  // every entry of it was overwritten
};

// Builds the package with the written cells of every changed sheet spliced into that sheet's
// original markup, the shared strings, styles (with the added ones) and calculation chain kept
// consistent with them, and every other part copied from the old package as it was. `strings`
// says where texts went in earlier saves.
SavedPackage WriteXlsxPackage(const Workbook& workbook, const XlsxDocument& document,
                              const SharedStringIndexer& strings);

}  // namespace spreadsheet::xlsx
