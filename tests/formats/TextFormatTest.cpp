// Delimited text as systems export it, under any name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "spreadsheet/text/TextReader.h"
#include "tests/formats/FormatsTestSupport.h"

namespace {

using formatstest::CellMap;
using formatstest::CellsOf;
using formatstest::Load;
using formatstest::Refusal;
using ::testing::HasSubstr;

struct Case {
    const char* what;
    std::string bytes;
    CellMap cells;
};

void ExpectCells(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto book = Load(c.bytes);
        ASSERT_EQ(book->worksheetCount(), 1);
        EXPECT_EQ(CellsOf(*book), c.cells);
    }
}

TEST(TextFormat, EncodingFromTheMarkElseUtf8ElseGb18030) {
    ExpectCells({
        {"GBK tab-separated text named .xls",
         "\xd0\xd5\xc3\xfb\t\xbd\xf0\xb6\xee\r\n\xd5\xc5\xc8\xfd\t0012\r\n",
         {{{1, 1}, "姓名"}, {{1, 2}, "金额"}, {{2, 1}, "张三"}, {{2, 2}, "0012"}}},
        {"GB18030's four-byte characters",
         "\x95\x32\x82\x36,\xa2\xe3\n",
         {{{1, 1}, "𠀀"}, {{1, 2}, "€"}}},
        {"UTF-8 with a mark",
         "\xEF\xBB\xBF"
         "a,b,c\n",
         {{{1, 1}, "a"}, {{1, 2}, "b"}, {{1, 3}, "c"}}},
        {"UTF-8 without a mark", "名称,数量\n", {{{1, 1}, "名称"}, {{1, 2}, "数量"}}},
        {"UTF-16 LE with a mark (a spreadsheet's Unicode text)",
         std::string("\xFF\xFE\x0D\x54\xF0\x79\x09\x00\x70\x65\xCF\x91\x0A\x00", 14),
         {{{1, 1}, "名称"}, {{1, 2}, "数量"}}},
        {"UTF-16 BE with a mark",
         std::string("\xFE\xFF\x00"
                     "a\x00\t\x00"
                     "b",
                     8),
         {{{1, 1}, "a"}, {{1, 2}, "b"}}},
        // One bad byte makes the whole file GB18030, as the rule says: no mixing per line.
        {"mostly UTF-8 with one stray byte",
         "\xe5\x90\x8d,\xb3\xc9\n",
         {{{1, 1}, "鍚\xEF\xBF\xBD"}, {{1, 2}, "成"}}},
    });
}

TEST(TextFormat, TheFirstLineWithADelimiterDecidesOutsideQuotes) {
    ExpectCells({
        {"comma", "a,b\n1,2", {{{1, 1}, "a"}, {{1, 2}, "b"}, {{2, 1}, "1"}, {{2, 2}, "2"}}},
        {"more semicolons than commas",
         "a;b;c,d\n",
         {{{1, 1}, "a"}, {{1, 2}, "b"}, {{1, 3}, "c,d"}}},
        {"as many commas as semicolons: comma", "a;b,c\n", {{{1, 1}, "a;b"}, {{1, 2}, "c"}}},
        {"tab wins over quoted commas", "\"x,y,z\"\tw\n", {{{1, 1}, "x,y,z"}, {{1, 2}, "w"}}},
        {"as many tabs as commas: tab", "a\tb,c\n", {{{1, 1}, "a"}, {{1, 2}, "b,c"}}},
        {"a title line before the table",
         "交易明细\n日期\t金额\n",
         {{{1, 1}, "交易明细"}, {{2, 1}, "日期"}, {{2, 2}, "金额"}}},
        {"no delimiter anywhere: one column", "a b\nc d\n", {{{1, 1}, "a b"}, {{2, 1}, "c d"}}},
        {"a quoted line break in the first line",
         "\"a\nb,c\"\td\n",
         {{{1, 1}, "a\nb,c"}, {{1, 2}, "d"}}},
    });
}

