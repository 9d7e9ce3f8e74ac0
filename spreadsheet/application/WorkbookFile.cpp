#include "spreadsheet/application/WorkbookFile.h"

#include <optional>
#include <string_view>

#include "spreadsheet/biff4/OldBiffFormat.h"
#include "spreadsheet/encryptedxlsx/EncryptedXlsx.h"
#include "spreadsheet/html/HtmlFormat.h"
#include "spreadsheet/html/MhtmlFormat.h"
#include "spreadsheet/ods/OdsFormat.h"
#include "spreadsheet/readonly/FileSniffing.h"
#include "spreadsheet/text/TextFormat.h"
#include "spreadsheet/xls/XlsFormat.h"
#include "spreadsheet/xlsb/XlsbFormat.h"
#include "spreadsheet/xlsx/XlsxFormat.h"
#include "spreadsheet/xmlss/XmlSpreadsheetFormat.h"
#include "spreadsheet/zip/ZipPackage.h"
#include "util/Env.h"
#include "util/FileLocks.h"
#include "util/OfficeLock.h"
#include "util/SafeSave.h"
#include "util/Tr.h"

namespace spreadsheet {
namespace {

constexpr std::string_view kCompoundFileSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kZipSignature("PK\x03\x04", 4);

// BOF record numbers of BIFF2 to BIFF8, for a workbook stream saved without its container.
bool StartsWithBiffBof(std::string_view bytes) {
    if (bytes.size() < 4)
        return false;
    const unsigned id = static_cast<unsigned char>(bytes[0]) |
                        (static_cast<unsigned>(static_cast<unsigned char>(bytes[1])) << 8);
    return id == 0x0809 || id == 0x0009 || id == 0x0209 || id == 0x0409;
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<Workbook> LoadWorkbookFromBytes(const std::string& path, std::string bytes,
                                                crypto::PasswordKeeper* passwords) {
    const std::string_view view(bytes);
    if (biff4::IsOldBiffFile(view))
        return biff4::LoadOldBiff(path, view);
    if (view.starts_with(kCompoundFileSignature)) {
        // An encrypted .xlsx workbook lives in a compound file too.
        cfb::CompoundFile file = xls::ParseCompoundFile(path, view);
        if (crypto::IsEncryptedPackage(file))
            return crypto::LoadEncryptedXlsx(path, view, std::move(file), passwords);
        return xls::LoadXls(path, std::move(bytes), std::move(file), passwords);
    }
    if (StartsWithBiffBof(view))
        return xls::LoadXls(path, std::move(bytes), passwords);
    if (view.starts_with(kZipSignature)) {
        if (ods::IsOpenDocumentSpreadsheet(view))
            return ods::LoadOds(path, view);
        if (xlsb::IsBinaryWorkbookPackage(view))
            return xlsb::LoadXlsb(path, view);
        return xlsx::LoadXlsx(path, view);
    }
    // An office suite's lock file, added by hand: say what it is rather than how it fails.
    if (const std::optional<util::OfficeLockFile> lock =
            util::IdentifyOfficeLockFile(BaseNameOf(path), view)) {
        throw SpreadsheetError(util::Tr("spreadsheet", "\"%1\" is not a workbook but %2")
                                   .Arg(path)
                                   .Arg(util::DescribeOfficeLockFile(*lock)));
    }
    if (view.empty())
        throw SpreadsheetError(
            util::Tr("spreadsheet", "\"%1\" is empty, not a workbook").Arg(path));
    // The start of a compound file cut short is no text.
    if (kCompoundFileSignature.starts_with(view))
        throw SpreadsheetError(util::Tr("spreadsheet", "\"%1\" is not a workbook").Arg(path));
    // What systems export as "xls" that is no binary workbook, told apart by content.
    if (html::IsSingleFileWebPage(view))
        return html::LoadSingleFileWebPage(path, view);
    switch (readonly::SniffTextFile(view)) {
        case readonly::TextFileKind::XmlSpreadsheet:
            return xmlss::LoadXmlSpreadsheet(path, view);
        case readonly::TextFileKind::FlatOpenDocument:
            return ods::LoadFlatOds(path, view);
        case readonly::TextFileKind::Markup:
            return html::LoadHtmlTables(path, view);
        case readonly::TextFileKind::Text:
            break;
    }
    return text::LoadDelimitedText(path, view);
}

namespace {

// A large .xlsx or .xls workbook read from its file as it is used; null for any other kind of
// file, which is then read whole.
std::unique_ptr<Workbook> LoadLargeWorkbook(const std::string& path,
                                            std::unique_ptr<util::RandomAccessFile> file) {
    char start[kCompoundFileSignature.size()];
    if (file->ReadAt(0, start, sizeof start) != sizeof start)
        return nullptr;
    const std::string_view signature(start, sizeof start);
    if (signature == kCompoundFileSignature)
        return xls::LoadXlsAsUsed(path, std::move(file));
    if (!signature.starts_with(kZipSignature))
        return nullptr;
    auto package = std::make_shared<zip::ZipPackage>(path, std::move(file));
    // OpenDocument names its media type in a part of its own.
    if (package->Has("mimetype"))
        return nullptr;
    return xlsx::LoadXlsx(path, std::move(package));
}

// A file opened read-only, and why; `heldElsewhere`: another program or instance has it open,
// so the first value written into it fails at once rather than at the save.
std::unique_ptr<util::OpenedFile> OpenedReadOnly(const std::string& file, std::string reason,
                                                 bool heldElsewhere) {
    auto opened = std::make_unique<util::OpenedFile>();
    opened->path = file;
    opened->existed = true;
    opened->heldElsewhere = heldElsewhere;
    opened->readOnlyReason = std::move(reason);
    return opened;
}

// Opens the file (`info` as it was looked at) for writing: no office suite holds it, and this
// run holds its advisory lock. Gives the file as it is once the lock is taken.
std::unique_ptr<util::OpenedFile> OpenForWritingOrThrow(const std::string& path,
                                                        const std::string& file,
                                                        const util::FileInfo& info, util::Env& env,
                                                        const OpenForWriting& writing) {
    const util::LocalSystem current =
        writing.system ? util::LocalSystem{} : util::LocalSystem::Current();
    const util::LocalSystem& system = writing.system ? *writing.system : current;
    // A suite that opened the file by a link may leave its lock file beside the link.
    std::optional<util::OfficeLockHolder> holder = util::FindOfficeLockHolder(env, file, system);
    if (!holder && file != path)
        holder = util::FindOfficeLockHolder(env, path, system);
    if (holder) {
        // Opened read-only, as the office suite itself would open a file another user holds: a
        // source still reads, and the first value written into it fails with who holds it.
        const std::string who =
            holder->user.empty() ? util::Tr("spreadsheet", "an unknown user").Str() : holder->user;
        return OpenedReadOnly(file,
                              holder->host.empty()
                                  ? util::Tr("spreadsheet",
                                             "\"%1\" is open in another program (%2, by %3); "
                                             "if it is not, remove its lock file \"%4\"")
                                        .Arg(path)
                                        .Arg(holder->program)
                                        .Arg(who)
                                        .Arg(holder->lockFile)
                                        .Str()
                                  : util::Tr("spreadsheet",
                                             "\"%1\" is open in another program (%2, by %3 on %4); "
                                             "if it is not, remove its lock file \"%5\"")
                                        .Arg(path)
                                        .Arg(holder->program)
                                        .Arg(who)
                                        .Arg(holder->host)
                                        .Arg(holder->lockFile)
                                        .Str(),
                              true);
    }
    if (util::LockedByThisProcess(info)) {
        // Another instance in this program has it open for writing (a merge's target among its
        // own sources): it is read as it is on disk, as the office application opens a file
        // in use read-only, and a value written into it fails. Waiting would never end.
        return OpenedReadOnly(file,
                              util::Tr("spreadsheet",
                                       "\"%1\" is open for writing in another instance of this "
                                       "program, so it is opened read-only")
                                  .Arg(path)
                                  .Str(),
                              true);
    }
    auto opened = std::make_unique<util::OpenedFile>();
    opened->path = file;
    opened->existed = true;
    opened->lock = util::LockFileWaiting(env, file, writing.lockWaitSeconds, [&] {
        if (writing.notice)
            writing.notice(util::Tr("spreadsheet",
                                    "another run of this program has \"%1\" open; waiting up "
                                    "to %2 seconds for it to finish")
                               .Arg(path)
                               .Arg(writing.lockWaitSeconds));
    });
    return opened;
}

}  // namespace

std::unique_ptr<Workbook> OpenWorkbookFile(const std::string& path, util::Env& env,
                                           const OpenForWriting& writing,
                                           crypto::PasswordKeeper* passwords) {
    if (path.empty())
        throw SpreadsheetError(util::Tr("spreadsheet", "no file name given"));
    util::FileInfo info;
    std::string bytes;
    std::unique_ptr<util::OpenedFile> opened;
    try {
        const std::string file = util::ResolveLinks(env, path);
        info = env.Stat(file);
        if (!info.exists)
            throw SpreadsheetError(util::Tr("spreadsheet", "\"%1\" does not exist").Arg(path));
        if (info.isDirectory)
            throw SpreadsheetError(
                util::Tr("spreadsheet", "\"%1\" is a folder, not a workbook").Arg(path));
        if (!info.isRegular)
            throw SpreadsheetError(
                util::Tr("spreadsheet", "\"%1\" is not a regular file").Arg(path));
        if (std::string refusal = env.WriteRefusal(file); !refusal.empty()) {
            opened = OpenedReadOnly(file, std::move(refusal), false);
        } else {
            opened = OpenForWritingOrThrow(path, file, info, env, writing);
            info = env.Stat(file);  // as the run that held the lock left it
        }
        opened->identity = util::IdentityOf(info);
        if (info.size > kLargestWorkbookFile)
            throw SpreadsheetError(
                util::Tr("spreadsheet",
                         "\"%1\" is %2 bytes, larger than any workbook this application opens "
                         "(%3 bytes)")
                    .Arg(path)
                    .Arg(info.size)
                    .Arg(kLargestWorkbookFile));
        if (info.size > kReadWhereUsedFileBytes) {
            if (auto book =
                    LoadLargeWorkbook(path, env.NewRandomAccessFile(file, kLargestWorkbookFile))) {
                book->setOpenedFile(std::move(opened));
                return book;
            }
        }
        bytes = env.ReadFile(file, kLargestWorkbookFile);
    } catch (const util::IoError& e) {
        throw SpreadsheetError(e.what());
    }
    std::unique_ptr<Workbook> book = LoadWorkbookFromBytes(path, std::move(bytes), passwords);
    book->setOpenedFile(std::move(opened));
    return book;
}

}  // namespace spreadsheet
