// Web pages saved as "xls": the cells of their tables as a browser shows them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "spreadsheet/html/HtmlFormat.h"
#include "tests/formats/FormatsTestSupport.h"

namespace {

using formatstest::CellMap;
using formatstest::CellsOf;
using formatstest::Load;
using formatstest::Refusal;
using ::testing::HasSubstr;

CellMap Cells(const std::string& page) {
    return CellsOf(*Load(page));
}

// One table row of one cell holding `html`, and what a browser shows in it.
struct CellCase {
    const char* html;
    const char* shown;
};

TEST(HtmlFormat, CellTextIsWhatABrowserShows) {
    const CellCase cases[] = {
        {"  a \n\t b  ", "a b"},
        {"<b>bold</b> <i>and</i>&nbsp;<span>spans</span>", "bold and spans"},
        {"a<br>b<br/>c</br>d", "a\nb\nc\nd"},
        {"a<br><br>b", "a\n\nb"},
        {"x<br>", "x"},
        {"<br>", ""},
        {"&nbsp;", ""},
        {"&nbsp;&nbsp;indented&nbsp;", "  indented "},
        {"a&nbsp;&nbsp;b", "a  b"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"<div>a</div> <div> b </div>text", "a\nb\ntext"},
        {"<ul><li>x</li><li>y</li></ul>", "x\ny"},
        {"<pre> keep\n  this </pre>", " keep\n  this "},
        {"&amp;&lt;&gt;&quot;&#39;&#20013;&#x56FD;", "&<>\"'中国"},
        {"&copy 2024 &notit; &NotEqualTilde; &bogus; & x", "© 2024 ¬it; ≂̸ &bogus; & x"},
        {"&#128; &#0; &#x110000; &#55296;", "€ \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"&#; &#x;", "&#; &#x;"},
        {"a <!-- hidden --> b<!-->c", "a bc"},
        {"<script>document.write('<td>x</td>')</script>s<style>td{}</style>", "s"},
        {"<textarea>&lt;raw <b>text</b></textarea>", "<raw <b>text</b>"},
        {"0012", "0012"},
        {"a < b", "a < b"},
        {"<table><tr><td>in</td><td>ner</td></tr><tr><td>row</td></tr></table>after",
         "in ner\nrow\nafter"},
    };
    for (const CellCase& c : cases) {
        const CellMap cells =
            Cells(std::string("<table><tr><td>") + c.html + "</td><td>next</td></tr></table>");
        const auto it = cells.find({1, 1});
        EXPECT_EQ(it == cells.end() ? std::string() : it->second, c.shown) << c.html;
        EXPECT_EQ(cells.at({1, 2}), "next") << c.html;
    }
}

TEST(HtmlFormat, SpansPlaceTheValueInTheFirstCellAndLeaveTheCoveredOnesEmpty) {
    // a a b       (a: colspan 2; b: rowspan 3)
    // c d b
    // e f b g
    // h h h h
    const CellMap cells = Cells(R"(<table>
        <tr><td colspan=2>a</td><td rowspan="3">b</td></tr>
        <tr><td>c</td><td>d</td></tr>
        <tr><td>e</td><td>f</td><td>g</td></tr>
        <tr><th COLSPAN=' 4'>h</th></tr>
    </table>)");
    EXPECT_EQ(cells, (CellMap{{{1, 1}, "a"},
                              {{1, 3}, "b"},
                              {{2, 1}, "c"},
                              {{2, 2}, "d"},
                              {{3, 1}, "e"},
                              {{3, 2}, "f"},
                              {{3, 4}, "g"},
                              {{4, 1}, "h"}}));
}

TEST(HtmlFormat, TablesFollowOneAnotherAndOnlyTheirCellsCount) {
    const CellMap cells = Cells(R"(<!DOCTYPE html><html><head><title>报表</title>
        <meta http-equiv="Content-Type" content="text/html; charset=utf-8"></head>
        <body><h1>Heading</h1><p>text outside</p>
        <TABLE border=1><CAPTION>caption</CAPTION><THEAD><TR><TH>名称<TH>数量</THEAD>
          <TBODY><TR><TD>甲<TD>1<TR><TD rowspan=3>乙</TD><TD>2</TBODY>
        </TABLE>
        <p>between</p>
        <table><tr></tr><td>no tr</td></table>
        <table><tr><td>last</td></tr>)");
    EXPECT_EQ(cells, (CellMap{{{1, 1}, "名称"},
                              {{1, 2}, "数量"},
                              {{2, 1}, "甲"},
                              {{2, 2}, "1"},
                              {{3, 1}, "乙"},
                              {{3, 2}, "2"},
                              // the rowspan of 乙 reaches row 5: the next table starts below it,
                              // its empty row first
                              {{7, 1}, "no tr"},
                              {{8, 1}, "last"}}));
}

TEST(HtmlFormat, EncodingFromTheMarkThenTheDeclarationThenTheBytes) {
    const std::string gbkCell = "<td>\xd5\xc5\xc8\xfd</td>";  // 张三 in GBK
    const struct {
        const char* what;
        std::string page;
    } cases[] = {
        {"meta charset", "<meta charset=\"gb2312\"><table><tr>" + gbkCell},
        {"http-equiv",
         "<META HTTP-EQUIV=Content-Type CONTENT='text/html; charset=GBK'><table><tr>" + gbkCell},
        {"no declaration, not UTF-8", "<table><tr>" + gbkCell},
        {"UTF-8 mark", "\xEF\xBB\xBF<table><tr><td>张三</td>"},
        {"UTF-16 LE mark",
         std::string("\xFF\xFE<\0t\0a\0b\0l\0e\0>\0<\0t\0d\0>\0\x20\x5F\x09\x4E", 28)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cells(c.page), (CellMap{{{1, 1}, "张三"}})) << c.what;
    EXPECT_EQ(spreadsheet::html::DeclaredHtmlEncoding("<meta charset=utf-8>"), "UTF-8");
    EXPECT_EQ(spreadsheet::html::DeclaredHtmlEncoding("<meta charset=no-such-thing>"),
              std::nullopt);
}

TEST(HtmlFormat, APageWithoutATableIsNoWorkbook) {
    EXPECT_THAT(Refusal("<html><body><p>Please log in</p></body></html>"),
                HasSubstr("is a web page or XML document without a table, not a workbook"));
    EXPECT_THAT(Refusal("<?xml version=\"1.0\"?><note>x</note>"), HasSubstr("without a table"));
}

// Markup that makes tree-building HTML parsers quadratic is read in one pass; spans are bounded.
TEST(HtmlFormat, HostilePagesLoadWithinBounds) {
    std::string page = "<table><tr><td>";
    for (int i = 0; i < 200000; ++i)
        page += "<div><b x=" + std::to_string(i) + ">";
    page += "deep</td><td colspan=99999 rowspan=99999>wide</td><td>next</td></tr><tr><td>a";
    const CellMap cells = Cells(page);
    EXPECT_EQ(cells.at({1, 1}), "deep");
    EXPECT_EQ(cells.at({1, 2}), "wide");
    EXPECT_EQ(cells.at({1, 1002}), "next");  // a colspan counts 1000 at most
    EXPECT_EQ(cells.at({2, 1}), "a");
    std::string covering = "<table><tr>";
    for (int i = 0; i < 17; ++i)
        covering += "<td colspan=1000 rowspan=65534>";
    for (int i = 0; i < 5000; ++i)
        covering += "<tr><td>";  // each steps over 16384 covered places
    EXPECT_THAT(Refusal(covering), HasSubstr("spanning more rows and columns"));
    std::string wide = "<table><tr><td colspan=1000>a<td>b";
    for (int i = 0; i < 17; ++i)
        wide += "<td colspan=1000>x";  // the last one starts in column 17002
    EXPECT_THAT(Refusal(wide), HasSubstr("beyond the last column"));
}

}  // namespace
