// Saving small packages built part by part, so each case shows one rule.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/CalcChainPart.h"
#include "spreadsheet/xlsx/CellAddress.h"
#include "spreadsheet/xlsx/FormulaShift.h"
#include "spreadsheet/xlsx/SheetSplicer.h"
#include "spreadsheet/xlsx/XlsxCodec.h"
#include "tests/support/FaultInjectionEnv.h"
#include "tests/xlsx/StyledPackage.h"
#include "tests/xlsx/XlsxTestSupport.h"
#include "util/Env.h"

namespace {

using namespace spreadsheet;
using namespace xlsxtest;
namespace fs = std::filesystem;

// Every written cell names its place: letters at each change of their count, rows at the
// sheet's edges, and the reader takes the name back.
TEST(XlsxCellAddress, WrittenAddressesReadBack) {
    // Column letters count in base 26 with no zero digit. 26 is Z and 27 is AA; 702 is 26·26+26,
    // which is ZZ; 703 is 676+26+1, which is AAA; and 16384 is 24·676+6·26+4, which is XFD.
    const struct {
        std::int32_t row, column;
        const char* text;
    } cases[] = {
        {1, 1, "A1"},
        {9, 26, "Z9"},
        {10, 27, "AA10"},
        {1, 52, "AZ1"},
        {1, 53, "BA1"},
        {1, 702, "ZZ1"},
        {1, 703, "AAA1"},
        {1, 16384, "XFD1"},
        {1048576, 1, "A1048576"},
        {1048576, 16384, "XFD1048576"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xlsx::CellAddress(c.row, c.column), c.text);
        // The "x" prefix checks that AppendCellAddress adds to the string and keeps what was
        // already there.
        std::string out = "x";
        xlsx::AppendCellAddress(out, c.row, c.column);
        EXPECT_EQ(out, std::string("x") + c.text);
        // ParseCellAddress returns an optional, and it must hold a value for every address written
        // here.
        const auto back = xlsx::ParseCellAddress(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->row, c.row);
        EXPECT_EQ(back->column, c.column);
    }
}

// A written number's text is std::to_chars' shortest text, whole numbers (printed by a faster
// path) included: at the change from plain to exponent form, around the path's limits, with
// signs, and every whole number below 200,000 and of each power of ten's neighbourhood.
TEST(XlsxNumberValue, IsTheShortestText) {
    // std::to_chars with no format or precision gives the shortest text that reads back to the
    // same double. It picks fixed or exponent form by length and prefers fixed on a tie, and 32
    // bytes hold any double written this way.
    auto shortest = [](double v) {
        char buffer[32];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        return std::string(buffer, end);
    };
    auto written = [](double v) {
        std::string out = "x";
        xlsx::AppendNumberValue(out, v);
        return out.substr(1);
    };
    // 1e4 is a tie ("10000" and "1e+04" are both 5 characters), so it stays in fixed form. 1e5
    // switches to "1e+05", which is shorter than "100000", and 1200000 ties at 7 characters, so it
    // stays fixed. 9007199254740993 cannot be stored and rounds to 9007199254740992, and 5e-324 is
    // the smallest subnormal.
    std::vector<double> values = {0.0,      -0.0,
                                  1e4,      1e5,
                                  -1e5,     1e6,
                                  1200000,  44562,
                                  0.5,      -123.25,
                                  1e15 - 1, 1e15,
                                  1e16,     9007199254740993.0,
                                  1e300,    5e-324,
                                  -99990,   123456789012341.0};
    // Every whole number from -200000 to 200000.
    for (int i = -200000; i <= 200000; ++i)
        values.push_back(i);
    // Covers each power of ten from 1 up to 1e16, together with its neighbours at ±1, ±10 and ±11,
    // their negatives, and three times the power plus the same offsets.
    for (double p = 1; p < 1e17; p *= 10)
        for (double d : {-11.0, -10.0, -1.0, 0.0, 1.0, 10.0, 11.0})
            values.push_back(p + d), values.push_back(-(p + d)), values.push_back(3 * p + d);
    // ASSERT stops at the first mismatch, so one bad case does not produce hundreds of thousands
    // of failures.
    for (double v : values)
        ASSERT_EQ(written(v), shortest(v)) << v;
    EXPECT_EQ(written(1e6), "1e+06");
    EXPECT_EQ(written(44562), "44562");
}

// One case: the writes are (row, column, text) in the order they are made, and the expected text
// is the saved sheetData element exactly.
struct SpliceCase {
    const char* name;
    std::string sheetData;  // the original sheetData element
    std::vector<std::tuple<int, int, std::u16string>> writes;
    std::string expected;  // the saved sheetData element
};

TEST(XlsxSave, WrittenCellsAreSplicedIntoTheSheet) {
    // Written "42" turns B2 from a shared string into a number with no t. "plain" is already
    // shared string 0, so C2 reuses index 0. F2 goes after D2, and spans 2:3 widens to 2:6.
    const SpliceCase cases[] = {
        {"overwrite, insert inside and after a row",
         R"(<sheetData><row r="2" spans="2:3"><c r="B2" t="s"><v>0</v></c><c r="D2"><v>4</v></c></row></sheetData>)",
         {{2, 2, u"42"}, {2, 3, u"plain"}, {2, 6, u"-0.5"}},
         R"(<sheetData><row r="2" spans="2:6"><c r="B2"><v>42</v></c><c r="C2" t="s"><v>0</v></c><c r="D2"><v>4</v></c><c r="F2"><v>-0.5</v></c></row></sheetData>)"},
        {"new rows before, between and after",
         R"(<sheetData>
  <row r="3"><c r="A3"><v>3</v></c></row>
  <row r="9"><c r="A9"><v>9</v></c></row>
</sheetData>)",
         {{12, 1, u"1"}, {1, 1, u"2"}, {5, 2, u"3"}, {6, 1, u"4"}},
         R"(<sheetData>
  <row r="1"><c r="A1"><v>2</v></c></row><row r="3"><c r="A3"><v>3</v></c></row>
  <row r="5"><c r="B5"><v>3</v></c></row><row r="6"><c r="A6"><v>4</v></c></row><row r="9"><c r="A9"><v>9</v></c></row>
<row r="12"><c r="A12"><v>1</v></c></row></sheetData>)"},
        {"an empty sheet and an empty row",
         R"(<sheetData/>)",
         {{1, 2, u"7"}},
         R"(<sheetData><row r="1"><c r="B1"><v>7</v></c></row></sheetData>)"},
        {"a row written empty",
         R"(<sheetData><row r="4" ht="30" customHeight="1"/></sheetData>)",
         {{4, 1, u"8"}},
         R"(<sheetData><row r="4" ht="30" customHeight="1"><c r="A4"><v>8</v></c></row></sheetData>)"},
        {"an empty text keeps the format and drops the value",
         R"(<sheetData><row r="1"><c r="A1" s="3"><v>5</v></c><c r="B1"><v>6</v></c></row></sheetData>)",
         {{1, 1, u""}, {1, 2, u""}, {1, 3, u""}},
         R"(<sheetData><row r="1"><c r="A1" s="3"/><c r="B1"/></row></sheetData>)"},
        {"cells without addresses",
         R"(<sheetData><row><c><v>1</v></c><c><v>2</v></c></row></sheetData>)",
         {{1, 2, u"20"}},
         R"(<sheetData><row><c><v>1</v></c><c r="B1"><v>20</v></c></row></sheetData>)"},
        {"comments and a text with markup",
         R"(<sheetData><row r="1"><!-- </c> --><c r="A1"><v>1</v><!-- x --></c></row></sheetData>)",
         {{1, 1, u"<&>"}},
         R"(<sheetData><row r="1"><!-- </c> --><c r="A1" t="s"><v>4</v></c></row></sheetData>)"},
    };
    for (const SpliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The dimension before sheetData and the pageMargins after it show that only sheetData
        // changes.
        auto parts = StyledParts(
            SheetXml(R"(<dimension ref="A1"/>)" + c.sheetData + R"(<pageMargins left="0.7"/>)"));
        auto wb = Load(parts);
        for (const auto& [row, column, text] : c.writes)
            WriteText(*wb, 0, row, column, text);
        // Load gives an XLSX codec, and the cast reaches SavedBytes, which builds the package in
        // memory without writing a file.
        auto& codec = static_cast<xlsx::XlsxCodec&>(wb->codec());
        const auto saved = PartsOf(codec.SavedBytes(*wb));
        const std::string& sheet = saved.at("xl/worksheets/sheet1.xml");
        EXPECT_EQ(SheetDataOf(sheet), c.expected);
        EXPECT_NE(sheet.find(R"(<pageMargins left="0.7"/>)"), std::string::npos);
        // The saved package reads back with the written values.
        const auto again = xlsx::LoadXlsx("again.xlsx", codec.SavedBytes(*wb));
        for (const auto& [row, column, text] : c.writes) {
            const Cell* cell = again->worksheet(0).Find(row, column);
            // An empty write means no cell or an empty cell, a text cell's payload indexes the
            // string pool, and any other cell must hold the number that the text parses to.
            if (text.empty()) {
                EXPECT_TRUE(!cell || cell->type == CellType::Empty);
            } else if (cell && cell->type == CellType::Text) {
                EXPECT_EQ(U8(again->strings().at(cell->payload)), U8(text));
            } else {
                ASSERT_NE(cell, nullptr);
                EXPECT_EQ(cell->number, std::stod(U8(text)));
            }
        }
    }
}

