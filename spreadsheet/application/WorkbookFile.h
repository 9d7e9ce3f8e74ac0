#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "spreadsheet/model/Workbook.h"

namespace util {
class Env;
struct LocalSystem;
}  // namespace util

namespace spreadsheet {

namespace crypto {
class PasswordKeeper;
}

// Files larger than this are refused before they are read.
inline constexpr std::uint64_t kLargestWorkbookFile = std::uint64_t{512} << 20;
// An .xlsx or .xls file larger than this is read where it is used rather than whole: its large
// sheets as their rows are asked for, its bytes whole only if it is saved.
inline constexpr std::uint64_t kReadWhereUsedFileBytes = std::uint64_t{16} << 20;

// Loads a workbook from a file's bytes, by what the bytes hold rather than by the file's name:
// an OLE2 compound file (or a bare BIFF workbook stream) is an .xls workbook, a zip package an
// .xlsx one or, with the OpenDocument media type, an .ods one. Other files are read as what
// systems export under an "xls" name: an XML Spreadsheet 2003 or flat OpenDocument document, a
// web page's tables, or delimited text. An empty file or binary data (a picture) fails with
// "... is not a workbook". An encrypted workbook opens with the default password or one of
// `passwords` (none: the default one only).
std::unique_ptr<Workbook> LoadWorkbookFromBytes(const std::string& path, std::string bytes,
                                                crypto::PasswordKeeper* passwords = nullptr);

// How a workbook file is opened for writing.
struct OpenForWriting {
    int lockWaitSeconds = 30;
    std::function<void(const std::string& text)> notice;  // told when the open starts to wait
    const util::LocalSystem* system = nullptr;            // default: this machine
};

// Reads and loads the workbook at path. A missing file, a folder, a file too large to be a
// workbook and an unreadable one fail with SpreadsheetError naming the file and the reason.
// A symbolic link is followed to its file, whose name the workbook keeps the link's.
//
// A file this user may write is opened for writing: the open fails when an office suite holds
// it open (its lock file beside it), and waits up to lockWaitSeconds while another run of this
// program holds it, then fails; once open, the workbook holds the file's advisory lock until it
// is closed. A file this user may not write is opened read-only: its save is refused, with the
// reason. A large .xlsx or .xls file (kReadWhereUsedFileBytes) is read as it is used, so damage
// in its large sheets shows when the damaged rows are reached.
std::unique_ptr<Workbook> OpenWorkbookFile(const std::string& path, util::Env& env,
                                           const OpenForWriting& writing = {},
                                           crypto::PasswordKeeper* passwords = nullptr);

}  // namespace spreadsheet
