#pragma once

// Workbooks with formulas built part by part, calculated, and their cells read back as short
// texts ("n:3", "s:ab", "b:1", "e:#N/A") that a table of cases compares.

#include <cstdio>
#include <memory>
#include <string>

#include "spreadsheet/calc/Calculation.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XmlPart.h"
#include "tests/xlsx/XlsxTestSupport.h"

namespace calctest {

inline const char* kTwoSheetContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)";

inline const char* kTwoSheetRels =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)";

// A workbook of two sheets, "Data" and "明细"; `workbookInner` goes into <workbook> after the
// sheets (definedNames, calcPr), `pr` into <workbookPr>.
inline std::string TwoSheetPackage(const std::string& data, const std::string& detail,
                                   const std::string& workbookInner = "",
                                   const std::string& pr = "") {
    const std::string workbook =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr )" +
        pr +
        R"(/><sheets><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="明细" sheetId="2" r:id="rId2"/></sheets>)" +
        workbookInner + "</workbook>";
    const std::map<std::string, std::string> parts = {
        {"[Content_Types].xml", kTwoSheetContentTypes},
        {"_rels/.rels", xlsxtest::kRootRels},
        {"xl/workbook.xml", workbook},
        {"xl/_rels/workbook.xml.rels", kTwoSheetRels},
        {"xl/worksheets/sheet1.xml", xlsxtest::SheetXml("<sheetData>" + data + "</sheetData>")},
        {"xl/worksheets/sheet2.xml", xlsxtest::SheetXml("<sheetData>" + detail + "</sheetData>")},
    };
    return xlsxtest::MakePackage(parts);
}
inline std::unique_ptr<spreadsheet::Workbook> LoadTwoSheets(const std::string& data,
                                                            const std::string& detail,
                                                            const std::string& workbookInner = "",
                                                            const std::string& pr = "") {
    return spreadsheet::xlsx::LoadXlsx("book.xlsx",
                                       TwoSheetPackage(data, detail, workbookInner, pr));
}

// The value of a cell as a short text; "fail:" and the reason when its formula could not be
// calculated.
inline std::string Shown(const spreadsheet::Workbook& wb, int sheet, int row, int column) {
    using namespace spreadsheet;
    if (const std::string* failure = calc::FailureAt(wb, sheet, CellRef{row, column}))
        return "fail:" + *failure;
    const Cell* c = wb.worksheet(sheet).Find(row, column);
    if (!c)
        return "none";
    char buffer[64];
    switch (c->type) {
        case CellType::Empty:
            return "empty";
        case CellType::Number:
            std::snprintf(buffer, sizeof buffer, "n:%.15g", c->number);
            return buffer;
        case CellType::Text:
            return "s:" + xlsxtest::U8(wb.strings().at(c->payload));
        case CellType::Boolean:
            return c->payload ? "b:1" : "b:0";
        case CellType::Error:
            return "e:" + std::string(CellErrorText(static_cast<CellError>(c->payload)));
    }
    return "?";
}

inline std::string Escaped(const std::string& text) {
    std::string out;
    spreadsheet::xlsx::AppendEscaped(out, text, false);
    return out;
}

}  // namespace calctest
