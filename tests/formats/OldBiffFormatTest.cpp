// Excel 2.x, 3.0 and 4.0 files (BIFF2, BIFF3, BIFF4), built record by record: each version's
// cells, formats and code page, the Excel 4.0 workbook, and the damage a reader must refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/formats/FormatsTestSupport.h"
#include "util/Env.h"

namespace {

using formatstest::AppendLittleEndian;
using formatstest::CellMap;
using formatstest::CellsOf;
using formatstest::Load;
using formatstest::Refusal;
using ::testing::HasSubstr;

std::string U8(std::uint8_t v) {
    return std::string(1, static_cast<char>(v));
}
std::string U16(std::uint32_t v) {
    std::string out;
    AppendLittleEndian(out, v, 2);
    return out;
}
std::string F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::string out;
    AppendLittleEndian(out, static_cast<std::uint32_t>(bits), 4);
    AppendLittleEndian(out, static_cast<std::uint32_t>(bits >> 32), 4);
    return out;
}
std::string Rec(std::uint16_t id, const std::string& data = {}) {
    return U16(id) + U16(static_cast<std::uint32_t>(data.size())) + data;
}
// An 8-bit text with a one- or two-byte length.
std::string Text8(const std::string& bytes) {
    return U8(static_cast<std::uint8_t>(bytes.size())) + bytes;
}
std::string Text16(const std::string& bytes) {
    return U16(static_cast<std::uint32_t>(bytes.size())) + bytes;
}

constexpr std::uint16_t kWorksheet = 0x0010;
std::string Bof(std::uint16_t id, std::uint16_t type = kWorksheet) {
    return Rec(id, U16(id == 0x0009 ? 2 : 0) + U16(type) + (id == 0x0009 ? "" : U16(0)));
}
const std::string kEof = Rec(0x000A);

// A BIFF2 cell's place and attributes: XF 0, the format index in the second byte.
std::string Cell2(std::uint16_t row, std::uint16_t column, std::uint8_t format = 0) {
    return U16(row) + U16(column) + U8(0) + U8(format) + U8(0);
}
// A BIFF3/4 cell's place and XF.
std::string Cell3(std::uint16_t row, std::uint16_t column, std::uint16_t xf = 0) {
    return U16(row) + U16(column) + U16(xf);
}
// A formula's special result: kind, value, then 0xFFFF in the last two bytes.
std::string Special(std::uint8_t kind, std::uint8_t value = 0) {
    return U8(kind) + U8(0) + U8(value) + U8(0) + U8(0) + U8(0) + U16(0xFFFF);
}

TEST(OldBiffFormat, Biff2WorksheetInItsCodePage) {
    const std::string gbkReport = "\xD4\xC2\xB1\xA8";  // 月报 in GBK
    const std::string file =
        Bof(0x0009) + Rec(0x0042, U16(936)) + Rec(0x001E, Text8("General")) +
        Rec(0x001E, Text8("yyyy\\-mm\\-dd")) + Rec(0x001E, Text8("\"$\"#,##0.00")) +
        Rec(0x0002, Cell2(0, 0) + U16(42)) + Rec(0x0003, Cell2(0, 1, 1) + F64(45296)) +
        Rec(0x0003, Cell2(0, 2, 2) + F64(9.5)) + Rec(0x0004, Cell2(0, 3) + Text8(gbkReport)) +
        Rec(0x0005, Cell2(1, 0) + U8(1) + U8(0)) + Rec(0x0005, Cell2(1, 1) + U8(0x07) + U8(1)) +
        Rec(0x0001, Cell2(1, 2, 1)) + Rec(0x0004, Cell2(1, 3) + Text8("")) +
        // Formulas: a number in a date format, a text (its STRING follows), a boolean.
        Rec(0x0006, Cell2(2, 0, 1) + F64(100) + U8(0) + U8(0) + U8(0)) +
        Rec(0x0006, Cell2(2, 1) + Special(0) + U8(0) + U8(0) + U8(0)) +
        Rec(0x0007, Text8("text result")) +
        Rec(0x0006, Cell2(2, 2) + Special(1, 1) + U8(0) + U8(0) + U8(0)) + kEof;
    const auto book = Load(file, "/data/二月 report.xls");
    ASSERT_EQ(book->worksheetCount(), 1);
    // The sheet is named after the file, as the spreadsheet application names it.
    EXPECT_EQ(book->worksheet(0).name(), u"二月 report");
    const CellMap expected = {
        {{1, 1}, "n:42"},  {{1, 2}, "d:45296"},     {{1, 3}, "c:9.5"},
        {{1, 4}, "月报"},  {{2, 1}, "b:1"},         {{2, 2}, "e:7"},
        {{3, 1}, "d:100"}, {{3, 2}, "text result"}, {{3, 3}, "b:1"},
    };
    EXPECT_EQ(CellsOf(*book), expected);
    EXPECT_FALSE(book->date1904());
    EXPECT_STREQ(book->codec().formatName(), "Excel 2.x-4.0 file (BIFF2-4)");
}

