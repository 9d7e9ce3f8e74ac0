// A large worksheet read as its rows are asked for gives what the same sheet read whole gives,
// reads no further than asked, and leaves a save unchanged.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/xlsx/StreamedSheetRows.h"
#include "spreadsheet/xlsx/XlsxCodec.h"
#include "tests/xlsx/XlsxTestSupport.h"
#include "util/RandomAccessFiles.h"

namespace {

using namespace xlsxtest;
using namespace spreadsheet;

constexpr std::uint64_t kReadWhole = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kReadAsUsed = 0;

const char* kSharedStrings =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2"><si><t>alpha</t></si><si><r><t>be</t></r><r><t>ta</t></r></si></sst>)";
const char* kWorkbookRelsWithStrings =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";

// Rows of every kind of cell, several pieces long: shared and inline texts, numbers, booleans,
// errors, cells and rows without their number, formatted rows. `prefix` names the namespace.
std::string ManyRows(int rows, const std::string& prefix = "") {
    const std::string p = prefix.empty() ? "" : prefix + ":";
    std::string xml;
    for (int r = 1; r <= rows; ++r) {
        const bool numbered = r % 7 != 0;
        xml += "<" + p + "row" + (numbered ? " r=\"" + std::to_string(r) + "\"" : "") +
               (r % 11 == 0 ? " s=\"0\" customFormat=\"1\"" : "") + ">";
        xml += "<" + p + "c r=\"A" + std::to_string(r) + "\"><" + p + "v>" + std::to_string(r) +
               ".5</" + p + "v></" + p + "c>";
        xml += "<" + p + "c t=\"s\"><" + p + "v>" + std::to_string(r % 2) + "</" + p + "v></" + p +
               "c>";
        xml += "<" + p + "c t=\"inlineStr\"><" + p + "is><" + p + "t>text " + std::to_string(r) +
               " &amp; more</" + p + "t></" + p + "is></" + p + "c>";
        if (r % 3 == 0)
            xml += "<" + p + "c t=\"b\"><" + p + "v>1</" + p + "v></" + p + "c>";
        if (r % 5 == 0)
            xml += "<" + p + "c r=\"F" + std::to_string(r) + "\" t=\"e\"><" + p + "v>#N/A</" + p +
                   "v></" + p + "c>";
        xml += "</" + p + "row>";
    }
    return xml;
}

std::string PackageOf(const std::string& sheetXml) {
    return MakePackage(
        OneSheetParts(sheetXml, {{"xl/sharedStrings.xml", kSharedStrings},
                                 {"xl/_rels/workbook.xml.rels", kWorkbookRelsWithStrings}}));
}

std::string PrefixedSheet(const std::string& inner) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
           inner + "</x:worksheet>";
}

std::string Describe(const Workbook& wb, const Cell* c) {
    if (!c)
        return "none";
    std::string out = std::to_string(static_cast<int>(c->type)) + "/" + std::to_string(c->style) +
                      "/" + std::to_string(c->number) + "/";
    out += c->type == CellType::Text ? U8(wb.strings().at(c->payload)) : std::to_string(c->payload);
    return out;
}

// Every place of rows 1..rows, columns 1..6, looked up first to last.
void ExpectSameCells(const Workbook& whole, const Workbook& asUsed, int rows) {
    for (int r = 1; r <= rows + 1; ++r)
        for (int c = 1; c <= 6; ++c)
            ASSERT_EQ(Describe(whole, whole.worksheet(0).Find(r, c)),
                      Describe(asUsed, asUsed.worksheet(0).Find(r, c)))
                << "row " << r << " column " << c;
}