TEST(XlsxSave, DimensionGrowsToTheWrittenCells) {
    // The dimension becomes the bounding box of the old range and the new cell: B2:C3 plus A7
    // gives columns A to C and rows 2 to 7, so A2:C7.
    auto wb = Load(StyledParts(SheetXml(
        R"(<dimension ref="B2:C3"/><sheetData><row r="2"><c r="B2"><v>1</v></c></row></sheetData>)")));
    WriteText(*wb, 0, 7, 1, u"x");
    const auto saved = PartsOf(static_cast<xlsx::XlsxCodec&>(wb->codec()).SavedBytes(*wb));
    EXPECT_NE(saved.at("xl/worksheets/sheet1.xml").find(R"(<dimension ref="A2:C7"/>)"),
              std::string::npos);
}

TEST(XlsxSave, TextsGoToTheSharedStringsTable) {
    // The table already has four unique entries, and the four new texts besides "plain" bring it
    // to uniqueCount 8.
    auto wb = Load(StyledParts(
        SheetXml(R"(<sheetData><row r="1"><c r="A1" t="s"><v>1</v></c></row></sheetData>)")));
    WriteText(*wb, 0, 1, 1, u"plain");       // the table's own plain entry
    // The same text as a rich entry does not count as a match; a plain entry is added and saved
    // with xml:space="preserve" because of its trailing space.
    WriteText(*wb, 0, 1, 2, u"rich text ");  // same text as a rich entry: a plain one is added
    WriteText(*wb, 0, 1, 3, u"110101199003071234");
    WriteText(*wb, 0, 1, 4, u"中文 ");
    // The literal "_x0041_" has its underscore escaped as _x005F_, so reading it back gives the
    // characters as written rather than the escaped character.
    WriteText(*wb, 0, 1, 5, u"_x0041_ \U0001F600");
    auto& codec = static_cast<xlsx::XlsxCodec&>(wb->codec());
    const auto saved = PartsOf(codec.SavedBytes(*wb));
    const std::string& sst = saved.at("xl/sharedStrings.xml");
    EXPECT_NE(sst.find(R"(count="9" uniqueCount="8")"), std::string::npos) << sst;
    EXPECT_NE(sst.find(R"(<si><t xml:space="preserve">rich text </t></si>)"), std::string::npos)
        << sst;
    EXPECT_NE(sst.find(R"(<si><t>_x005F_x0041_ )"), std::string::npos) << sst;
    const auto again = xlsx::LoadXlsx("again.xlsx", codec.SavedBytes(*wb));
    EXPECT_EQ(TextAt(*again, 0, 1, 1), "plain");
    // "plain" reused the table's entry 0 instead of adding a duplicate.
    EXPECT_EQ(again->worksheet(0).Find(1, 1)->payload, 0u);
    EXPECT_EQ(TextAt(*again, 0, 1, 2), "rich text ");
    EXPECT_EQ(TextAt(*again, 0, 1, 3), "110101199003071234");
    EXPECT_EQ(TextAt(*again, 0, 1, 4), "中文 ");
    EXPECT_EQ(TextAt(*again, 0, 1, 5), "_x0041_ \U0001F600");
}

