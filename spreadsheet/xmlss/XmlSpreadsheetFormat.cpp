#include "spreadsheet/xmlss/XmlSpreadsheetFormat.h"

#include <QtGlobal>

#include "spreadsheet/readonly/WorkbookBuilder.h"
#include "spreadsheet/readonly/XmlFile.h"
#include "spreadsheet/xmlss/XmlSpreadsheetReader.h"

namespace spreadsheet::xmlss {
namespace {

constexpr readonly::FileKind kXmlSpreadsheet = {
    "XML Spreadsheet 2003", QT_TRANSLATE_NOOP("spreadsheet", "an XML Spreadsheet 2003 workbook")};

}  // namespace

std::unique_ptr<Workbook> LoadXmlSpreadsheet(const std::string& path, std::string_view bytes) {
    readonly::WorkbookBuilder builder(path, kXmlSpreadsheet);
    const readonly::XmlFile xml(builder, bytes);
    if (readonly::LocalNameOf(xml.root().name()) != "Workbook")
        builder.Fail("is no XML Spreadsheet: its root element is not a Workbook");
    ReadXmlSpreadsheet(xml.root(), builder);
    return builder.Finish();
}

}  // namespace spreadsheet::xmlss
