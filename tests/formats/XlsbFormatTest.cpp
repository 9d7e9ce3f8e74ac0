// Binary workbooks (.xlsb), built record by record: what each cell record gives, the parts a
// package names, and the damage a reader must refuse with its reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "spreadsheet/xlsb/XlsbFormat.h"
#include "tests/formats/FormatsTestSupport.h"
#include "util/Env.h"

namespace {

using formatstest::AppendLittleEndian;
using formatstest::CellMap;
using formatstest::CellsOf;
using formatstest::Load;
using formatstest::Refusal;
using formatstest::StoredZip;
using ::testing::HasSubstr;

// One record: its type and size in seven-bit groups, then its data.
std::string Rec(std::uint32_t type, const std::string& data = {}) {
    std::string out;
    const auto groups = [&](std::uint32_t value) {
        do {
            const std::uint8_t low = value & 0x7F;
            value >>= 7;
            out += static_cast<char>(low | (value ? 0x80 : 0));
        } while (value);
    };
    groups(type);
    groups(static_cast<std::uint32_t>(data.size()));
    return out + data;
}

std::string U8(std::uint8_t v) {
    return std::string(1, static_cast<char>(v));
}
std::string U16(std::uint32_t v) {
    std::string out;
    AppendLittleEndian(out, v, 2);
    return out;
}
std::string U32(std::uint32_t v) {
    std::string out;
    AppendLittleEndian(out, v, 4);
    return out;
}
std::string F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(static_cast<std::uint32_t>(bits)) + U32(static_cast<std::uint32_t>(bits >> 32));
}
// An XLWideString.
std::string Wide(const std::u16string& text) {
    std::string out = U32(static_cast<std::uint32_t>(text.size()));
    for (char16_t c : text)
        out += U16(c);
    return out;
}

// Record types, as the format numbers them.
enum : std::uint32_t {
    kRow = 0,
    kBlank = 1,
    kRk = 2,
    kError = 3,
    kBool = 4,
    kReal = 5,
    kSt = 6,
    kIsst = 7,
    kFmlaString = 8,
    kFmlaNum = 9,
    kFmlaBool = 10,
    kFmlaError = 11,
    kSstItem = 19,
    kFmt = 44,
    kXf = 47,
    kRichString = 62,
    kBeginSheetData = 145,
    kEndSheetData = 146,
    kWbProp = 153,
    kBundleSh = 156,
    kBeginSst = 159,
    kBeginCellXfs = 617,
    kEndCellXfs = 618,
    kBeginCellStyleXfs = 626,
    kEndCellStyleXfs = 627,
};

std::string Row(std::uint32_t row) {
    return Rec(kRow, U32(row) + U32(0) + U16(0x12C) + U8(0) + U8(0) + U8(0) + U32(0));
}
// A cell's column and XF, which every cell record starts with.
std::string CellHead(std::uint32_t column, std::uint32_t xf = 0) {
    return U32(column) + U32(xf);
}
std::string SheetData(const std::string& records) {
    return Rec(kBeginSheetData) + records + Rec(kEndSheetData);
}
std::string Sheet(const std::string& name, const std::string& relId, std::uint32_t state = 0) {
    return Rec(kBundleSh, U32(state) + U32(1) + Wide(std::u16string(relId.begin(), relId.end())) +
                              Wide(std::u16string(name.begin(), name.end())));
}
std::string Xf(std::uint16_t format) {
    return Rec(kXf, U16(0) + U16(format) + U16(0) + U16(0) + U16(0) + U8(0) + U8(0) + U16(0) +
                        U16(0) + U16(0));
}

const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string Rels(const std::vector<std::vector<std::string>>& rels) {
    std::string out =
        std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") + kRelsNs + "\">";
    for (const auto& r : rels)
        out += "<Relationship Id=\"" + r[0] + "\" Type=\"" + kTypes + r[1] + "\" Target=\"" + r[2] +
               "\"/>";
    return out + "</Relationships>";
}

struct Package {
    std::string workbook;
    std::vector<std::string> sheets;  // sheet1.bin, sheet2.bin, ...
    std::string strings;              // sharedStrings.bin, when not empty
    std::string styles;               // styles.bin, when not empty
    std::vector<std::vector<std::string>> extraRels;

    std::string Zip() const {
        std::vector<std::vector<std::string>> rels = extraRels;
        std::vector<std::pair<std::string, std::string>> entries = {
            {"_rels/.rels", Rels({{"rId1", "officeDocument", "xl/workbook.bin"}})},
            {"xl/workbook.bin", workbook}};
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            rels.push_back({"rId" + n, "worksheet", "worksheets/sheet" + n + ".bin"});
            entries.push_back({"xl/worksheets/sheet" + n + ".bin", sheets[i]});
        }
        if (!strings.empty()) {
            rels.push_back({"rIdS", "sharedStrings", "sharedStrings.bin"});
            entries.push_back({"xl/sharedStrings.bin", strings});
        }
        if (!styles.empty()) {
            rels.push_back({"rIdY", "styles", "styles.bin"});
            entries.push_back({"xl/styles.bin", styles});
        }
        entries.push_back({"xl/_rels/workbook.bin.rels", Rels(rels)});
        return StoredZip(entries);
    }
};