TEST(XlsxSave, AddedTextsGoIntoEveryFormOfTheTable) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const struct {
        const char* name;
        // Each form of the table must take the added texts in write order; if the table is empty,
        // the package gets no sharedStrings part.
        std::string table;  // the file's part; empty: the package has none
        std::string expected;
    } cases[] = {
        {"an empty element", R"(<sst xmlns=")" + ns + R"(" count="0" uniqueCount="0"/>)",
         R"(<sst xmlns=")" + ns +
             R"(" count="2" uniqueCount="2"><si><t>新</t></si><si><t>old</t></si></sst>)"},
        {"a prefixed table",
         R"(<x:sst xmlns:x=")" + ns +
             R"(" count="1" uniqueCount="1"><x:si><x:t>old</x:t></x:si></x:sst>)",
         R"(<x:sst xmlns:x=")" + ns +
             R"(" count="3" uniqueCount="2"><x:si><x:t>old</x:t></x:si><x:si><x:t>新</x:t></x:si></x:sst>)"},
        {"no table", "",
         R"(<sst xmlns=")" + ns +
             R"(" count="2" uniqueCount="2"><si><t>新</t></si><si><t>old</t></si></sst>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = OneSheetParts(SheetXml("<sheetData/>"));
        if (!c.table.empty()) {
            // The strings relationship is added only when the part itself is added.
            parts["xl/_rels/workbook.xml.rels"] = WorkbookRels(kStringsRel);
            parts["xl/sharedStrings.xml"] = c.table;
        }
        auto wb = Load(parts);
        WriteText(*wb, 0, 1, 1, u"新");
        WriteText(*wb, 0, 1, 2, u"old");
        auto& codec = static_cast<xlsx::XlsxCodec&>(wb->codec());
        const auto saved = PartsOf(codec.SavedBytes(*wb));
        const std::string& sst = saved.at("xl/sharedStrings.xml");
        EXPECT_NE(sst.find(c.expected), std::string::npos) << sst;
        const auto again = xlsx::LoadXlsx("again.xlsx", codec.SavedBytes(*wb));
        EXPECT_EQ(TextAt(*again, 0, 1, 1), "新");
        EXPECT_EQ(TextAt(*again, 0, 1, 2), "old");
    }
}

