#include "spreadsheet/application/WorkbookFile.h"

#include <string_view>

#include "spreadsheet/html/HtmlFormat.h"
#include "spreadsheet/ods/OdsFormat.h"
#include "spreadsheet/readonly/FileSniffing.h"
#include "spreadsheet/text/TextFormat.h"
#include "spreadsheet/xls/XlsFormat.h"
#include "spreadsheet/xlsx/XlsxFormat.h"
#include "spreadsheet/xmlss/XmlSpreadsheetFormat.h"
#include "util/Env.h"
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

}  // namespace

std::unique_ptr<Workbook> LoadWorkbookFromBytes(const std::string& path, std::string bytes) {
    const std::string_view view(bytes);
    if (view.starts_with(kCompoundFileSignature) || StartsWithBiffBof(view))
        return xls::LoadXls(path, view);
    if (view.starts_with(kZipSignature)) {
        if (ods::IsOpenDocumentSpreadsheet(view))
            return ods::LoadOds(path, view);
        return xlsx::LoadXlsx(path, view);
    }
    if (view.empty())
        throw SpreadsheetError(
            util::Tr("spreadsheet", "\"%1\" is empty, not a workbook").Arg(path));
    // The start of a compound file cut short is no text.
    if (kCompoundFileSignature.starts_with(view))
        throw SpreadsheetError(util::Tr("spreadsheet", "\"%1\" is not a workbook").Arg(path));
    // What systems export as "xls" that is no binary workbook, told apart by content.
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

std::unique_ptr<Workbook> OpenWorkbookFile(const std::string& path, util::Env& env) {
    if (path.empty())
        throw SpreadsheetError(util::Tr("spreadsheet", "no file name given"));
    util::FileInfo info;
    std::string bytes;
    try {
        info = env.Stat(path);
        if (!info.exists)
            throw SpreadsheetError(util::Tr("spreadsheet", "\"%1\" does not exist").Arg(path));
        if (info.isDirectory)
            throw SpreadsheetError(
                util::Tr("spreadsheet", "\"%1\" is a folder, not a workbook").Arg(path));
        if (!info.isRegular)
            throw SpreadsheetError(
                util::Tr("spreadsheet", "\"%1\" is not a regular file").Arg(path));
        if (info.size > kLargestWorkbookFile)
            throw SpreadsheetError(
                util::Tr("spreadsheet",
                         "\"%1\" is %2 bytes, larger than any workbook this application opens "
                         "(%3 bytes)")
                    .Arg(path)
                    .Arg(info.size)
                    .Arg(kLargestWorkbookFile));
        bytes = env.ReadFile(path, kLargestWorkbookFile);
    } catch (const util::IoError& e) {
        throw SpreadsheetError(e.what());
    }
    return LoadWorkbookFromBytes(path, std::move(bytes));
}

}  // namespace spreadsheet