TEST(OldBiffFormat, Biff3And4CellsTakeTheirFormatFromTheirXf) {
    // FORMAT: BIFF3 holds the text alone, BIFF4 two bytes before it. XF: the format index in
    // its second byte. XF 0 General, XF 1 a date, XF 2 currency.
    for (const std::uint16_t bof : {0x0209, 0x0409}) {
        SCOPED_TRACE(bof);
        const auto format = [&](const std::string& code) {
            return bof == 0x0209 ? Rec(0x001E, Text8(code)) : Rec(0x041E, U16(0) + Text8(code));
        };
        const std::uint16_t xf = bof == 0x0209 ? 0x0243 : 0x0443;
        const std::uint16_t formula = bof == 0x0209 ? 0x0206 : 0x0406;
        const std::string xfTail(10, '\0');
        const std::string file =
            Bof(bof) + Rec(0x0022, U16(1)) + format("General") + format("d-mmm-yy") +
            format("#,##0.00 [$\xA5-804]") + Rec(xf, U8(0) + U8(0) + xfTail) +
            Rec(xf, U8(0) + U8(1) + xfTail) + Rec(xf, U8(0) + U8(2) + xfTail) +
            Rec(0x0203, Cell3(0, 0, 1) + F64(1000)) +
            Rec(0x027E, Cell3(0, 1) + U16((7u << 2) | 0x02) + U16(0)) +
            Rec(0x0204, Cell3(0, 2) + Text16("caf\xE9")) +
            Rec(0x0205, Cell3(0, 3) + U8(0x2A) + U8(1)) + Rec(0x0203, Cell3(0, 4, 2) + F64(3)) +
            Rec(0x0203, Cell3(0, 5, 77) + F64(4)) +  // an XF past the list: General
            Rec(formula, Cell3(1, 0) + Special(0) + U16(0) + U16(0)) +
            Rec(0x0207, Text16("from STRING")) +
            Rec(formula, Cell3(1, 1) + Special(3) + U16(0) + U16(0)) +
            Rec(formula, Cell3(1, 2) + Special(2, 0x24) + U16(0) + U16(0)) +
            // An embedded chart's records are none of the sheet's cells.
            Bof(0x0809, 0x0020) + Rec(0x0203, Cell3(9, 9) + F64(1)) + kEof + kEof;
        const auto book = Load(file);
        EXPECT_TRUE(book->date1904());
        const CellMap expected = {
            {{1, 1}, "d:1000"},      {{1, 2}, "n:7"}, {{1, 3}, "café"},
            {{1, 4}, "e:42"},        {{1, 5}, "c:3"}, {{1, 6}, "n:4"},
            {{2, 1}, "from STRING"}, {{2, 2}, ""},    {{2, 3}, "e:36"},
        };
        EXPECT_EQ(CellsOf(*book), expected);
    }
}

