// Single-file web pages (MHTML): what a spreadsheet's "save as web page" and many web systems
// write, often named .xls or .mht. The page inside is read with the web-page reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "spreadsheet/html/MhtmlFormat.h"
#include "spreadsheet/html/MimeDocument.h"
#include "tests/formats/FormatsTestSupport.h"
#include "util/Utf.h"

namespace {

using formatstest::CellMap;
using formatstest::CellsOf;
using formatstest::Load;
using formatstest::Refusal;
using ::testing::HasSubstr;

// A single-sheet workbook as a spreadsheet saves it: quoted-printable in us-ascii, characters
// beyond ASCII as references, lines broken softly inside tags and words.
constexpr char kOneSheet[] =
    "MIME-Version: 1.0\r\n"
    "X-Document-Type: Workbook\r\n"
    "Content-Type: multipart/related;\r\n"
    "\tboundary=\"----=_NextPart_01DA0000.12345678\"\r\n"
    "\r\n"
    "This document is a Single File Web Page, also known as a Web Archive file.\r\n"
    "\r\n"
    "------=_NextPart_01DA0000.12345678\r\n"
    "Content-Location: file:///C:/0A1B2C3D/Book1.htm\r\n"
    "Content-Transfer-Encoding: Quoted-Printable\r\n"
    "Content-Type: text/html; charset=\"us-ascii\"\r\n"
    "\r\n"
    "<html xmlns:o=3D\"urn:schemas-microsoft-com:office:office\">\r\n"
    "<head><meta http-equiv=3DContent-Type content=3D\"text/html; charset=3Dus-ascii\">\r\n"
    "<!--[if gte mso 9]><xml><x:ExcelWorkbook><x:ExcelWorksheets><x:ExcelWorksheet>\r\n"
    "<x:Name>Sheet1</x:Name></x:ExcelWorksheet></x:ExcelWorksheets></x:ExcelWorkbook>=\r\n"
    "</xml><![endif]--></head><body>\r\n"
    "<table x:str border=3D0><tr><td cl=\r\n"
    "ass=3Dxl65>&#25253;&#34920;</td><td>1=3D2</td></tr>\r\n"
    "<tr><td>long wo=\r\n"
    "rd</td><td align=3Dright>3.5</td></tr></table></body></html>\r\n"
    "\r\n"
    "------=_NextPart_01DA0000.12345678\r\n"
    "Content-Location: file:///C:/0A1B2C3D/Book1.files/filelist.xml\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "Content-Type: text/xml; charset=\"utf-8\"\r\n"
    "\r\n"
    "<xml><o:File HRef=3D\"filelist.xml\"/></xml>\r\n"
    "------=_NextPart_01DA0000.12345678--\r\n";

// A workbook of two sheets: the root is a frame set whose worksheet list names each sheet's
// part; the tab strip's table is no sheet.
std::string TwoSheets() {
    const std::string boundary = "----=_NextPart_two";
    auto part = [&](const std::string& location, const std::string& body) {
        return "--" + boundary + "\r\nContent-Location: file:///C:/X/" + location +
               "\r\nContent-Transfer-Encoding: quoted-printable\r\n"
               "Content-Type: text/html; charset=\"us-ascii\"\r\n\r\n" +
               body + "\r\n\r\n";
    };
    return "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"" + boundary +
           "\"\r\n\r\n" +
           part("Book1.htm",
                "<html><head><!--[if gte mso 9]><xml><x:ExcelWorkbook><x:ExcelWorksheets>\r\n"
                "<x:ExcelWorksheet><x:Name>&#19968;&#26376;</x:Name>\r\n"
                "<x:WorksheetSource HRef=3D\"Book1.files/sheet001.htm\"/></x:ExcelWorksheet>\r\n"
                "<x:ExcelWorksheet><x:Name>A&amp;B</x:Name>\r\n"
                "<x:WorksheetSource HRef=3D\"Book1.files/sheet002.htm\"/></x:ExcelWorksheet>\r\n"
                "<x:ExcelWorksheet><x:Name>Gone</x:Name>\r\n"
                "<x:WorksheetSource HRef=3D\"Book1.files/sheet009.htm\"/></x:ExcelWorksheet>\r\n"
                "</x:ExcelWorksheets></x:ExcelWorkbook></xml><![endif]--></head>\r\n"
                "<frameset rows=3D\"*,39\"><frame src=3D\"Book1.files/sheet001.htm\" "
                "name=3D\"frSheet\"><frame src=3D\"Book1.files/tabstrip.htm\"></frameset>"
                "</html>") +
           part("Book1.files/tabstrip.htm",
                "<html><body><table><tr><td>Sheet tabs</td></tr></table></body></html>") +
           part("Book1.files/sheet002.htm",
                "<html><body><table><tr><td>second</td><td>2</td></tr></table></body></html>") +
           part("Book1.files/sheet001.htm",
                "<html><body><table><tr><td>first</td></tr><tr><td>&#20013;</td></tr></table>"
                "</body></html>") +
           "--" + boundary + "--\r\n";
}

TEST(MhtmlFormat, ReadsASpreadsheetSavedAsASingleFileWebPage) {
    const auto book = Load(kOneSheet, "/data/月报.xls");
    ASSERT_EQ(book->worksheetCount(), 1);
    EXPECT_EQ(book->worksheet(0).name(), u"月报");
    EXPECT_EQ(CellsOf(*book),
              (CellMap{{{1, 1}, "报表"}, {{1, 2}, "1=2"}, {{2, 1}, "long word"}, {{2, 2}, "3.5"}}));
    // Like a web page, it opens as a target but its save is refused.
    EXPECT_STREQ(book->codec().formatName(), "single-file web page (MHTML)");
}

TEST(MhtmlFormat, ReadsEverySheetOfAFrameSetByItsList) {
    const auto book = Load(TwoSheets(), "/data/Book1.mht");
    ASSERT_EQ(book->worksheetCount(), 3);
    EXPECT_EQ(book->worksheet(0).name(), u"一月");
    EXPECT_EQ(CellsOf(*book, 0), (CellMap{{{1, 1}, "first"}, {{2, 1}, "中"}}));
    EXPECT_EQ(book->worksheet(1).name(), u"A&B");
    EXPECT_EQ(CellsOf(*book, 1), (CellMap{{{1, 1}, "second"}, {{1, 2}, "2"}}));
    // A listed sheet whose part is missing is an empty sheet, so the numbers of the others hold.
    EXPECT_EQ(book->worksheet(2).name(), u"Gone");
    EXPECT_TRUE(CellsOf(*book, 2).empty());
}

// Parts as web systems and browsers write them: base64, a charset on the part, the root named
// by the start parameter, a single HTML body, a body cut off before its closing boundary.
TEST(MhtmlFormat, ReadsThePageInItsTransferEncodingAndCharset) {
    struct Case {
        const char* name;
        std::string file;
        CellMap cells;
    };
    const std::string gbkInBase64 =  // a page in GBK that wrongly declares UTF-8 in its <meta>
        "PGh0bWw+PGhlYWQ+PG1ldGEgY2hhcnNldD0idXRmLTgiPjwvaGVhZD48Ym9keT48dGFibGU+PHRy\r\n"
        "Pjx0ZD6xqLHtPC90ZD48dGQ+vfC27jwvdGQ+PC90cj48L3RhYmxlPjwvYm9keT48L2h0bWw+\r\n";
    const Case cases[] = {
        {"Base64InTheCharsetOfThePart",
         "From: <Saved by a browser>\nMIME-Version: 1.0\nContent-Type: multipart/related; "
         "type=\"text/html\"; boundary=b1\n\n--b1\nContent-Type: text/html; charset=gb2312\n"
         "Content-Transfer-Encoding: base64\n\n" +
             gbkInBase64 + "--b1--\n",
         {{{1, 1}, "报表"}, {{1, 2}, "金额"}}},
        {"RootNamedByStart",
         "MIME-Version: 1.0\r\nContent-Type: multipart/related; start=\"<root@x>\"; "
         "boundary=\"b2\"\r\n\r\n--b2\r\nContent-Type: text/html\r\nContent-ID: <other@x>\r\n\r\n"
         "<table><tr><td>not this</td></tr></table>\r\n--b2\r\nContent-Type: text/html; "
         "charset=utf-8\r\nContent-ID: <root@x>\r\n\r\n<table><tr><td>root</td></tr></table>\r\n"
         "--b2--\r\n",
         {{{1, 1}, "root"}}},
        {"OneHtmlBody",
         "MIME-Version: 1.0\r\nContent-Type: text/html; charset=\"utf-8\"\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n<table><tr><td>=E4=B8=AD=E6=96=87"
         "</td></tr></table>=",
         {{{1, 1}, "中文"}}},
        {"CutBeforeTheClosingBoundary",
         "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=cut\n\n--cut\n"
         "Content-Type: text/html\n\n<table><tr><td>kept</td></tr></table>",
         {{{1, 1}, "kept"}}},
        {"RootWithoutATableNoListFirstTablePart",
         "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=x\n\n--x\n"
         "Content-Type: text/html\n\n<p>see below</p>\n--x\nContent-Type: image/png\n\n<table>"
         "<tr><td>no</td></tr></table>\n--x\nContent-Type: text/html\n\n<table><tr><td>yes"
         "</td></tr></table>\n--x--\n",
         {{{1, 1}, "yes"}}},
        {"BoundaryTextInsideAPart",
         "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b\n\n--b\n"
         "Content-Type: text/html\n\n<table><tr><td>--b is text</td><td>--bb</td></tr></table>\n"
         "--bb\n--b--\n",
         {{{1, 1}, "--b is text"}, {{1, 2}, "--bb"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(spreadsheet::html::IsSingleFileWebPage(c.file));
        EXPECT_EQ(CellsOf(*Load(c.file)), c.cells);
    }
}

// Chosen by what the file holds: a page named .mht is a page, a header block that is not a
// web page's is text, and a mail-like text with no MIME-Version is text.
TEST(MhtmlFormat, IsChosenByContentNeverByName) {
    EXPECT_EQ(CellsOf(*Load("<table><tr><td>plain</td></tr></table>", "/data/page.mht")),
              (CellMap{{{1, 1}, "plain"}}));
    EXPECT_EQ(CellsOf(*Load(kOneSheet, "/data/book.csv")).at({1, 1}), "报表");
    const char* const notPages[] = {
        "MIME-Version: 1.0\nContent-Type: text/plain\n\na\tb\n",
        "Content-Type: multipart/related; boundary=b\n\n--b\n\n<table></table>\n",
        "Subject: x\nMIME-Version 1.0\n\n",
        "name: value\tsecond\n1\t2\n",
    };
    for (const char* text : notPages) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(spreadsheet::html::IsSingleFileWebPage(text));
        EXPECT_NO_THROW(Load(text));  // read as delimited text
    }
}

TEST(MhtmlFormat, RefusesAPageWithoutATableAndTooManyParts) {
    EXPECT_THAT(Refusal("MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b\n\n"
                        "--b\nContent-Type: text/html\n\n<p>no table</p>\n--b--\n"),
                HasSubstr("single-file web page without a table"));
    EXPECT_THAT(Refusal("MIME-Version: 1.0\nContent-Type: multipart/related\n\n--b\n\n"),
                HasSubstr("without a table"));  // no boundary: no parts
    std::string many = "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b\n\n";
    for (int i = 0; i < 65537; ++i)
        many += "--b\n\n";
    EXPECT_THAT(Refusal(many), HasSubstr("more than 65536 parts"));
}

TEST(MimeDocument, DecodesQuotedPrintableAsMailReadersDo) {
    const std::pair<const char*, const char*> cases[] = {
        {"a=3Db", "a=b"},
        {"soft=\r\nbreak", "softbreak"},
        {"soft=  \nbreak", "softbreak"},
        {"=E4=b8=ad", "中"},
        {"stray = and =G1 and =4", "stray = and =G1 and =4"},
        {"end=", "end"},
        {"line\r\nkept", "line\r\nkept"},
    };
    for (const auto& [encoded, decoded] : cases)
        EXPECT_EQ(spreadsheet::html::DecodeTransferEncoding(encoded, " Quoted-Printable "), decoded)
            << encoded;
    EXPECT_EQ(spreadsheet::html::DecodeTransferEncoding("5Lit\r\n5paH*", "BASE64"), "中文");
    EXPECT_EQ(spreadsheet::html::DecodeTransferEncoding("as=3Dis", "8bit"), "as=3Dis");
}

TEST(MimeDocument, ParsesContentTypeParameters) {
    const spreadsheet::html::ContentType type = spreadsheet::html::ParseContentType(
        " Multipart/Related ; type=\"text/html\";\tBoundary=\"a;b\\\"c\" ; start=<x@y>; junk");
    EXPECT_EQ(type.mediaType, "multipart/related");
    EXPECT_EQ(type.Parameter("type"), "text/html");
    EXPECT_EQ(type.Parameter("boundary"), "a;b\"c");
    EXPECT_EQ(type.Parameter("start"), "<x@y>");
    EXPECT_EQ(type.Parameter("charset"), std::nullopt);
}

}  // namespace