// B1 has no i, so it belongs to the same sheet as the entry before it, sheet 1. The last A1
// belongs to sheet 2.
const char* kCalcChain = R"(<?xml version="1.0" encoding="UTF-8"?>
<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="A1" i="1"/><c r="B1"/><c r="A1" i="2"/></calcChain>)";

// Adds the chain part, its workbook relationship, and its content-type override, which goes just
// before </Types>.
std::map<std::string, std::string> WithCalcChain(std::map<std::string, std::string> parts) {
    const std::string rel =
        R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/>)";
    parts["xl/_rels/workbook.xml.rels"] = WorkbookRels(kStylesRel + kStringsRel + rel);
    parts["xl/calcChain.xml"] = kCalcChain;
    std::string types = kContentTypes;
    types.insert(
        types.find("</Types>"),
        R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>)");
    parts["[Content_Types].xml"] = types;
    return parts;
}

// A1's formula refers to B1, and both cells cache their values.
const std::string kFormulaSheet = SheetXml(
    R"(<sheetData><row r="1"><c r="A1"><f>B1*2</f><v>4</v></c><c r="B1"><f>1+1</f><v>2</v></c></row></sheetData>)");

TEST(XlsxSave, OverwrittenFormulasLeaveTheCalculationChain) {
    auto wb = Load(WithCalcChain(StyledParts(kFormulaSheet)));
    WriteText(*wb, 0, 1, 1, u"1");  // sheet 1's A1; sheet 2's A1 stays, and B1 now needs its own i
    const auto saved = PartsOf(static_cast<xlsx::XlsxCodec&>(wb->codec()).SavedBytes(*wb));
    // Sheet 1's A1 entry is removed. B1 would then be the first entry, so it gets i="1" to name
    // its sheet, and the rewritten entry puts i before r.
    EXPECT_EQ(saved.at("xl/calcChain.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c i="1" r="B1"/><c r="A1" i="2"/></calcChain>)");
    // The overwritten A1 loses its <f>, and B1's formula is left alone.
    EXPECT_NE(
        saved.at("xl/worksheets/sheet1.xml").find(R"(<c r="A1"><v>1</v></c><c r="B1"><f>1+1</f>)"),
        std::string::npos);
}

TEST(XlsxCalcChain, EntriesKeepTheirSheetWhenOthersLeave) {
    // An entry without i is on the sheet of the entry before it; when that entry goes, the
    // next one kept must say its sheet where the one now before it is on another.
    const std::map<std::string, std::set<std::string>> removed = {{"1", {"A1"}}, {"2", {"A2"}}};
    const struct {
        const char* entries;
        std::optional<std::string> kept;
    } cases[] = {
        {R"(<c r="A1" i="1"/><c r="B1"/>)", R"(<c i="1" r="B1"/>)"},
        {R"(<c r="B1" i="1"/><c r="A2" i="2"/><c r="B2"/>)",
         R"(<c r="B1" i="1"/><c i="2" r="B2"/>)"},
        {R"(<c r="B1" i="1"/><c r="A1"/><c r="C1"/>)", R"(<c r="B1" i="1"/><c r="C1"/>)"},
        {R"(<c r="A2" i="2"/><c r="A1" i="1"/>)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        const std::string head = R"(<calcChain xmlns="urn:x">)";
        const xlsx::XmlPart xml("calcChain", head + c.entries + "</calcChain>", true);
        const auto kept = xlsx::SpliceCalcChain(xml, removed);
        // An empty optional means no chain is left.
        EXPECT_EQ(kept, c.kept ? std::optional(head + *c.kept + "</calcChain>") : std::nullopt);
    }
}

TEST(XlsxSave, AnEmptiedCalculationChainLeavesThePackage) {
    auto parts = WithCalcChain(StyledParts(kFormulaSheet));
    parts["xl/calcChain.xml"] =
        R"(<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="A1" i="1"/></calcChain>)";
    auto wb = Load(parts);
    WriteText(*wb, 0, 1, 1, u"x");
    const auto saved = PartsOf(static_cast<xlsx::XlsxCodec&>(wb->codec()).SavedBytes(*wb));
    // When the last chain entry goes, the part, its override and its relationship all go too,
    // leaving those two parts exactly as StyledParts had them.
    EXPECT_EQ(saved.count("xl/calcChain.xml"), 0u);
    EXPECT_EQ(saved.at("[Content_Types].xml"), kContentTypes);
    EXPECT_EQ(saved.at("xl/_rels/workbook.xml.rels"), WorkbookRels(kStylesRel + kStringsRel));
}

TEST(XlsxSave, DatesInGeneralCellsGetDateStyles) {
    auto wb = Load(StyledParts(SheetXml(
        R"(<cols><col min="5" max="6" width="20" style="3" customWidth="1"/></cols><sheetData><row r="1"><c r="A1" s="1"><v>1</v></c></row><row r="2" s="2" customFormat="1"/></sheetData>)")));
    auto& codec = static_cast<xlsx::XlsxCodec&>(wb->codec());
    EXPECT_EQ(codec.StyleForNewCell(wb->worksheet(0), 2, 5), 2u);  // the row's style first
    EXPECT_EQ(codec.StyleForNewCell(wb->worksheet(0), 3, 5), 3u);  // then the column's
    // G is outside every col range and row 3 has no style, so the default style 0 applies.
    EXPECT_EQ(codec.StyleForNewCell(wb->worksheet(0), 3, 7), 0u);
    WriteText(*wb, 0, 1, 1, u"2024/1/5");           // a date style already: kept
    WriteText(*wb, 0, 3, 2, u"2024/1/5");           // General: gets the short date
    WriteText(*wb, 0, 3, 3, u"13:45:00");           // a time
    WriteText(*wb, 0, 3, 4, u"2024/1/5 13:45:00");  // date and time: a format of its own
    WriteText(*wb, 0, 3, 5, u"2024/1/6");           // the column's centred General style
    WriteText(*wb, 0, 4, 2, u"2024/2/5");           // same as B3: the same new style
    const auto saved = PartsOf(codec.SavedBytes(*wb));
    const std::string& styles = saved.at("xl/styles.xml");
    // One custom format was already there, and the date-and-time code is added as 165.
    EXPECT_NE(styles.find(R"(<numFmts count="2">)"), std::string::npos) << styles;
    EXPECT_NE(styles.find(R"(<numFmt numFmtId="165" formatCode="yyyy/m/d h:mm:ss"/></numFmts>)"),
              std::string::npos)
        << styles;
    // Four styles are added to the four that were there: index 4 is format 14 for B3, 5 is format
    // 21 for C3, 6 is 165 for D3, and 7 is format 14 for E3 with the column's centred alignment.
    EXPECT_NE(styles.find(R"(<cellXfs count="8">)"), std::string::npos) << styles;
    EXPECT_NE(
        styles.find(
            R"(<xf numFmtId="14" fontId="0" applyNumberFormat="1"/><xf numFmtId="21" fontId="0" applyNumberFormat="1"/><xf numFmtId="165" fontId="0" applyNumberFormat="1"/><xf numFmtId="14" fontId="0" applyNumberFormat="1"><alignment horizontal="center"/></xf></cellXfs>)"),
        std::string::npos)
        << styles;
    const auto again = xlsx::LoadXlsx("again.xlsx", codec.SavedBytes(*wb));
    const Worksheet& s = again->worksheet(0);
    EXPECT_EQ(s.Find(1, 1)->style, 1u);
    EXPECT_EQ(s.Find(3, 2)->style, 4u);
    // B4's date needs the same style as B3, so it reuses index 4 instead of adding a fifth style.
    EXPECT_EQ(s.Find(4, 2)->style, 4u);
    EXPECT_EQ(s.Find(3, 5)->style, 7u);
    for (int column = 2; column <= 5; ++column)
        EXPECT_EQ(again->codec().NumberKindOf(s.Find(3, column)->style), NumberKind::Date)
            << column;
    // 13:45:00 is 13·3600 + 45·60 = 49500 seconds, which is 49500 / 86400 of a day, added to the
    // serial 45296.
    EXPECT_DOUBLE_EQ(s.Find(3, 4)->number, 45296 + (13 * 3600 + 45 * 60) / 86400.0);
}

TEST(XlsxSave, APackageWithoutStringsOrStylesGetsThem) {
    auto wb = Load(OneSheetParts(SheetXml("<sheetData/>")));
    WriteText(*wb, 0, 1, 1, u"新");
    WriteText(*wb, 0, 1, 2, u"2024/1/5");
    const auto saved = PartsOf(static_cast<xlsx::XlsxCodec&>(wb->codec()).SavedBytes(*wb));
    // Both new parts are declared in the content types, and the strings part also gets a workbook
    // relationship.
    EXPECT_NE(saved.at("[Content_Types].xml").find(R"(<Override PartName="/xl/sharedStrings.xml")"),
              std::string::npos);
    EXPECT_NE(saved.at("[Content_Types].xml").find(R"(<Override PartName="/xl/styles.xml")"),
              std::string::npos);
    EXPECT_NE(saved.at("xl/_rels/workbook.xml.rels").find(R"(Target="sharedStrings.xml")"),
              std::string::npos);
    // The saved parts are zipped again and read back, to check that the added parts are complete.
    const auto again = xlsx::LoadXlsx("again.xlsx", MakePackage(saved));
    EXPECT_EQ(TextAt(*again, 0, 1, 1), "新");
    EXPECT_EQ(again->codec().NumberKindOf(again->worksheet(0).Find(1, 2)->style), NumberKind::Date);
}

TEST(XlsxSave, SavesToItsFileKeepingUntouchedPartsAsTheyWere) {
    TempDir dir;
    const auto path = (dir.path() / "book.xlsx").string();
    auto parts =
        StyledParts(SheetXml(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)"));
    // The PNG signature followed by 3000 equal bytes compresses well, so the entry has a real
    // deflate stream to compare.
    parts["xl/media/image1.png"] = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x07');
    parts["customXml/item1.xml"] = "<x>keep</x>";
    const std::string original = MakePackage(parts);
    WriteFileBytes(path, original);

    {  // no change: the file stays byte for byte
        // With no writes, Save leaves the file byte for byte as it was.
        auto wb = xlsx::LoadXlsx(path, original);
        wb->Save(util::Env::Default());
        EXPECT_EQ(ReadFileBytes(path), original);
    }
    auto wb = xlsx::LoadXlsx(path, original);
    WriteText(*wb, 0, 2, 1, u"2");
    wb->Save(util::Env::Default());
    const std::string saved = ReadFileBytes(path);
    const auto savedParts = PartsOf(saved);
    // After a write, every part except the written sheet keeps its exact text.
    for (const auto& [name, text] : parts) {
        if (name == "xl/worksheets/sheet1.xml")
            continue;
        EXPECT_EQ(savedParts.at(name), text) << name;
    }
    // The untouched entries keep their compressed bytes: the image's deflate stream is in both.
    const std::size_t image = original.find("xl/media/image1.png");
    ASSERT_NE(image, std::string::npos);
    // The 40 bytes right after the image's name in its local header reappear in the new file,
    // which shows the entry was copied rather than compressed again.
    const std::string stream = original.substr(image + 19, 40);
    EXPECT_NE(saved.find(stream), std::string::npos);
    // A second save starts from the saved file.
    WriteText(*wb, 0, 3, 1, u"3");
    wb->Save(util::Env::Default());
    const auto third = xlsx::LoadXlsx(path, ReadFileBytes(path));
    // The file after the third save holds the first save's A2, the second save's A3 and the
    // original A1.
    EXPECT_EQ(third->worksheet(0).Find(2, 1)->number, 2);
    EXPECT_EQ(third->worksheet(0).Find(3, 1)->number, 3);
    EXPECT_EQ(third->worksheet(0).Find(1, 1)->number, 1);
}

TEST(XlsxSave, TextsWrittenAfterASaveGetEntriesOfTheirOwn) {
    // The texts a save appended to the table follow the file's own entries; a text read from an
    // inline string sits at the same pool position and must not take one of them.
    TempDir dir;
    const auto path = (dir.path() / "book.xlsx").string();
    const std::string original = MakePackage(StyledParts(
        SheetXml(R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>I</t></is></c></row>)"
                 R"(<row r="2"><c r="A2" t="inlineStr"><is><t>J</t></is></c></row></sheetData>)")));
    WriteFileBytes(path, original);
    auto wb = xlsx::LoadXlsx(path, original);
    // B1 gets "J", which is A2's inline text. B2 gets "I" only after a save has appended "J" to
    // the table.
    WriteText(*wb, 0, 1, 2, u"J");
    wb->Save(util::Env::Default());
    WriteText(*wb, 0, 2, 2, u"I");
    wb->Save(util::Env::Default());
    const auto again = xlsx::LoadXlsx(path, ReadFileBytes(path));
    EXPECT_EQ(TextAt(*again, 0, 1, 2), "J");
    EXPECT_EQ(TextAt(*again, 0, 2, 2), "I");
}

TEST(XlsxFormulaShift, MovesRelativeReferencesOnly) {
    const struct {
        const char* formula;
        int rows, columns;
        std::optional<std::string> moved;
    } cases[] = {
        {"A1+B$2*$C3+$D$4", 2, 1, "B3+C$2*$C5+$D$4"},
        {"SUM(A1:B2)", 1, 0, "SUM(A2:B3)"},
        {"LOG10(A1)&\"A1\"", 1, 0, "LOG10(A2)&\"A1\""},  // a function, a text
        {"'Sheet A1'!A1+Sheet2!B1", 0, 1, "'Sheet A1'!B1+Sheet2!C1"},
        {"Table1[[#This Row],[A1]]+A1", 1, 0, "Table1[[#This Row],[A1]]+A2"},
        {"A1-1", -1, 0, "#REF!-1"},
        {"XFD1+1.5E3", 0, 1, "#REF!+1.5E3"},
        {"SUM(A:A)", 1, 0, std::nullopt},
        {"SUM(3:3)", 1, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xlsx::ShiftFormula(c.formula, c.rows, c.columns), c.moved) << c.formula;
}

TEST(XlsxSave, OverwritingASharedFormulaHandsItToTheNextCell) {
    // B1 is the master of the shared formula A1*2 over B1:B3, and B2 and B3 carry only si="0".
    auto wb = Load(StyledParts(SheetXml(R"(<sheetData>
<row r="1"><c r="A1"><v>1</v></c><c r="B1"><f t="shared" ref="B1:B3" si="0">A1*2</f><v>2</v></c></row>
<row r="2"><c r="A2"><v>2</v></c><c r="B2"><f t="shared" si="0"/><v>4</v></c></row>
<row r="3"><c r="A3"><v>3</v></c><c r="B3"><f t="shared" si="0"/><v>6</v></c></row>
</sheetData>)")));
    WriteText(*wb, 0, 1, 2, u"9");
    const auto saved = PartsOf(static_cast<xlsx::XlsxCodec&>(wb->codec()).SavedBytes(*wb));
    // When the master is overwritten, B2 becomes the master. Its ref shrinks to B2:B3 and its text
    // is the formula moved down one row, A2*2, while B3 still points at si 0.
    EXPECT_EQ(SheetDataOf(saved.at("xl/worksheets/sheet1.xml")), R"(<sheetData>
<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>9</v></c></row>
<row r="2"><c r="A2"><v>2</v></c><c r="B2"><f t="shared" ref="B2:B3" si="0">A2*2</f><v>4</v></c></row>
<row r="3"><c r="A3"><v>3</v></c><c r="B3"><f t="shared" si="0"/><v>6</v></c></row>
</sheetData>)");
}

TEST(XlsxSave, AFailedSaveLeavesTheOldFileAndLaterSavesWork) {
    using Op = testsupport::FaultInjectionEnv::Operation;
    TempDir dir;
    const auto path = (dir.path() / "book.xlsx").string();
    const std::string original = MakePackage(StyledParts(SheetXml("<sheetData/>")));
    // Each file operation fails in turn on its first call, during a save that adds a text and a
    // date style.
    for (const Op op : {Op::Create, Op::Append, Op::Sync, Op::Close, Op::Rename}) {
        SCOPED_TRACE(testsupport::FaultInjectionEnv::NameOf(op));
        WriteFileBytes(path, original);
        auto wb = xlsx::LoadXlsx(path, original);
        WriteText(*wb, 0, 1, 1, u"新的");
        WriteText(*wb, 0, 1, 2, u"2024/1/5 13:45:00");
        testsupport::FaultInjectionEnv env;
        env.FailNth(op, 1);
        EXPECT_ANY_THROW(wb->Save(env));
        // After the failed save the file holds the original bytes, and the directory holds only
        // that one entry, so nothing written before the failure is left beside it.
        EXPECT_EQ(ReadFileBytes(path), original);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
        env.Reset();
        // The same workbook then saves with the fault cleared, so the failed attempt left no state
        // that would block it.
        wb->Save(env);
        const auto again = xlsx::LoadXlsx(path, ReadFileBytes(path));
        EXPECT_EQ(TextAt(*again, 0, 1, 1), "新的");
        EXPECT_EQ(again->codec().NumberKindOf(again->worksheet(0).Find(1, 2)->style),
                  NumberKind::Date);
    }
}

}  // namespace
