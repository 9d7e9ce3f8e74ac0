#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/model/Workbook.h"

namespace util {
class RandomAccessFile;
}

namespace spreadsheet::crypto {
class PasswordKeeper;
}

namespace spreadsheet::xls {

// Loads a BIFF8 or BIFF5/7 workbook (an OLE2 file with a "Workbook" or "Book" stream) into the
// model, with a codec that keeps everything else of the file for a lossless save.
// Throws SpreadsheetError with the reason: no workbook stream, an older BIFF version, damaged
// records, an encrypted workbook no password opens.
//
// An encrypted workbook (a FILEPASS record) is opened with the default password or one of
// `passwords` (none: the default one only), decrypted in memory, and encrypted again with the
// same method and key when saved.
// The codec keeps `bytes` for a save of the workbook unchanged: a caller done with them moves
// them in.
std::unique_ptr<Workbook> LoadXls(const std::string& path, std::string bytes,
                                  crypto::PasswordKeeper* passwords = nullptr);
// The same for a compound file already parsed from `bytes`.
std::unique_ptr<Workbook> LoadXls(const std::string& path, std::string bytes,
                                  cfb::CompoundFile file, crypto::PasswordKeeper* passwords);

// A large .xls file read as it is used: its worksheets' cells as their rows are asked for, a
// piece of about `pieceBytes` of records at a time, through `file`; its bytes whole only when it
// is saved. Null when the file is better read whole (LoadXls): not a BIFF8 compound file, an
// encrypted workbook, formulas, or damage, whose reason a whole read gives.
inline constexpr std::size_t kXlsPieceBytes = std::size_t{256} << 10;
std::unique_ptr<Workbook> LoadXlsAsUsed(const std::string& path,
                                        std::shared_ptr<util::RandomAccessFile> file,
                                        std::size_t pieceBytes = kXlsPieceBytes);

// Parses the compound file of an .xls workbook; a damaged one fails with the reason.
cfb::CompoundFile ParseCompoundFile(const std::string& path, std::string_view bytes);

}  // namespace spreadsheet::xls
