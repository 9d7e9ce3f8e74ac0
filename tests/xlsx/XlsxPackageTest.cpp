// Reading small packages built part by part, so each case shows one rule.

#include <gtest/gtest.h>

#include <cmath>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/CalcChainPart.h"
#include "spreadsheet/xlsx/FormulaShift.h"
#include "spreadsheet/xlsx/XlsxCodec.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/xlsx/StyledPackage.h"
#include "tests/xlsx/XlsxTestSupport.h"
#include "util/Env.h"

namespace {

using namespace spreadsheet;
using namespace xlsxtest;
namespace fs = std::filesystem;

// Reads one sheet with every kind of value the reader knows. It holds shared strings (t="s",
// indexes into the table that StyledParts supplies), numbers with and without a style, a
// style-only cell, a boolean, errors, an inline string, formulas with and without a cached value,
// an ISO date (t="d"), and a fifth row whose row and cells carry no r.
TEST(XlsxRead, EveryKindOfCellValue) {
    const auto wb = Load(StyledParts(SheetXml(R"(<sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c></row>
<row r="2"><c r="A2"><v>-1.5E-3</v></c><c r="B2" s="1"><v>45296</v></c><c r="C2" s="2"><v>12.5</v></c><c r="D2" s="3"/></row>
<row r="3"><c r="A3" t="b"><v>1</v></c><c r="B3" t="e"><v>#DIV/0!</v></c><c r="C3" t="e"><v>#N/A</v></c><c r="D3" t="inlineStr"><is><t>in&amp;line_x000D_</t></is></c></row>
<row r="4"><c r="A4" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="B4"><f>1+1</f><v>2</v></c><c r="C4"><f>NOW()</f></c><c r="D4" t="d"><v>2024-01-05T12:00:00</v></c></row>
<row><c><v>7</v></c><c><v>8</v></c></row>
</sheetData>)")));
    ASSERT_EQ(wb->worksheetCount(), 1);
    const Worksheet& s = wb->worksheet(0);
    EXPECT_EQ(TextAt(*wb, 0, 1, 1), "plain");
    EXPECT_EQ(TextAt(*wb, 0, 1, 2), "rich text ");
    EXPECT_EQ(TextAt(*wb, 0, 1, 3), "東京");  // the reading aid is no part of the text
    // Shared string 3 is all spaces, and it comes back unchanged rather than trimmed.
    EXPECT_EQ(TextAt(*wb, 0, 1, 4), "  ");
    // Exact equality holds because "-1.5E-3" and the literal -0.0015 round to the same nearest
    // double.
    EXPECT_EQ(s.Find(2, 1)->number, -0.0015);
    // The number kind follows the cell's style index: s="1" is a date style and s="2" a currency
    // style in the StyledParts table, and A2 has no s, so it takes style 0, which is Plain.
    EXPECT_EQ(wb->codec().NumberKindOf(s.Find(2, 2)->style), NumberKind::Date);
    EXPECT_EQ(wb->codec().NumberKindOf(s.Find(2, 3)->style), NumberKind::Currency);
    EXPECT_EQ(wb->codec().NumberKindOf(s.Find(2, 1)->style), NumberKind::Plain);
    ASSERT_NE(s.Find(2, 4), nullptr);  // formatting alone: a cell with no value
    EXPECT_EQ(s.Find(2, 4)->type, CellType::Empty);
    EXPECT_EQ(s.Find(3, 1)->type, CellType::Boolean);
    EXPECT_EQ(s.Find(3, 1)->payload, 1u);
    EXPECT_EQ(s.Find(3, 2)->payload, static_cast<std::uint32_t>(CellError::Div0));
    EXPECT_EQ(s.Find(3, 3)->payload, static_cast<std::uint32_t>(CellError::NA));
    // Both escapes are undone: &amp; becomes &, and the _x000D_ escape becomes a carriage return.
    EXPECT_EQ(TextAt(*wb, 0, 3, 4), "in&line\r");
    EXPECT_EQ(TextAt(*wb, 0, 4, 1), "ab");
    // A t="str" formula keeps its cached text as the value and also carries the formula flag.
    EXPECT_TRUE(s.Find(4, 1)->formula);
    EXPECT_EQ(s.Find(4, 2)->number, 2);
    EXPECT_TRUE(s.Find(4, 3)->formula);
    // C4 has a formula but no <v>, so it has the formula flag and the type Empty, not a number.
    EXPECT_EQ(s.Find(4, 3)->type, CellType::Empty);
    // A t="d" ISO value becomes a serial day number: 2024-01-05 is 45296, the same serial B2
    // holds, and 12:00 adds half a day, giving 45296.5.
    EXPECT_DOUBLE_EQ(s.Find(4, 4)->number, 45296.5);
    EXPECT_EQ(s.Find(5, 1)->number, 7);  // rows and cells without r follow the one before
    EXPECT_EQ(s.Find(5, 2)->number, 8);
    // The codec's limits are the format's grid: 1048576 rows by 16384 columns, which is column
    // XFD.
    EXPECT_EQ(wb->codec().limits().rows, 1048576);
    EXPECT_EQ(wb->codec().limits().columns, 16384);
}

// The workbook lists a chartsheet, then "Second" (hidden), then "First". The chartsheet is
// dropped, and the other two keep the workbook's order rather than their sheetId order.
TEST(XlsxRead, SheetsInWorkbookOrderWithoutChartSheets) {
    auto parts = OneSheetParts(SheetXml("<sheetData/>"));
    parts["xl/workbook.xml"] =
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="1"/><sheets><sheet name="图表" sheetId="3" r:id="rId3"/><sheet name="Second" sheetId="2" r:id="rId2" state="hidden"/><sheet name="First" sheetId="1" r:id="rId1"/></sheets></workbook>)";
    // rId2's Target begins with a slash, so it is taken from the package root rather than relative
    // to xl/, and it must still reach the sheet2 part written below.
    parts["xl/_rels/workbook.xml.rels"] = WorkbookRels(
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>)");
    parts["xl/worksheets/sheet2.xml"] =
        SheetXml(R"(<sheetData><row r="3"><c r="B3"><v>1</v></c></row></sheetData>)");
    const auto wb = Load(parts);
    ASSERT_EQ(wb->worksheetCount(), 2);
    EXPECT_EQ(U8(wb->worksheet(0).name()), "Second");
    EXPECT_EQ(wb->worksheet(0).visibility(), SheetVisibility::Hidden);
    // The hidden sheet is still read in full; visibility is only a flag.
    EXPECT_EQ(wb->worksheet(0).Find(3, 2)->number, 1);
    EXPECT_EQ(U8(wb->worksheet(1).name()), "First");
    // date1904="1" on workbookPr is read into the workbook's date system.
    EXPECT_TRUE(wb->date1904());
}

TEST(XlsxRead, PrefixedMarkupReadsTheSame) {
    // Every element carries an x: prefix bound to the main namespace, so elements are matched by
    // namespace, not by their literal prefix.
    auto parts = OneSheetParts(
        R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r="2"><x:c r="C2" t="inlineStr"><x:is><x:t>前缀</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>)");
    const auto wb = Load(parts);
    EXPECT_EQ(TextAt(*wb, 0, 2, 3), "前缀");
}

// Damage that other readers take in their stride is taken too: a sheet whose part is not
// there keeps its place (and fails when used), and a style beyond the style table is the
// default one.
TEST(XlsxRead, ToleratesMissingSheetPartsAndStylesBeyondTheTable) {
    // Style 9 is past the end of the StyledParts table and "x" is not a number, while style 2
    // exists. The row style 77 and the column style 40 are both past the end of the table.
    auto parts = StyledParts(SheetXml(
        R"(<cols><col min="3" max="3" style="40" customWidth="1"/></cols><sheetData>)"
        R"(<row r="1"><c r="A1" s="9"><v>1.5</v></c><c r="B1" s="2"><v>3</v></c></row>)"
        R"(<row r="2" s="77" customFormat="1"><c r="A2" s="x"><v>2</v></c></row></sheetData>)"));
    // "NoPart" points at a relationship whose target part is absent, "NoRel" points at rId9, which
    // no relationship defines, and the readable "Data" sheet sits between them.
    parts["xl/workbook.xml"] =
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="NoPart" sheetId="2" r:id="rId7"/><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="NoRel" sheetId="3" r:id="rId9"/></sheets></workbook>)";
    parts["xl/_rels/workbook.xml.rels"] = WorkbookRels(
        kStylesRel + kStringsRel +
        R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet7.xml"/>)");
    const auto wb = Load(parts);
    // A sheet that cannot be read still counts and keeps its position, so the sheet indexes match
    // the workbook's list.
    ASSERT_EQ(wb->worksheetCount(), 3);
    EXPECT_EQ(U8(wb->worksheet(0).name()), "NoPart");
    EXPECT_EQ(wb->worksheet(0).unavailableReason(),
              "the workbook names its part xl/worksheets/sheet7.xml, which the file lacks");
    EXPECT_EQ(wb->worksheet(2).unavailableReason(),
              "the workbook names no part for it (relationship rId9)");
    const Worksheet& data = wb->worksheet(1);
    EXPECT_TRUE(data.unavailableReason().empty());
    // An index past the end of the table reads as the default style 0, while the cell's value is
    // still read.
    EXPECT_EQ(data.Find(1, 1)->style, 0u);
    EXPECT_EQ(data.Find(1, 1)->number, 1.5);
    EXPECT_EQ(data.Find(1, 2)->style, 2u);
    // A style attribute that is not a number also falls back to 0.
    EXPECT_EQ(data.Find(2, 1)->style, 0u);
    // Row 2's customFormat style 77 and column C's style 40 lie outside the table, so a new cell
    // in either place gets style 0 instead of the foreign index.
    EXPECT_EQ(wb->codec().StyleForNewCell(data, 2, 5), 0u);
    EXPECT_EQ(wb->codec().StyleForNewCell(data, 5, 3), 0u);
    EXPECT_EQ(wb->codec().NumberKindOf(data.Find(1, 1)->style), NumberKind::Plain);
}

// A save keeps what the run did not touch as the file had it: the entry of a sheet without
// a part, and the style index of an untouched cell, even one beyond the style table.
TEST(XlsxSave, KeepsASheetWithoutAPartAndForeignStyleIndexes) {
    TempDir dir;
    const auto path = (dir.path() / "book.xlsx").string();
    auto parts = StyledParts(SheetXml(
        R"(<sheetData><row r="1"><c r="A1" s="9"><v>1</v></c><c r="B1" s="12"><v>2</v></c></row></sheetData>)"));
    parts["xl/workbook.xml"] =
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Lost" sheetId="2" r:id="rId7"/></sheets></workbook>)";
    parts["xl/_rels/workbook.xml.rels"] = WorkbookRels(
        kStylesRel + kStringsRel +
        R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/lost.xml"/>)");
    // LoadXlsx takes the path that Save writes back to, together with the file's bytes.
    const std::string original = MakePackage(parts);
    WriteFileBytes(path, original);
    auto wb = xlsx::LoadXlsx(path, original);
    // A2 is new text; B1 ("5") overwrites a number cell whose style 12 lies past the end of the
    // table.
    WriteText(*wb, 0, 2, 1, u"new");
    WriteText(*wb, 0, 1, 2, u"5");
    wb->Save(util::Env::Default());
    const auto savedParts = PartsOf(ReadFileBytes(path));
    // The workbook part and its relationships are saved byte for byte, so the entry of the
    // part-less "Lost" sheet survives.
    EXPECT_EQ(savedParts.at("xl/workbook.xml"), parts.at("xl/workbook.xml"));
    EXPECT_EQ(savedParts.at("xl/_rels/workbook.xml.rels"), parts.at("xl/_rels/workbook.xml.rels"));
    // No part is created for the sheet that had none.
    EXPECT_EQ(savedParts.count("xl/worksheets/lost.xml"), 0u);
    const std::string sheet = SheetDataOf(savedParts.at("xl/worksheets/sheet1.xml"));
    // The untouched A1 keeps its foreign s="9", but the overwritten B1 drops its s="12" and is
    // written as the plain number 5.
    EXPECT_NE(sheet.find(R"(<c r="A1" s="9"><v>1</v></c>)"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find(R"(<c r="B1"><v>5</v></c>)"), std::string::npos) << sheet;
    const auto again = xlsx::LoadXlsx(path, ReadFileBytes(path));
    ASSERT_EQ(again->worksheetCount(), 2);
    EXPECT_EQ(TextAt(*again, 0, 2, 1), "new");
    // After a reload the second sheet is still unavailable, because its part is still missing.
    EXPECT_FALSE(again->worksheet(1).unavailableReason().empty());
}

// <sheetProtection sheet="1"> protects a sheet; a cell style is locked unless its
// <protection> says locked="0", and a style the session adds is as locked as its base.
TEST(XlsxRead, SheetProtectionAndLockedStyles) {
    // The four styles are: xf 0 has no protection element; xf 1 has locked="0"; xf 2 has
    // locked="1"; and xf 3 has locked="false" with no applyProtection, which still counts as
    // unlocked.
    const char* styles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="0" applyProtection="1"><protection locked="0"/></xf><xf numFmtId="0" applyProtection="1"><protection locked="1" hidden="1"/></xf><xf numFmtId="0"><protection locked="false"/></xf></cellXfs></styleSheet>)";
    struct Case {
        const char* protection;
        bool protectedSheet;
    };
    // Only a sheet attribute of "1" or "true" protects the sheet. sheet="0", a missing sheet
    // attribute and a missing element all leave it open, and other attributes such as objects or
    // password do not matter.
    const Case cases[] = {
        {R"(<sheetProtection sheet="1" objects="1" scenarios="1"/>)", true},
        {R"(<sheetProtection sheet="true" password="CC1A"/>)", true},
        {R"(<sheetProtection sheet="0" objects="1"/>)", false},
        {R"(<sheetProtection objects="1"/>)", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protection);
        auto parts = StyledParts(SheetXml(std::string("<sheetData/>") + c.protection));
        parts["xl/styles.xml"] = styles;
        const auto wb = Load(parts);
        EXPECT_EQ(wb->worksheet(0).protectedContents(), c.protectedSheet);
    }
    auto parts = StyledParts(SheetXml("<sheetData/>"));
    parts["xl/styles.xml"] = styles;
    const auto wb = Load(parts);
    const WorkbookCodec& codec = wb->codec();
    EXPECT_TRUE(codec.IsLockedStyle(0));
    EXPECT_FALSE(codec.IsLockedStyle(1));
    EXPECT_TRUE(codec.IsLockedStyle(2));
    EXPECT_FALSE(codec.IsLockedStyle(3));
    // An index past the end of the table is treated like the default style, so it is locked.
    EXPECT_TRUE(codec.IsLockedStyle(99));
    // The style table has four entries, so a date style added from base 1 gets index 4 or higher.
    // It inherits base 1's locked="0"; the one made from base 0 stays locked.
    const std::uint32_t dated = wb->codec().DateStyleFor(1, DateTimeKind::Date);
    EXPECT_GE(dated, 4u);
    EXPECT_FALSE(codec.IsLockedStyle(dated));
    EXPECT_TRUE(codec.IsLockedStyle(wb->codec().DateStyleFor(0, DateTimeKind::Date)));
}

// Each damaged or hostile package is refused at open with the reason.
TEST(XlsxRead, RefusesBrokenAndHostilePackages) {
    struct Case {
        const char* name;
        std::function<void(std::map<std::string, std::string>&)> damage;
        const char* reason;
    };
    // Each lambda damages the StyledParts package in one way, and the expected text only needs to
    // appear somewhere in the error message.
    const Case cases[] = {
        {"no content types", [](auto& p) { p.erase("[Content_Types].xml"); },
         "[Content_Types].xml"},
        {"no workbook", [](auto& p) { p.erase("xl/workbook.xml"); },
         "no workbook part (xl/workbook.xml)"},
        {"no shared strings", [](auto& p) { p.erase("xl/sharedStrings.xml"); },
         "no shared strings part"},
        {"shared string index out of range",
         [](auto& p) {
             // The shared string table has entries 0 to 3, so index 4 is one past the end, as the
             // message reports.
             p["xl/worksheets/sheet1.xml"] = SheetXml(
                 R"(<sheetData><row r="1"><c r="A1" t="s"><v>4</v></c></row></sheetData>)");
         },
         "cell A1 refers to shared string 4, but the workbook has 4"},
        {"row beyond the sheet",
         [](auto& p) {
             // 1048577 is one row past the last row.
             p["xl/worksheets/sheet1.xml"] =
                 SheetXml(R"(<sheetData><row r="1048577"/></sheetData>)");
         },
         "a row number outside 1..1048576"},
        {"cell beyond the sheet",
         [](auto& p) {
             // XFE is one column past XFD, the last column.
             p["xl/worksheets/sheet1.xml"] =
                 SheetXml(R"(<sheetData><row r="1"><c r="XFE1"><v>1</v></c></row></sheetData>)");
         },
         "a cell outside the sheet's limits: XFE1"},
        {"entity declarations",
         [](auto& p) {
             // Any DOCTYPE is refused at parse time, even one that only declares internal
             // entities, so &b; is never expanded.
             p["xl/sharedStrings.xml"] =
                 R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>&b;</t></si></sst>)";
         },
         "declares a document type; entity declarations are not accepted"},
        {"external entity",
         [](auto& p) {
             // A DOCTYPE that names an outside system identifier is refused by the same check,
             // before the workbook is read.
             p["xl/workbook.xml"] =
                 R"(<?xml version="1.0"?><!DOCTYPE workbook SYSTEM "file:///etc/passwd"><workbook/>)";
         },
         "declares a document type"},
        {"damaged markup",
         [](auto& p) { p["xl/worksheets/sheet1.xml"] = SheetXml("<sheetData><row></sheetData>"); },
         "(xl/worksheets/sheet1.xml): damaged XML"},
        {"no number in a number cell",
         [](auto& p) {
             // Trailing characters after the digits make the whole value invalid; the reader does
             // not fall back to the leading 12.
             p["xl/worksheets/sheet1.xml"] =
                 SheetXml(R"(<sheetData><row r="1"><c r="A1"><v>12abc</v></c></row></sheetData>)");
         },
         "cell A1 holds no number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = StyledParts(SheetXml("<sheetData/>"));
        c.damage(parts);
        try {
            // If Load returns, the case failed. Every error must name the reason and also the
            // file, book.xlsx.
            Load(parts);
            ADD_FAILURE() << "opened";
        } catch (const SpreadsheetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("book.xlsx"), std::string::npos) << e.what();
        }
    }
}

