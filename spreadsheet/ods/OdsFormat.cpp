#include "spreadsheet/ods/OdsFormat.h"

#include <cstdint>

#include <QtGlobal>

#include "spreadsheet/ods/OdsReader.h"
#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "spreadsheet/readonly/XmlFile.h"
#include "spreadsheet/zip/ZipPackage.h"
#include "util/Coding.h"

namespace spreadsheet::ods {
namespace {

constexpr readonly::FileKind kOpenDocument = {
    "OpenDocument spreadsheet (.ods)",
    QT_TRANSLATE_NOOP("spreadsheet", "an OpenDocument workbook")};
constexpr readonly::FileKind kFlatOpenDocument = {
    "flat OpenDocument spreadsheet (.fods)",
    QT_TRANSLATE_NOOP("spreadsheet", "an OpenDocument workbook")};

// The media type of a spreadsheet, which a template's extends ("...spreadsheet-template").
constexpr std::string_view kSpreadsheetMediaType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr std::string_view kMimetypeEntry = "mimetype";

// A zip local file header: its fields as the zip format places them.
constexpr std::string_view kLocalHeaderSignature("PK\x03\x04", 4);
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMethodOffset = 8;
constexpr std::size_t kCompressedSizeOffset = 18;
constexpr std::size_t kNameLengthOffset = 26;
constexpr std::size_t kExtraLengthOffset = 28;
constexpr std::uint16_t kStored = 0;

void ReadContent(pugi::xml_node root, std::string_view expectedRoot,
                 readonly::WorkbookBuilder& builder) {
    if (readonly::LocalNameOf(root.name()) != expectedRoot)
        builder.Fail("is no OpenDocument spreadsheet: its content's root is not office:" +
                     std::string(expectedRoot));
    ReadOpenDocumentContent(root, builder);
}

std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

}  // namespace

bool IsOpenDocumentSpreadsheet(std::string_view zipBytes) {
    // The format puts the media type first, stored, so that it can be read at a fixed place.
    if (zipBytes.size() >= kLocalHeaderSize && zipBytes.starts_with(kLocalHeaderSignature) &&
        util::GetU16(zipBytes, kMethodOffset) == kStored) {
        const std::size_t nameLength = util::GetU16(zipBytes, kNameLengthOffset);
        const std::size_t extraLength = util::GetU16(zipBytes, kExtraLengthOffset);
        const std::size_t dataSize = util::GetU32(zipBytes, kCompressedSizeOffset);
        const std::string_view rest = zipBytes.substr(kLocalHeaderSize);
        if (rest.substr(0, nameLength) == kMimetypeEntry && extraLength + nameLength <= rest.size())
            return rest.substr(nameLength + extraLength, dataSize)
                .starts_with(kSpreadsheetMediaType);
    }
    // A package some other zip tool wrote again: the media type in an entry anywhere in it.
    if (zipBytes.find(kMimetypeEntry) == std::string_view::npos)
        return false;
    try {
        const zip::ZipPackage package("package", std::string(zipBytes));
        return package.Has(kMimetypeEntry) &&
               std::string_view(package.Read(kMimetypeEntry)).starts_with(kSpreadsheetMediaType);
    } catch (const SpreadsheetError&) {
        return false;  // the .xlsx reader says what is wrong with the package
    }
}

std::unique_ptr<Workbook> LoadOds(const std::string& path, std::string_view bytes) {
    readonly::WorkbookBuilder builder(path, kOpenDocument);
    const zip::ZipPackage package(Quoted(path), std::string(bytes));
    // A password-protected document keeps its content encrypted inside the package.
    if (package.Has("META-INF/manifest.xml") &&
        package.Read("META-INF/manifest.xml").find("encryption-data") != std::string::npos)
        builder.Fail("is password-protected; save it without a password to merge it");
    const readonly::XmlFile content(builder, package.Read("content.xml"));
    ReadContent(content.root(), "document-content", builder);
    return builder.Finish();
}

std::unique_ptr<Workbook> LoadFlatOds(const std::string& path, std::string_view bytes) {
    readonly::WorkbookBuilder builder(path, kFlatOpenDocument);
    const readonly::XmlFile document(builder, bytes);
    ReadContent(document.root(), "document", builder);
    return builder.Finish();
}

}  // namespace spreadsheet::ods
