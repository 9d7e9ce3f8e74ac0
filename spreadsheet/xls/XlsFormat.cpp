#include "spreadsheet/xls/XlsFormat.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/crypto/BiffEncryption.h"
#include "spreadsheet/crypto/Passwords.h"
#include "spreadsheet/xls/BiffRecords.h"
#include "spreadsheet/xls/XlsCodec.h"
#include "spreadsheet/xls/XlsFormulas.h"
#include "spreadsheet/xls/XlsReader.h"
#include "spreadsheet/xls/XlsSheetRows.h"
#include "util/Ascii.h"
#include "util/Env.h"
#include "util/Tr.h"

namespace spreadsheet::xls {
namespace {

const char* const kBiff8StreamName = "Workbook";
const char* const kBiff5StreamName = "Book";
const char* const kEncryptedPackageName = "EncryptedPackage";

// Some programs write the workbook stream as the whole file, with no container around it.
bool LooksLikeBareWorkbookStream(std::string_view bytes) {
    if (bytes.size() < kRecordHeaderSize)
        return false;
    const std::uint16_t id = GetU16(bytes, 0);
    const std::uint16_t length = GetU16(bytes, 2);
    const bool bof =
        id == rec::kBof || id == rec::kBofBiff2 || id == rec::kBofBiff3 || id == rec::kBofBiff4;
    return bof && length >= 4 && length <= 20;
}

constexpr std::size_t kBofVersionOffset = 4;  // in the BOF record, after its header
constexpr std::uint16_t kBiff5Version = 0x0500;

// Decrypts an encrypted workbook stream in place with the first password that opens it, and
// gives the cipher that encrypts it again; nullptr for a stream that is not encrypted.
std::shared_ptr<const crypto::BiffCipher> Decrypt(const std::string& path, std::string& stream,
                                                  crypto::PasswordKeeper* passwords) {
    const std::optional<crypto::FilePassRecord> filePass = crypto::FindFilePass(stream);
    if (!filePass)
        return nullptr;
    const bool biff5 = stream.size() >= kRecordHeaderSize + kBofVersionOffset + 2 &&
                       GetU16(stream, kRecordHeaderSize) == kBiff5Version;
    auto cipher = std::make_shared<crypto::BiffCipher>(
        crypto::BiffCipher::FromFilePass(path, filePass->data, biff5));
    crypto::PasswordKeeper defaultOnly;
    (passwords ? *passwords : defaultOnly).Find(path, [&](const std::string& password) {
        return cipher->TryPassword(password);
    });
    cipher->Decrypt(stream);
    return cipher;
}

std::unique_ptr<Workbook> LoadStream(const std::string& path, std::string bytes, std::string stream,
                                     XlsContainer container, crypto::PasswordKeeper* passwords) {
    std::shared_ptr<const crypto::BiffCipher> cipher = Decrypt(path, stream, passwords);
    if (cipher)
        container.EncryptWith(cipher);
    auto parsed = ParseWorkbookStream(path, std::move(stream), cipher != nullptr);
    auto workbook = std::move(parsed.workbook);
    if (parsed.document.hasFormulas)
        ReadXlsFormulas(parsed.document, *workbook);
    workbook->setCodec(std::make_unique<XlsCodec>(std::move(parsed.document), std::move(bytes),
                                                  std::move(container), *workbook));
    return workbook;
}

}  // namespace

cfb::CompoundFile ParseCompoundFile(const std::string& path, std::string_view bytes) {
    try {
        return cfb::CompoundFile::Parse(bytes);
    } catch (const SpreadsheetError&) {
        throw;
    } catch (const std::exception& e) {
        throw SpreadsheetError(
            util::Tr("xls", "%1: damaged compound file: %2").Arg(path).Arg(e.what()));
    }
}

std::unique_ptr<Workbook> LoadXls(const std::string& path, std::string bytes,
                                  crypto::PasswordKeeper* passwords) {
    if (cfb::LooksLikeCompoundFile(bytes)) {
        cfb::CompoundFile file = ParseCompoundFile(path, bytes);
        return LoadXls(path, std::move(bytes), std::move(file), passwords);
    }
    if (!LooksLikeBareWorkbookStream(bytes))
        throw SpreadsheetError(util::Tr("xls", "%1: not an Excel workbook").Arg(path));
    std::string stream = bytes;
    return LoadStream(path, std::move(bytes), std::move(stream), XlsContainer::BareStream(),
                      passwords);
}

namespace {

// The workbook stream of an .xls compound file, and the container that puts a saved stream in
// its place.
std::pair<std::string, XlsContainer> TakeWorkbookStream(const std::string& path,
                                                        cfb::CompoundFile file) {
    std::string stream;
    XlsContainer container;
    {
        auto holder = std::make_shared<cfb::CompoundFile>(std::move(file));
        auto& children = holder->root().children;
        // Readers take "Workbook" before "Book" (an Excel 97 & 5.0/95 file holds both). A save
        // writes the stream it came from under its own name and drops the other one, which
        // would show another reader the workbook as it was.
        const auto isStream = [](const cfb::Entry& e, std::string_view name) {
            return e.kind == cfb::Entry::Kind::Stream &&
                   util::EqualsIgnoringAsciiCase(e.name, name);
        };
        auto source = std::find_if(children.begin(), children.end(), [&](const cfb::Entry& e) {
            return isStream(e, kBiff8StreamName);
        });
        if (source == children.end())
            source = std::find_if(children.begin(), children.end(), [&](const cfb::Entry& e) {
                return isStream(e, kBiff5StreamName);
            });
        // A password-protected .xlsx, .xlsm or .xlsb is a compound file holding the encrypted
        // package: its reason is the password, not a missing workbook.
        if (source == children.end() &&
            std::any_of(children.begin(), children.end(),
                        [&](const cfb::Entry& e) { return isStream(e, kEncryptedPackageName); })) {
            throw SpreadsheetError(
                util::Tr("xls", "%1: the workbook is encrypted (password protected)").Arg(path));
        }
        if (source == children.end()) {
            throw SpreadsheetError(
                util::Tr("xls",
                         "%1: the file holds no workbook (no \"Workbook\" or \"Book\" stream)")
                    .Arg(path));
        }
        if (!source->damage.empty())
            throw SpreadsheetError(util::Tr("xls", "%1: %2").Arg(path).Arg(source->damage));
        // Saving replaces it: the container need not keep a second copy.
        stream = std::exchange(source->data, std::string());
        const std::string sourceName = source->name;
        if (!isStream(*source, kBiff5StreamName)) {
            children.erase(
                std::remove_if(children.begin(), children.end(),
                               [&](const cfb::Entry& e) { return isStream(e, kBiff5StreamName); }),
                children.end());
        }
        container = XlsContainer::CompoundFile(std::move(holder), sourceName);
    }
    return {std::move(stream), std::move(container)};
}

}  // namespace

std::unique_ptr<Workbook> LoadXls(const std::string& path, std::string bytes,
                                  cfb::CompoundFile file, crypto::PasswordKeeper* passwords) {
    auto [stream, container] = TakeWorkbookStream(path, std::move(file));
    return LoadStream(path, std::move(bytes), std::move(stream), std::move(container), passwords);
}

std::unique_ptr<Workbook> LoadXlsAsUsed(const std::string& path,
                                        std::shared_ptr<util::RandomAccessFile> file,
                                        std::size_t pieceBytes) {
    ParsedWorkbookStream parsed;
    std::size_t streamSize = 0;
    try {
        std::shared_ptr<const cfb::StreamInFile> stream =
            cfb::OpenRootStreamInFile(file, kBiff8StreamName);
        if (!stream)
            return nullptr;
        streamSize = static_cast<std::size_t>(stream->size());
        std::string globals = ReadGlobalsBytes(*stream);
        // An encrypted or BIFF5 workbook, and any damage, is read whole as before.
        const bool biff8 = globals.size() >= kRecordHeaderSize + kBofVersionOffset + 2 &&
                           GetU16(globals, kRecordHeaderSize) == 0x0600;
        if (!biff8 || crypto::FindFilePass(globals))
            return nullptr;
        parsed = ParseWorkbookStreamAsUsed(path, std::move(globals), std::move(stream), pieceBytes);
    } catch (const SpreadsheetError&) {
        return nullptr;
    }
    if (!parsed.workbook)
        return nullptr;
    auto workbook = std::move(parsed.workbook);
    auto codec = std::make_unique<XlsCodec>(std::move(parsed.document), std::string(),
                                            XlsContainer::BareStream(), *workbook);
    codec->ReadWholeWhenSaved(
        [path, file] {
            std::string bytes(static_cast<std::size_t>(file->Size()), '\0');
            try {
                if (file->ReadAt(0, bytes.data(), bytes.size()) != bytes.size())
                    throw SpreadsheetError(
                        util::Tr("xls", "%1: the file was cut short since it was opened")
                            .Arg(path));
            } catch (const util::IoError& e) {
                throw SpreadsheetError(e.what());
            }
            auto [stream, container] = TakeWorkbookStream(path, ParseCompoundFile(path, bytes));
            return XlsCodec::WholeFile{std::move(stream), std::move(bytes), std::move(container)};
        },
        streamSize);
    workbook->setCodec(std::move(codec));
    return workbook;
}

}  // namespace spreadsheet::xls
