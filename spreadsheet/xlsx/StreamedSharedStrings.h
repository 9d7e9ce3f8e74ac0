#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "spreadsheet/model/StringPool.h"
#include "spreadsheet/xlsx/PartPieces.h"
#include "spreadsheet/xlsx/XlsxDocument.h"

namespace spreadsheet::xlsx {

// A shared strings part read as its entries are asked for, a piece of whole <si> elements at
// a time: a source whose table holds millions of texts costs the entries its read cells use.
// The table's count and plain marks grow in `table` as entries are read.
class StreamedSharedStrings : public TextSupplier {
  public:
    // Reads the part up to its first entry. Throws SpreadsheetError naming `label` when the
    // part is damaged.
    StreamedSharedStrings(std::shared_ptr<const zip::ZipPackage> package, const std::string& partName,
                          std::string label, std::shared_ptr<SharedStringTable> table);

    bool LoadThrough(StringPool& pool, std::uint32_t index) override;

  private:
    std::string label_;
    PartPieces pieces_;
    std::shared_ptr<SharedStringTable> table_;
    std::string piece_;
    bool done_ = false;
    std::string failure_;
};

}  // namespace spreadsheet::xlsx
