// OpenDocument spreadsheets, packaged (.ods) and flat (.fods).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "spreadsheet/ods/OdsFormat.h"
#include "tests/formats/FormatsTestSupport.h"

namespace {

using formatstest::CellMap;
using formatstest::CellsOf;
using formatstest::Load;
using formatstest::Refusal;
using formatstest::StoredZip;
using ::testing::HasSubstr;

const char* const kNamespaces =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" )"
    R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")";

// A flat document, or the content.xml of a package, with these tables.
std::string Flat(const std::string& tables, const std::string& styles = "") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document ") +
           kNamespaces + "><office:automatic-styles>" + styles +
           "</office:automatic-styles><office:body><office:spreadsheet>" + tables +
           "</office:spreadsheet></office:body></office:document>";
}
std::string Content(const std::string& tables) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ") +
           kNamespaces + "><office:body><office:spreadsheet>" + tables +
           "</office:spreadsheet></office:body></office:document-content>";
}

const std::string kMimetype = "application/vnd.oasis.opendocument.spreadsheet";

std::string Cell(const std::string& attributes, const std::string& content = "") {
    return "<table:table-cell " + attributes + ">" + content + "</table:table-cell>";
}

TEST(OdsFormat, ValueTypesAndTexts) {
    const std::string row1 =
        Cell(R"(office:value-type="float" office:value="1234.5")", "<text:p>1,234.50</text:p>") +
        Cell(R"(office:value-type="percentage" office:value="0.05")", "<text:p>5%</text:p>") +
        Cell(R"(office:value-type="currency" office:currency="CNY" office:value="12.5")") +
        Cell(R"(office:value-type="date" office:date-value="2024-01-05")") +
        Cell(R"(office:value-type="date" office:date-value="2024-02-29T13:45:30")") +
        Cell(R"(office:value-type="time" office:time-value="PT13H45M30S")") +
        Cell(R"(office:value-type="boolean" office:boolean-value="true")") +
        Cell(
            R"(table:formula="of:=1/0" office:value-type="float" office:value="0" calcext:value-type="error")",
            "<text:p>#DIV/0!</text:p>");
    const std::string row2 =
        Cell(R"(office:value-type="string")", "<text:p>0012</text:p>") +
        Cell(R"(office:value-type="string")",
             "<text:p><text:s/>a <text:s text:c=\"2\"/>b<text:tab/>c</text:p>") +
        Cell(R"(office:value-type="string")",
             "<text:p>line</text:p><text:p>two<text:line-break/>three</text:p>") +
        Cell(R"(office:value-type="string")",
             "<office:annotation><text:p>a note</text:p></office:annotation>"
             "<text:p>\n   <text:span>x</text:span> <text:a>y</text:a>  \n</text:p>") +
        Cell(R"(office:value-type="string" office:string-value="from attribute")",
             "<text:p>shown</text:p>") +
        Cell("", "<text:p>no type</text:p>") +
        Cell(R"(office:value-type="float" office:value="junk")", "<text:p>shown text</text:p>") +
        Cell(R"(office:value-type="date" office:date-value="1899-12-31")",
             "<text:p>12/31/1899</text:p>");
    // Results of formulas as LibreOffice and Gnumeric keep them, by what they show.
    const std::string row3 =
        Cell(R"x(table:formula="of:=TRUE()" office:value-type="float" office:value="1")x",
             "<text:p>TRUE</text:p>") +
        Cell(R"(office:value-type="float" office:value="1")", "<text:p>1</text:p>") +
        Cell(R"x(table:formula="of:=NA()" office:value-type="string" office:string-value="#N/A")x",
             "<text:p>#N/A</text:p>") +
        Cell(R"(office:value-type="string")", "<text:p>#N/A</text:p>");
    const std::string tables = "<table:table table:name=\"数据\"><table:table-row>" + row1 +
                               "</table:table-row><table:table-row>" + row2 +
                               "</table:table-row><table:table-row>" + row3 +
                               "</table:table-row></table:table>";
    const CellMap expected = {
        {{1, 1}, "n:1234.5"},
        {{1, 2}, "n:0.05"},
        {{1, 3}, "c:12.5"},
        {{1, 4}, "d:45296"},
        {{1, 5}, "d:45351.5732638889"},
        {{1, 6}, "d:0.573263888888889"},
        {{1, 7}, "b:1"},
        {{1, 8}, "e:7"},
        {{2, 1}, "0012"},
        {{2, 2}, " a   b\tc"},
        {{2, 3}, "line\ntwo\nthree"},
        {{2, 4}, "x y"},
        {{2, 5}, "from attribute"},
        {{2, 6}, "no type"},
        {{2, 7}, "shown text"},
        {{2, 8}, "12/31/1899"},
        {{3, 1}, "b:1"},
        {{3, 2}, "n:1"},
        {{3, 3}, "e:42"},
        {{3, 4}, "#N/A"},
    };
    const auto flat = Load(Flat(tables), "/data/book.fods");
    EXPECT_EQ(flat->worksheet(0).name(), u"数据");
    EXPECT_EQ(CellsOf(*flat), expected);
    const auto packaged =
        Load(StoredZip({{"mimetype", kMimetype}, {"content.xml", Content(tables)}}));
    EXPECT_EQ(CellsOf(*packaged), expected);
}