// One sheet of these records, strings "一" and "two", and XFs: 0 General, 1 a date (built-in
// 14), 2 a custom date code, 3 currency.
Package OneSheet(const std::string& sheetData) {
    Package p;
    p.workbook = Rec(kWbProp, U32(0) + U32(0) + Wide(u"")) + Sheet("Data", "rId1");
    p.sheets = {SheetData(sheetData)};
    p.strings = Rec(kBeginSst, U32(2) + U32(2)) + Rec(kSstItem, U8(0) + Wide(u"一")) +
                Rec(kSstItem, U8(1) + Wide(u"two") + U32(0));
    // A cell style XF comes first with a date format: cells never name it.
    p.styles = Rec(kFmt, U16(164) + Wide(u"yyyy\\-mm\\-dd")) + Rec(kBeginCellStyleXfs) + Xf(14) +
               Rec(kEndCellStyleXfs) + Rec(kBeginCellXfs) + Xf(0) + Xf(14) + Xf(164) + Xf(7) +
               Rec(kEndCellXfs);
    return p;
}

TEST(XlsbFormat, EveryCellRecordGivesItsValue) {
    // An RK integer is shifted by two; flag 1 divides by 100.
    const std::string rkInteger = U32((1234u << 2) | 0x02);
    const std::string rkHundredths = U32((12345u << 2) | 0x03);
    const std::string longText(200, 'x');  // a record whose size takes two bytes
    const Package p =
        OneSheet(Row(0) + Rec(kRk, CellHead(0) + rkInteger) + Rec(kRk, CellHead(1) + rkHundredths) +
                 Rec(kReal, CellHead(2) + F64(-0.5)) + Rec(kSt, CellHead(3) + Wide(u"inline")) +
                 Rec(kIsst, CellHead(4) + U32(0)) + Rec(kIsst, CellHead(5) + U32(1)) +
                 Rec(kBool, CellHead(6) + U8(1)) + Rec(kError, CellHead(7) + U8(0x07)) +
                 Rec(kBlank, CellHead(8, 1)) +
                 Rec(kRichString, CellHead(9) + U8(1) + Wide(u"rich") + U32(1) + U16(0) + U16(0)) +
                 Row(2) + Rec(kFmlaNum, CellHead(0) + F64(3) + U16(0) + U32(0)) +
                 Rec(kFmlaString, CellHead(1) + Wide(u"result") + U16(0) + U32(0)) +
                 Rec(kFmlaBool, CellHead(2) + U8(0) + U16(0) + U32(0)) +
                 Rec(kFmlaError, CellHead(3) + U8(0x2A) + U16(0) + U32(0)) +
                 Rec(kSt, CellHead(4) + Wide(std::u16string(longText.begin(), longText.end()))) +
                 // Styles: the built-in date, a custom date code, currency, an XF past the list.
                 Row(1048575) + Rec(kReal, CellHead(0, 1) + F64(45296)) +
                 Rec(kRk, CellHead(1, 2) + rkInteger) + Rec(kReal, CellHead(2, 3) + F64(9.5)) +
                 Rec(kReal, CellHead(16383, 99) + F64(1)));
    const auto book = Load(p.Zip(), "/data/book.xlsb");
    ASSERT_EQ(book->worksheetCount(), 1);
    EXPECT_EQ(book->worksheet(0).name(), u"Data");
    const CellMap expected = {
        {{1, 1}, "n:1234"},       {{1, 2}, "n:123.45"},    {{1, 3}, "n:-0.5"},
        {{1, 4}, "inline"},       {{1, 5}, "一"},          {{1, 6}, "two"},
        {{1, 7}, "b:1"},          {{1, 8}, "e:7"},         {{1, 10}, "rich"},
        {{3, 1}, "n:3"},          {{3, 2}, "result"},      {{3, 3}, "b:0"},
        {{3, 4}, "e:42"},         {{3, 5}, longText},      {{1048576, 1}, "d:45296"},
        {{1048576, 2}, "d:1234"}, {{1048576, 3}, "c:9.5"}, {{1048576, 16384}, "n:1"},
    };
    EXPECT_EQ(CellsOf(*book), expected);
    bool formula = false;
    book->worksheet(0).ForEachCell([&](spreadsheet::CellRef at, const spreadsheet::Cell& c) {
        if (at.row == 3 && at.column == 2)
            formula = c.formula;
    });
    EXPECT_TRUE(formula);
}

