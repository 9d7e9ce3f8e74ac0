/*
 * Builds a one-sheet test package whose workbook relationships point to a styles part and a shared
 * strings table, for the reading and saving tests to build on. StyledParts passes the sheet markup
 * and three fixed parts to OneSheetParts, MakePackage packs the result into package bytes, and
 * Load opens them with LoadXlsx's own default for the reading threshold. SheetDataOf takes the
 * sheetData element back out of a saved sheet, so tests can compare cells without the rest of the
 * part.
 */
#pragma once

// A one-sheet package with a styles part (General, a date, a currency and a centred style) and
// a shared strings table (plain, rich, phonetic and blank texts), which the reading and the
// saving tests build their cases on.

#include <map>
#include <memory>
#include <string>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxFormat.h"
#include "tests/xlsx/XlsxTestSupport.h"

namespace xlsxtest {

// Cell formats in index order: 0 General, 1 built-in format 14, 2 the custom format 164 declared
// in numFmts, 3 General centred. A cell's s attribute selects one of these by index.
inline const char* const kStyles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="&quot;¥&quot;#,##0.00"/></numFmts><fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="4"><xf numFmtId="0" fontId="0"/><xf numFmtId="14" fontId="0" applyNumberFormat="1"/><xf numFmtId="164" fontId="0" applyNumberFormat="1"/><xf numFmtId="0" fontId="0"><alignment horizontal="center"/></xf></cellXfs></styleSheet>)";

// Entries 0 to 3: plain, two runs that read "rich text ", a text with a phonetic run, and two
// spaces that xml:space keeps from being trimmed.
inline const char* const kSharedStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="5" uniqueCount="4"><si><t>plain</t></si><si><r><rPr><b/></rPr><t>rich </t></r><r><t xml:space="preserve">text </t></r></si><si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh></si><si><t xml:space="preserve">  </t></si></sst>)";

// `more` goes in verbatim after the rId1 sheet relationship, so it must be whole Relationship
// elements whose ids differ from rId1.
inline std::string WorkbookRels(const std::string& more) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)" +
           more + "</Relationships>";
}

inline const std::string kStylesRel =
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
inline const std::string kStringsRel =
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";

inline std::map<std::string, std::string> StyledParts(const std::string& sheetXml) {
    return OneSheetParts(sheetXml,
                         {{"xl/_rels/workbook.xml.rels", WorkbookRels(kStylesRel + kStringsRel)},
                          {"xl/styles.xml", kStyles},
                          {"xl/sharedStrings.xml", kSharedStrings}});
}

inline std::unique_ptr<spreadsheet::Workbook> Load(
    const std::map<std::string, std::string>& parts) {
    return spreadsheet::xlsx::LoadXlsx("book.xlsx", MakePackage(parts));
}

// The <sheetData> element of a worksheet part, as saved.
inline std::string SheetDataOf(const std::string& sheetXml) {
    // Tries the unprefixed tag first, then the x: prefixed one.
    std::size_t begin = sheetXml.find("<sheetData");
    if (begin == std::string::npos)
        begin = sheetXml.find("<x:sheetData");
    std::size_t end = sheetXml.find("</sheetData>");
    // 12 and 14 are the lengths of "</sheetData>" and "</x:sheetData>", so each substring ends
    // just after its closing tag.
    if (end != std::string::npos)
        return sheetXml.substr(begin, end + 12 - begin);
    end = sheetXml.find("</x:sheetData>");
    if (end != std::string::npos)
        return sheetXml.substr(begin, end + 14 - begin);
    // With no closing tag, the element is taken as self-closing and runs through the first "/>"
    // after its start.
    return sheetXml.substr(begin, sheetXml.find("/>", begin) + 2 - begin);
}

}  // namespace xlsxtest