TEST(OdsFormat, RepeatsCoveredCellsHiddenTablesAndRowGroups) {
    const std::string tables = R"(
      <table:table table:name="First">
        <table:table-column table:number-columns-repeated="16384"/>
        <table:table-header-rows><table:table-row>
          <table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="2" office:value-type="string"><text:p>merged</text:p></table:table-cell>
          <table:covered-table-cell/>
          <table:table-cell table:number-columns-repeated="3" office:value-type="float" office:value="7"/>
          <table:table-cell table:number-columns-repeated="16378"/>
        </table:table-row></table:table-header-rows>
        <table:table-row-group><table:table-row table:number-rows-repeated="2">
          <table:covered-table-cell table:number-columns-repeated="2"/>
          <table:table-cell office:value-type="string"><text:p>twice</text:p></table:table-cell>
        </table:table-row></table:table-row-group>
        <table:table-row table:number-rows-repeated="1048572"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>
        <table:table-row><table:table-cell office:value-type="string"><text:p>last row</text:p></table:table-cell></table:table-row>
        <table:table-row table:number-rows-repeated="1000000000"><table:table-cell table:number-columns-repeated="1000000000"/></table:table-row>
      </table:table>
      <table:table table:name="Hidden" table:style-name="ta2"><table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row></table:table>)";
    const auto book = Load(Flat(tables, R"(<style:style style:name="ta2" style:family="table">
        <style:table-properties table:display="false"/></style:style>)"));
    ASSERT_EQ(book->worksheetCount(), 2);
    EXPECT_EQ(CellsOf(*book, 0), (CellMap{{{1, 1}, "merged"},
                                          {{1, 3}, "n:7"},
                                          {{1, 4}, "n:7"},
                                          {{1, 5}, "n:7"},
                                          {{2, 3}, "twice"},
                                          {{3, 3}, "twice"},
                                          {{1048576, 1}, "last row"}}));
    EXPECT_EQ(book->worksheet(0).visibility(), spreadsheet::SheetVisibility::Visible);
    EXPECT_EQ(book->worksheet(1).name(), u"Hidden");
    EXPECT_EQ(book->worksheet(1).visibility(), spreadsheet::SheetVisibility::Hidden);
}

TEST(OdsFormat, RefusesWhatWouldNotFitOrCannotBeRead) {
    const std::string oneValue =
        R"(<table:table-cell office:value-type="float" office:value="1" table:number-columns-repeated="16384"/>)";
    EXPECT_THAT(
        Refusal(Flat("<table:table><table:table-row table:number-rows-repeated=\"1048576\">" +
                     oneValue + "</table:table-row></table:table>")),
        HasSubstr("holds more than 16777216 cells"));
    EXPECT_THAT(Refusal(Flat(R"(<table:table><table:table-row>
        <table:table-cell table:number-columns-repeated="16384"/>)" +
                             oneValue + "</table:table-row></table:table>")),
                HasSubstr("beyond the last column"));
    EXPECT_THAT(
        Refusal(Flat("<table:table><table:table-row table:number-rows-repeated=\"1048576\"/>"
                     "<table:table-row>" +
                     Cell(R"(office:value-type="float" office:value="1")") +
                     "</table:table-row></table:table>")),
        HasSubstr("beyond the last row"));
    std::string spaces;
    for (int i = 0; i < 3000; ++i)
        spaces += "<text:s text:c=\"99999999\"/>";
    EXPECT_THAT(Refusal(Flat("<table:table><table:table-row>" +
                             Cell("", "<text:p>" + spaces + "</text:p>") +
                             "</table:table-row></table:table>")),
                HasSubstr("more spaces"));

    EXPECT_THAT(Refusal(StoredZip({{"mimetype", kMimetype},
                                   {"META-INF/manifest.xml", "<manifest:encryption-data/>"},
                                   {"content.xml", "\x01\x02"}})),
                HasSubstr("password-protected"));
    EXPECT_THAT(Refusal(StoredZip({{"mimetype", kMimetype}})), HasSubstr("no part content.xml"));
    EXPECT_THAT(Refusal(StoredZip({{"mimetype", kMimetype}, {"content.xml", "<a><b></a>"}})),
                HasSubstr("damaged XML"));
    EXPECT_EQ(Refusal(Flat("")), "(loaded)");
}

TEST(OdsFormat, APackageIsKnownByItsMediaTypeWhereverItStands) {
    using spreadsheet::ods::IsOpenDocumentSpreadsheet;
    const std::string content = Content("<table:table/>");
    EXPECT_TRUE(
        IsOpenDocumentSpreadsheet(StoredZip({{"mimetype", kMimetype}, {"content.xml", content}})));
    EXPECT_TRUE(IsOpenDocumentSpreadsheet(
        StoredZip({{"content.xml", content}, {"mimetype", kMimetype + "-template"}})));
    EXPECT_FALSE(IsOpenDocumentSpreadsheet(StoredZip(
        {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content}})));
    EXPECT_FALSE(IsOpenDocumentSpreadsheet(StoredZip({{"[Content_Types].xml", "<Types/>"}})));
    EXPECT_EQ(
        Load(StoredZip({{"content.xml", content}, {"mimetype", kMimetype}}))->worksheetCount(), 1);
}

}  // namespace