TEST(XlsbFormat, SheetsAreTheWorkbooksWorksheetsInTabOrderWithTheirDateSystem) {
    Package p;
    // 1904 date system; a hidden sheet, a chart sheet (no worksheet), a very hidden one; the
    // second sheet entry in an early writer's form, with one more field before its id.
    p.workbook = Rec(kWbProp, U32(0x01) + U32(0) + Wide(u"")) + Sheet("First", "rId1") +
                 Rec(kBundleSh, U32(1) + U32(2) + U32(0) + Wide(u"rId2") + Wide(u"第二")) +
                 Sheet("Chart", "rIdC") + Sheet("Third", "rId3", 2);
    p.sheets = {SheetData(Row(0) + Rec(kSt, CellHead(0) + Wide(u"a"))),
                SheetData(Row(4) + Rec(kSt, CellHead(2) + Wide(u"b"))), SheetData("")};
    p.extraRels = {{"rIdC", "chartsheet", "chartsheets/sheet1.bin"}};
    const auto book = Load(p.Zip(), "/data/book.xls");  // the name says nothing
    EXPECT_TRUE(book->date1904());
    ASSERT_EQ(book->worksheetCount(), 3);
    EXPECT_EQ(book->worksheet(0).name(), u"First");
    EXPECT_EQ(book->worksheet(1).name(), u"第二");
    EXPECT_EQ(book->worksheet(1).visibility(), spreadsheet::SheetVisibility::Hidden);
    EXPECT_EQ(book->worksheet(2).name(), u"Third");
    EXPECT_EQ(book->worksheet(2).visibility(), spreadsheet::SheetVisibility::VeryHidden);
    EXPECT_EQ(CellsOf(*book, 1), (CellMap{{{5, 3}, "b"}}));
    EXPECT_STREQ(book->codec().formatName(), "Excel binary workbook (.xlsb)");
}

TEST(XlsbFormat, OnlyAPackageWhoseMainPartIsBinaryIsOne) {
    // An .xlsx with a binary part of its own (printer settings) stays an .xlsx.
    const std::string xlsx =
        StoredZip({{"_rels/.rels", Rels({{"rId1", "officeDocument", "xl/workbook.xml"}})},
                   {"xl/printerSettings/printerSettings1.bin", "bin"}});
    EXPECT_FALSE(spreadsheet::xlsb::IsBinaryWorkbookPackage(xlsx));
    EXPECT_TRUE(spreadsheet::xlsb::IsBinaryWorkbookPackage(OneSheet("").Zip()));
    // Without package relationships, where Excel puts the main part.
    EXPECT_TRUE(spreadsheet::xlsb::IsBinaryWorkbookPackage(
        StoredZip({{"xl/workbook.bin", OneSheet("").workbook}})));
}

TEST(XlsbFormat, IsNeverSaved) {
    const auto book = Load(OneSheet(Row(0) + Rec(kReal, CellHead(0) + F64(1))).Zip());
    try {
        book->codec().Save(*book, util::Env::Default());
        FAIL() << "saved";
    } catch (const spreadsheet::SpreadsheetError& e) {
        EXPECT_THAT(e.what(), HasSubstr("an Excel binary workbook cannot be saved as the merge "
                                        "target"));
    }
}

TEST(XlsbFormat, DamageIsRefusedWithTheFileThePartAndTheReason) {
    const std::string real = Rec(kReal, CellHead(0) + F64(1));
    const struct {
        const char* what;
        std::string sheetData;  // inside the one sheet's data
        const char* reason;
    } cases[] = {
        {"a record running past the part", std::string("\x05\x7F", 2) + "0123456789",
         "damaged part xl/worksheets/sheet1.bin: record 5 at offset 3 runs past the end"},
        {"a type of three bytes", "\xFF\xFF\x01\x00", "has a type longer than 2 bytes"},
        {"a size of five bytes", std::string("\x05\xFF\xFF\xFF\xFF\x01", 6),
         "has a size longer than 4 bytes"},
        {"a cell record too short for its value", Row(0) + Rec(kReal, CellHead(0) + U32(0)),
         "record 5 at offset 22 is too short"},
        {"a text longer than its record", Row(0) + Rec(kSt, CellHead(0) + U32(1000) + "ab"),
         "has a text longer than the record"},
        {"a shared string that is not there", Row(0) + Rec(kIsst, CellHead(0) + U32(2)),
         "refers to a shared string that does not exist"},
        {"a cell before any row", real, "holds a cell before any row"},
        {"a row past the grid", Row(1048576) + real,
         "has a value in row 1048577, beyond the last row of a worksheet (1048576)"},
        {"a column past the grid", Row(0) + Rec(kReal, CellHead(0xFFFFFFFF) + F64(1)),
         "beyond the last column of a worksheet (16384)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = Refusal(OneSheet(c.sheetData).Zip(), "/data/报表.xlsb");
        EXPECT_THAT(reason, HasSubstr("\"/data/报表.xlsb\": "));
        EXPECT_THAT(reason, HasSubstr(c.reason));
    }
    Package noSheetEntry = OneSheet("");
    noSheetEntry.workbook = Rec(kBundleSh, U32(0) + U32(1) + U32(7));
    EXPECT_THAT(Refusal(noSheetEntry.Zip()),
                HasSubstr("damaged part xl/workbook.bin: record 156 at offset 0"));
}

}  // namespace
