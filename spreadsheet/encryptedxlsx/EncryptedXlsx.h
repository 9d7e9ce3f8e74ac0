#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/model/Workbook.h"

namespace spreadsheet::crypto {

class PasswordKeeper;

// True for a compound file that holds an encrypted Office Open XML package (the streams
// "EncryptionInfo" and "EncryptedPackage").
bool IsEncryptedPackage(const cfb::CompoundFile& file);

// Opens the encrypted package with the default password or one of `passwords` (none: the
// default one only), decrypts it in memory and loads it as an .xlsx workbook. A save encrypts
// the new package with the same method and key, and keeps every other stream of the compound
// file as it was. Throws SpreadsheetError with the reason: a damaged or unknown encryption, no
// password that opens it, a package that is no .xlsx workbook.
std::unique_ptr<Workbook> LoadEncryptedXlsx(const std::string& path, std::string_view bytes,
                                            cfb::CompoundFile file, PasswordKeeper* passwords);

}  // namespace spreadsheet::crypto