TEST(TextFormat, QuotesAndLineEndsAsASpreadsheetOpensThem) {
    ExpectCells({
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{{1, 1}, "say \"hi\""}, {{1, 2}, "x"}}},
        {"line breaks inside quotes become LF",
         "\"a\r\nb\rc\nd\",e\n",
         {{{1, 1}, "a\nb\nc\nd"}, {{1, 2}, "e"}}},
        {"text after a closing quote stays", "\"ab\"cd,e\n", {{{1, 1}, "abcd"}, {{1, 2}, "e"}}},
        {"a quote inside an unquoted field is a character",
         "5\" disk,x\n",
         {{{1, 1}, "5\" disk"}, {{1, 2}, "x"}}},
        {"an unclosed quote runs to the end", "a,\"b\nc", {{{1, 1}, "a"}, {{1, 2}, "b\nc"}}},
        {"CR, LF and CR LF all end a row; blank lines are rows",
         "a\rb\n\nc\r\nd",
         {{{1, 1}, "a"}, {{2, 1}, "b"}, {{4, 1}, "c"}, {{5, 1}, "d"}}},
        {"empty fields leave their cells empty",
         "a,,c,\n,,\n,x\n",
         {{{1, 1}, "a"}, {{1, 3}, "c"}, {{3, 2}, "x"}}},
        {"DOS end-of-file mark dropped", "a,b\n\x1A", {{{1, 1}, "a"}, {{1, 2}, "b"}}},
    });
}

TEST(TextFormat, EveryFieldIsTheTextTheFileHolds) {
    const auto book = Load("0012,110101199003071234, 12 ,2024-01-05,=1+1,\"1,234\",TRUE,#N/A\n");
    EXPECT_EQ(CellsOf(*book), (CellMap{{{1, 1}, "0012"},
                                       {{1, 2}, "110101199003071234"},
                                       {{1, 3}, " 12 "},
                                       {{1, 4}, "2024-01-05"},
                                       {{1, 5}, "=1+1"},
                                       {{1, 6}, "1,234"},
                                       {{1, 7}, "TRUE"},
                                       {{1, 8}, "#N/A"}}));
}

TEST(TextFormat, TheSheetIsNamedAfterTheFile) {
    EXPECT_EQ(Load("a", "/data/交易明细.20240105.xls")->worksheet(0).name(), u"交易明细.20240105");
    EXPECT_EQ(Load("a", "/data/report")->worksheet(0).name(), u"report");
    EXPECT_EQ(Load("a", "/data/" + std::string(40, 'x') + ".csv")->worksheet(0).name(),
              std::u16string(31, u'x'));
}

TEST(TextFormat, RefusesBinaryDataAndMoreThanASheetHolds) {
    for (const std::string& binary : {std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13),
                                      std::string("\x89PNG\r\n\x1a\n"), std::string("a,\x1b[0m\n")})
        EXPECT_THAT(Refusal(binary), HasSubstr("is not a workbook (it holds binary data"))
            << binary;
    EXPECT_THAT(Refusal(std::string(16384, ',') + "x\n"), HasSubstr("beyond the last column"));
    // Empty fields beyond the grid hold nothing and are no reason to refuse.
    EXPECT_EQ(Refusal(std::string(20000, ',') + "\n"), "(loaded)");

    const std::string blankRows(1048575, '\n');
    EXPECT_EQ(Refusal(blankRows + "last row\n"), "(loaded)");
    EXPECT_THAT(Refusal(blankRows + "\none too many\n"), HasSubstr("beyond the last row"));
}

TEST(TextFormat, DelimiterDetectionLooksOnlyAtTheFirstLinesThatHaveOne) {
    using spreadsheet::text::DetectDelimiter;
    EXPECT_EQ(DetectDelimiter(u"a;b;c\nd,e,f,g,h\n"), u';');
    EXPECT_EQ(DetectDelimiter(u"\"a;b\",c\n"), u',');
    EXPECT_EQ(DetectDelimiter(u""), u'\0');
}

}  // namespace