// The 4-byte fields of a zip entry, at their offsets in the local header and the directory.
struct EntryField {
    std::size_t local;
    std::size_t central;
};
constexpr EntryField kCrc{14, 16};
constexpr EntryField kCompressedSize{18, 20};
constexpr EntryField kDeclaredSize{22, 24};

// Reads a little-endian 32-bit value by shifting from the highest byte down; for example, the
// bytes 78 56 34 12 give 0x12345678.
std::uint32_t Get32(const std::string& zip, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(zip[at + i]);
    return v;
}

// Sets a field of every entry named `name`, in its local header and in the central directory,
// to what `change` makes of its value there.
std::string WithEntryField(std::string zip, const std::string& name, EntryField field,
                           const std::function<std::uint32_t(std::uint32_t)>& change) {
    // Writes v little-endian, lowest byte first, the reverse of Get32.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Reads the 16-bit little-endian file-name length.
    auto get16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) |
                                        (static_cast<unsigned char>(zip[at + 1]) << 8));
    };
    // Tries every byte offset as the start of a header. Stopping 46 bytes before the end keeps the
    // name offset of a central header inside the string.
    for (std::size_t at = 0; at + 46 < zip.size(); ++at) {
        // The name-length field must also equal name.size(), so a longer entry name that only
        // begins with `name` is not changed.
        if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0 &&
            get16(at + 26) == name.size()) {
            put32(at + field.local, change(Get32(zip, at + field.local)));
        }
        if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0 &&
            get16(at + 28) == name.size()) {
            put32(at + field.central, change(Get32(zip, at + field.central)));
        }
    }
    return zip;
}