TEST(StreamedSheet, GivesTheCellsOfTheSheetReadWholeReadingNoFurtherThanAsked) {
    constexpr int kRows = 20000;  // about 1.4 MB of markup: several pieces
    struct Case {
        const char* name;
        std::string sheet;
    } cases[] = {
        {"plain", SheetXml("<cols><col min=\"2\" max=\"3\" style=\"0\" width=\"9\"/></cols>"
                           "<sheetData>" +
                           ManyRows(kRows) + "</sheetData><sheetProtection sheet=\"1\"/>")},
        {"prefixed", PrefixedSheet("<x:sheetData>" + ManyRows(kRows, "x") +
                                   "</x:sheetData><x:sheetProtection sheet=\"1\"/>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = PackageOf(c.sheet);
        const auto whole = xlsx::LoadXlsx("book.xlsx", bytes, kReadWhole);
        const auto asUsed = xlsx::LoadXlsx("book.xlsx", bytes, kReadAsUsed);
        const Worksheet& sheet = asUsed->worksheet(0);
        ASSERT_TRUE(sheet.partlyRead());
        EXPECT_EQ(sheet.rowsReadThrough(), 0);

        ASSERT_EQ(Describe(*asUsed, sheet.Find(100, 3)), "2/0/0.000000/text 100 & more");
        EXPECT_GE(sheet.rowsReadThrough(), 100);
        EXPECT_LT(sheet.rowsReadThrough(), kRows / 2);

        ExpectSameCells(*whole, *asUsed, kRows);
        EXPECT_FALSE(sheet.partlyRead());
        EXPECT_TRUE(sheet.protectedContents());
        EXPECT_EQ(sheet.cellCount(), whole->worksheet(0).cellCount());
    }
}

TEST(StreamedSheet, WalkingOrProtectionReadsTheWholeSheet) {
    const std::string bytes = PackageOf(
        SheetXml("<sheetData>" + ManyRows(3000) + "</sheetData><sheetProtection sheet=\"1\"/>"));
    const auto a = xlsx::LoadXlsx("book.xlsx", bytes, kReadAsUsed);
    EXPECT_TRUE(a->worksheet(0).protectedContents());
    EXPECT_FALSE(a->worksheet(0).partlyRead());
    const auto b = xlsx::LoadXlsx("book.xlsx", bytes, kReadAsUsed);
    std::size_t cells = 0;
    b->worksheet(0).ForEachCell([&](CellRef, const Cell&) { ++cells; });
    EXPECT_EQ(cells, a->worksheet(0).cellCount());
}

TEST(StreamedSheet, SheetsWithoutRowsOrCells) {
    for (const std::string& inner :
         {std::string("<sheetData/>"), std::string("<sheetData></sheetData>"),
          std::string("<sheetData/><sheetProtection sheet=\"1\"/>")}) {
        SCOPED_TRACE(inner);
        const auto wb = xlsx::LoadXlsx("book.xlsx", PackageOf(SheetXml(inner)), kReadAsUsed);
        EXPECT_EQ(wb->worksheet(0).Find(1, 1), nullptr);
        EXPECT_EQ(wb->worksheet(0).protectedContents(),
                  inner.find("sheetProtection") != std::string::npos);
    }
}

// The format keeps rows in ascending order; a file that does not is read to its end as soon as
// a piece shows it, so a lookup of a row that comes late still finds it.
TEST(StreamedSheet, RowsOutOfOrderAreReadToTheEnd) {
    std::string rows;
    for (int r = 6000; r >= 1; --r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                "\" t=\"inlineStr\"><is><t>row " + std::to_string(r) +
                " of many</t></is></c></row>";
    const auto wb = xlsx::LoadXlsx(
        "book.xlsx", PackageOf(SheetXml("<sheetData>" + rows + "</sheetData>")), kReadAsUsed);
    EXPECT_EQ(TextAt(*wb, 0, 1, 1), "row 1 of many");
    EXPECT_FALSE(wb->worksheet(0).partlyRead());
}

// Damage beyond what was read shows when the damaged rows are reached, and again at every later
// lookup; the rows before it stay readable.
TEST(StreamedSheet, DamageShowsWhereTheDamagedRowsAreReached) {
    const struct {
        const char* name;
        std::string sheet;
    } cases[] = {
        {"broken markup", SheetXml("<sheetData>" + ManyRows(5000) +
                                   "<row r=\"5001\"><c><v>1</c></row></sheetData>")},
        {"no end of the cells", "<worksheet><sheetData>" + ManyRows(5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wb = xlsx::LoadXlsx("book.xlsx", PackageOf(c.sheet), kReadAsUsed);
        const Worksheet& sheet = wb->worksheet(0);
        EXPECT_NE(sheet.Find(10, 1), nullptr);
        EXPECT_THROW(sheet.Find(5001, 1), SpreadsheetError);
        EXPECT_THROW(sheet.Find(5001, 1), SpreadsheetError);
        EXPECT_THROW(sheet.cellCount(), SpreadsheetError);
    }
}

// A sheet read as it is used is not calculated: a formula's stored result stands, and a formula
// without one fails, naming its cell and formula, where the job would otherwise read an empty,
// when its rows are reached.
TEST(StreamedSheet, FormulasGiveTheirStoredResultsOrFailWithoutOne) {
    const std::string stored = R"(<row r="5001"><c r="A5001"><f>SUM(A1:A10)</f><v>55</v></c>)"
                               R"(<c r="B5001" t="str"><f>"x"&amp;"y"</f><v>xy</v></c></row>)";
    // The failure comes with the piece of rows that holds the formula: more than a piece later.
    std::string filler;
    for (int r = 5002; r < 15000; ++r)
        filler += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v></c></row>";
    const auto wb = xlsx::LoadXlsx(
        "book.xlsx",
        PackageOf(SheetXml("<sheetData>" + ManyRows(5000) + stored + filler +
                           R"(<row r="15000"><c r="C15000"><f>A1+B1</f></c></row></sheetData>)")),
        kReadAsUsed);
    const Worksheet& sheet = wb->worksheet(0);
    ASSERT_NE(sheet.Find(5001, 1), nullptr);
    EXPECT_EQ(sheet.Find(5001, 1)->number, 55);
    EXPECT_EQ(TextAt(*wb, 0, 5001, 2), "xy");
    try {
        sheet.Find(15000, 3);
        ADD_FAILURE() << "a formula without a result read as empty";
    } catch (const SpreadsheetError& e) {
        EXPECT_NE(std::string(e.what()).find("cell C15000 holds the formula =A1+B1 with no stored "
                                             "result"),
                  std::string::npos)
            << e.what();
    }
}

// Entries of a shared strings table read as it is used are checked when the text is read.
TEST(StreamedSheet, ATextIndexBeyondTheTableFailsWhenTheTextIsRead) {
    const auto wb = xlsx::LoadXlsx(
        "book.xlsx",
        PackageOf(SheetXml("<sheetData><row r=\"1\"><c t=\"s\"><v>9</v></c><c t=\"s\"><v>1</v>"
                           "</c></row></sheetData>")),
        kReadAsUsed);
    const Cell* beyond = wb->worksheet(0).Find(1, 1);
    ASSERT_NE(beyond, nullptr);
    EXPECT_THROW(wb->strings().at(beyond->payload), SpreadsheetError);
    EXPECT_EQ(TextAt(*wb, 0, 1, 2), "beta");
}

// A table of many texts: a lookup reads the entries up to the one it needs; the texts, and a
// save that writes one of the file's own texts and a new one, are those of the table read whole.
TEST(StreamedSheet, SharedStringsReadAsTheirEntriesAreUsed) {
    constexpr int kTexts = 100000;
    std::string table =
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    std::string rows;
    for (int i = 0; i < kTexts; ++i) {
        table += i % 10 == 3 ? "<si><r><t>rich </t></r><r><t>" + std::to_string(i) + "</t></r></si>"
                             : "<si><t>text " + std::to_string(i) + "</t></si>";
        rows += "<row r=\"" + std::to_string(i + 1) + "\"><c t=\"s\"><v>" + std::to_string(i) +
                "</v></c></row>";
    }
    table += "</sst>";
    const std::string bytes =
        MakePackage(OneSheetParts(SheetXml("<sheetData>" + rows + "</sheetData>"),
                                  {{"xl/sharedStrings.xml", table},
                                   {"xl/_rels/workbook.xml.rels", kWorkbookRelsWithStrings}}));
    const auto whole = xlsx::LoadXlsx("book.xlsx", bytes, kReadWhole);
    const auto asUsed = xlsx::LoadXlsx("book.xlsx", bytes, kReadAsUsed);
    EXPECT_EQ(TextAt(*asUsed, 0, 11, 1), "text 10");
    EXPECT_TRUE(asUsed->strings().partlyRead());
    EXPECT_LT(asUsed->strings().loadedCount(), static_cast<std::size_t>(kTexts / 2));
    for (int r = 1; r <= kTexts; r += 7)
        ASSERT_EQ(TextAt(*whole, 0, r, 1), TextAt(*asUsed, 0, r, 1)) << "row " << r;

    std::string saved[2];
    int i = 0;
    for (auto* wb : {whole.get(), asUsed.get()}) {
        WriteText(*wb, 0, kTexts + 1, 1, u"text 99998");
        WriteText(*wb, 0, kTexts + 2, 1, u"rich 3");
        WriteText(*wb, 0, kTexts + 3, 1, u"new text");
        saved[i++] = static_cast<xlsx::XlsxCodec&>(wb->codec()).SavedBytes(*wb);
    }
    EXPECT_FALSE(asUsed->strings().partlyRead());
    EXPECT_EQ(saved[0], saved[1]);
}

TEST(StreamedSheet, NoSheetDataFailsAtOpen) {
    EXPECT_THROW(
        xlsx::LoadXlsx("book.xlsx", PackageOf(SheetXml("<dimension ref=\"A1\"/>")), kReadAsUsed),
        SpreadsheetError);
}

// A target: written and saved, a sheet read as it is used saves exactly as one read whole.
TEST(StreamedSheet, WrittenAndSavedAsTheSheetReadWhole) {
    const std::string bytes = PackageOf(
        SheetXml("<cols><col min=\"1\" max=\"1\" style=\"0\" width=\"9\"/></cols><sheetData>" +
                 ManyRows(4000) + "</sheetData>"));
    std::string saved[2];
    int i = 0;
    for (const std::uint64_t threshold : {kReadWhole, kReadAsUsed}) {
        const auto wb = xlsx::LoadXlsx("book.xlsx", bytes, threshold);
        EXPECT_EQ(TextAt(*wb, 0, 3, 3), "text 3 & more");
        WriteText(*wb, 0, 4001, 1, u"new");
        WriteText(*wb, 0, 2, 2, u"over");
        saved[i++] = static_cast<xlsx::XlsxCodec&>(wb->codec()).SavedBytes(*wb);
    }
    EXPECT_EQ(saved[0], saved[1]);
}

// A package read from its file where it is used reads and saves as one held in memory.
TEST(StreamedSheet, PackageReadFromItsFile) {
    TempDir dir;
    const auto path = dir.path() / "book.xlsx";
    const std::string bytes = PackageOf(SheetXml("<sheetData>" + ManyRows(4000) + "</sheetData>"));
    WriteFileBytes(path, bytes);
    const auto inMemory = xlsx::LoadXlsx(path.string(), bytes, kReadAsUsed);
    const auto fromFile =
        xlsx::LoadXlsx(path.string(),
                       std::make_shared<zip::ZipPackage>(
                           path.string(), util::OpenPosixRandomAccessFile(path.string(), 1 << 30)),
                       kReadAsUsed);
    ExpectSameCells(*inMemory, *fromFile, 4000);
    WriteText(*inMemory, 0, 4001, 1, u"new");
    WriteText(*fromFile, 0, 4001, 1, u"new");
    EXPECT_EQ(static_cast<xlsx::XlsxCodec&>(inMemory->codec()).SavedBytes(*inMemory),
              static_cast<xlsx::XlsxCodec&>(fromFile->codec()).SavedBytes(*fromFile));

    // Unchanged, its bytes are the file's own.
    const auto untouched = std::make_shared<zip::ZipPackage>(
        path.string(), util::OpenPosixRandomAccessFile(path.string(), 1 << 30));
    EXPECT_EQ(untouched->bytes(), bytes);
}

}  // namespace
