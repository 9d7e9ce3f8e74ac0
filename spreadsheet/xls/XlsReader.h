#pragma once

#include <memory>
#include <string>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xls/XlsDocument.h"

namespace spreadsheet::xls {

struct ParsedWorkbookStream {
    std::unique_ptr<Workbook> workbook;  // cells, texts, date system; no codec yet
    XlsDocument document;
};

// Reads a BIFF8 or BIFF5/7 workbook stream into the model. Throws SpreadsheetError with the
// reason for an encrypted workbook, an older BIFF version or damaged records. A `decrypted`
// stream keeps its FILEPASS record, which the reader then passes over.
ParsedWorkbookStream ParseWorkbookStream(const std::string& path, std::string stream,
                                         bool decrypted = false);

// The same for a BIFF8 stream too large to read whole: `globals` holds its bytes up to the end
// of its globals (ReadGlobalsBytes), and each worksheet's cells are read through `stream` as its
// rows are asked for, a piece of about `pieceBytes` at a time. Gives no workbook when the stream
// is better read whole (a sheet holds formulas, whose reading needs the whole stream).
ParsedWorkbookStream ParseWorkbookStreamAsUsed(const std::string& path, std::string globals,
                                               std::shared_ptr<const cfb::StreamInFile> stream,
                                               std::size_t pieceBytes);

// The value of an RK number.
double DecodeRk(std::uint32_t rk);

}  // namespace spreadsheet::xls