std::string WithDeclaredSize(std::string zip, const std::string& name, std::uint32_t size) {
    // Replaces the uncompressed size in both headers with a fixed value, whatever it was.
    return WithEntryField(std::move(zip), name, kDeclaredSize, [&](std::uint32_t) { return size; });
}

// Overwrites the first bytes of the entry's compressed data.
std::string WithDataStart(std::string zip, const std::string& name, const std::string& bytes) {
    for (std::size_t at = 0; at + 30 < zip.size(); ++at) {
        if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) {
            // The data follows the 30-byte local header, the name, and the extra field, whose
            // length is the 16-bit value at offset 28.
            const std::size_t extra = static_cast<unsigned char>(zip[at + 28]) |
                                      (static_cast<unsigned char>(zip[at + 29]) << 8);
            zip.replace(at + 30 + name.size() + extra, bytes.size(), bytes);
        }
    }
    return zip;
}

// Each damage to a small sheet part (inflated by libzip) and to a large one (inflated by igzip).
TEST(XlsxRead, RefusesZipBombsAndNonPackages) {
    const std::string sheet = "xl/worksheets/sheet1.xml";
    // The 2000-byte padding keeps the sheet part small. 1536 × 1024 spaces make it about 1.5 MiB,
    // so each kind of damage is tried on both inflate paths.
    for (const std::size_t padding : {std::size_t{2000}, std::size_t{1536 * 1024}}) {
        SCOPED_TRACE(padding);
        const std::string good = MakePackage(
            StyledParts(SheetXml("<sheetData>" + std::string(padding, ' ') +
                                 "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>")));
        // The undamaged package must open, so each refusal below comes only from its own single
        // change.
        ASSERT_NO_THROW(xlsx::LoadXlsx("book.xlsx", good));
        const struct {
            const char* name;
            std::string bytes;
            const char* reason;
        } cases[] = {
            {"declares 4 GB", WithDeclaredSize(good, sheet, 0xFFFFFFF0u), "zip bomb"},
            {"holds more than it declares",
             WithEntryField(good, sheet, kDeclaredSize, [](std::uint32_t n) { return n - 1000; }),
             "decompresses to more than its declared size"},
            {"holds less than it declares",
             WithEntryField(good, sheet, kDeclaredSize, [](std::uint32_t n) { return n + 10; }),
             "shorter than declared"},
            {"wrong checksum",
             WithEntryField(good, sheet, kCrc, [](std::uint32_t c) { return ~c; }),
             "damaged zip entry xl/worksheets/sheet1.xml"},
            {"compressed data cut short",
             WithEntryField(good, sheet, kCompressedSize, [](std::uint32_t n) { return n / 2; }),
             "zip entry xl/worksheets/sheet1.xml"},
            {"damaged compressed data", WithDataStart(good, sheet, "\xFF\xFF\xFF\xFF"),
             "damaged zip entry xl/worksheets/sheet1.xml"},
            {"no zip at all", "PK\x03\x04 this is not really a zip file",
             "not a readable zip package"},
            {"empty archive", EmptyZip(), "[Content_Types].xml"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                xlsx::LoadXlsx("book.xlsx", c.bytes);
                ADD_FAILURE() << "opened";
            } catch (const SpreadsheetError& e) {
                EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            }
        }
    }
}

// Saving: the written cells go into the sheet's original markup, the rest of it stays.

}  // namespace
