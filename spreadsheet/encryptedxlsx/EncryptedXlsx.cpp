#include "spreadsheet/encryptedxlsx/EncryptedXlsx.h"

#include <map>

#include "spreadsheet/crypto/PackageEncryption.h"
#include "spreadsheet/crypto/Passwords.h"
#include "spreadsheet/xlsb/XlsbFormat.h"
#include "spreadsheet/xlsx/XlsxCodec.h"
#include "spreadsheet/xlsx/XlsxFormat.h"
#include "util/Ascii.h"
#include "util/Tr.h"

namespace spreadsheet::crypto {
namespace {

constexpr char kEncryptionInfoStream[] = "EncryptionInfo";
constexpr char kEncryptedPackageStream[] = "EncryptedPackage";
constexpr std::string_view kZipSignature("PK\x03\x04", 4);

cfb::Entry* RootStream(cfb::CompoundFile& file, std::string_view name) {
    for (cfb::Entry& entry : file.root().children)
        if (entry.kind == cfb::Entry::Kind::Stream &&
            util::EqualsIgnoringAsciiCase(entry.name, name))
            return &entry;
    return nullptr;
}

}  // namespace

bool IsEncryptedPackage(const cfb::CompoundFile& file) {
    return file.HasStream(kEncryptionInfoStream) && file.HasStream(kEncryptedPackageStream);
}

std::unique_ptr<Workbook> LoadEncryptedXlsx(const std::string& path, std::string_view bytes,
                                            cfb::CompoundFile file, PasswordKeeper* passwords) {
    auto cipher = std::make_shared<PackageCipher>(
        PackageCipher::FromEncryptionInfo(path, file.ReadStream(kEncryptionInfoStream)));
    PasswordKeeper defaultOnly;
    (passwords ? *passwords : defaultOnly).Find(path, [&](const std::string& password) {
        return cipher->TryPassword(password);
    });
    cfb::Entry* encrypted = RootStream(file, kEncryptedPackageStream);
    if (!encrypted || !encrypted->damage.empty())
        throw SpreadsheetError(util::Tr("crypto", "%1: %2")
                                   .Arg(path)
                                   .Arg(encrypted ? encrypted->damage : std::string()));
    // The package stays in memory only; a save replaces the encrypted stream, so the compound
    // file need not keep it.
    const std::string package = cipher->Decrypt(path, encrypted->data);
    encrypted->data.clear();
    if (!std::string_view(package).starts_with(kZipSignature)) {
        throw SpreadsheetError(util::Tr("crypto",
                                        "%1: the encrypted workbook is not an Excel 2007+ "
                                        "workbook (.xlsx) once decrypted")
                                   .Arg(path));
    }
    // An encrypted .xlsb workbook opens as an unencrypted one does: read-only.
    if (xlsb::IsBinaryWorkbookPackage(package))
        return xlsb::LoadXlsb(path, package);
    std::unique_ptr<Workbook> workbook = xlsx::LoadXlsx(path, package);
    auto holder = std::make_shared<cfb::CompoundFile>(std::move(file));
    auto& codec = static_cast<xlsx::XlsxCodec&>(workbook->codec());
    codec.WrapFile(
        [holder, cipher](const std::string& packageBytes) {
            PackageCipher::Streams streams = cipher->Encrypt(packageBytes);
            std::map<std::string, std::string> replaced;
            replaced.emplace(kEncryptionInfoStream, std::move(streams.encryptionInfo));
            replaced.emplace(kEncryptedPackageStream, std::move(streams.encryptedPackage));
            return holder->Serialize(std::move(replaced));
        },
        std::string(bytes));
    return workbook;
}

}  // namespace spreadsheet::crypto