TEST(OldBiffFormat, Excel4WorkbookGivesEveryWorksheetByName) {
    const std::string xfTail(10, '\0');
    const auto sheet = [&](double value) {
        return Bof(0x0409) + Rec(0x041E, U16(0) + Text8("General")) +
               Rec(0x041E, U16(0) + Text8("yyyy/m/d")) + Rec(0x0443, U8(0) + U8(1) + xfTail) +
               Rec(0x0203, Cell3(0, 0, 0) + F64(value)) + kEof;
    };
    // The globals name the sheets; a chart sheet takes its name and holds no worksheet.
    const std::string file = Bof(0x0409, 0x0100) + Rec(0x0042, U16(1252)) +
                             Rec(0x0085, Text8("Summ\xE9")) + Rec(0x0085, Text8("Chart")) +
                             Rec(0x0085, Text8("Detail")) + kEof + sheet(45296) +
                             Bof(0x0409, 0x0020) + kEof + sheet(2);
    const auto book = Load(file, "/data/book.xlw");
    ASSERT_EQ(book->worksheetCount(), 2);
    EXPECT_EQ(book->worksheet(0).name(), u"Summé");
    EXPECT_EQ(book->worksheet(1).name(), u"Detail");
    EXPECT_EQ(CellsOf(*book, 0), (CellMap{{{1, 1}, "d:45296"}}));
    EXPECT_EQ(CellsOf(*book, 1), (CellMap{{{1, 1}, "d:2"}}));
}

TEST(OldBiffFormat, IsNeverSaved) {
    const auto book = Load(Bof(0x0009) + Rec(0x0002, Cell2(0, 0) + U16(1)) + kEof);
    try {
        book->codec().Save(*book, util::Env::Default());
        FAIL() << "saved";
    } catch (const spreadsheet::SpreadsheetError& e) {
        EXPECT_THAT(e.what(), HasSubstr("an Excel 2.x, 3.0 or 4.0 file cannot be saved as the "
                                        "merge target"));
    }
}

TEST(OldBiffFormat, DamageIsRefusedWithTheReason) {
    // Empty worksheets of a few bytes each, one more than a workbook may hold.
    std::string manySheets = Bof(0x0409, 0x0100) + kEof;
    for (int i = 0; i <= 65535; ++i)
        manySheets += Bof(0x0409) + kEof;
    const struct {
        const char* what;
        std::string file;
        const char* reason;
    } cases[] = {
        {"a record past the end", Bof(0x0209) + Rec(0x0203, Cell3(0, 0)).substr(0, 8) + "\x01",
         "beyond the stream end"},
        {"a number too short", Bof(0x0209) + Rec(0x0203, Cell3(0, 0) + U16(0)) + kEof,
         "damaged file: record 0x0203 at offset 10 is too short"},
        {"a chart alone", Bof(0x0409, 0x0020) + kEof, "is an Excel chart or macro sheet"},
        {"a sheet of no kind", Bof(0x0009, 0x20FF) + kEof,
         "its first record names no kind of sheet (0x20FF)"},
        {"a workbook without worksheets", Bof(0x0409, 0x0100) + kEof + Bof(0x0409, 0x0040) + kEof,
         "is an Excel 4.0 workbook without a worksheet"},
        {"a column past the grid", Bof(0x0209) + Rec(0x0203, Cell3(0, 20000) + F64(1)) + kEof,
         "beyond the last column of a worksheet (16384)"},
        {"more sheets than a workbook may hold", manySheets, "holds more than 65535 worksheets"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = Refusal(c.file, "/data/old.xls");
        EXPECT_THAT(reason, HasSubstr("\"/data/old.xls\": "));
        EXPECT_THAT(reason, HasSubstr(c.reason));
    }
}

}  // namespace
