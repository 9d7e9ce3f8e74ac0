// XML Spreadsheet 2003 documents as Office and report servers write them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/formats/FormatsTestSupport.h"

namespace {

using formatstest::CellMap;
using formatstest::CellsOf;
using formatstest::Load;
using formatstest::Refusal;
using ::testing::HasSubstr;

const std::string kHead = R"(<?xml version="1.0"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:o="urn:schemas-microsoft-com:office:office"
 xmlns:x="urn:schemas-microsoft-com:office:excel"
 xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"
 xmlns:html="http://www.w3.org/TR/REC-html40">)";

std::string Document(const std::string& body) {
    return kHead + body + "</Workbook>";
}

TEST(XmlSpreadsheet, TypesIndexesMergesAndStyles) {
    const auto book = Load(Document(R"(
 <Styles>
  <Style ss:ID="Default" ss:Name="Normal"><NumberFormat/></Style>
  <Style ss:ID="date"><NumberFormat ss:Format="Short Date"/></Style>
  <Style ss:ID="iso"><NumberFormat ss:Format="yyyy\-mm\-dd"/></Style>
  <Style ss:ID="money"><NumberFormat ss:Format="Currency"/></Style>
  <Style ss:ID="inherits" ss:Parent="iso"><Font ss:Bold="1"/></Style>
  <Style ss:ID="percent"><NumberFormat ss:Format="0.00%"/></Style>
 </Styles>
 <Worksheet ss:Name="数据">
  <Table ss:ExpandedColumnCount="9" ss:ExpandedRowCount="9">
   <Row>
    <Cell><Data ss:Type="String">名称</Data></Cell>
    <Cell ss:MergeAcross="2"><Data ss:Type="String">merged</Data></Cell>
    <Cell><Data ss:Type="Number">1234.5</Data></Cell>
   </Row>
   <Row ss:Index="3" ss:StyleID="date">
    <Cell><Data ss:Type="Number">45296</Data></Cell>
    <Cell ss:StyleID="iso"><Data ss:Type="Number">45297</Data></Cell>
    <Cell ss:StyleID="inherits"><Data ss:Type="Number">45298</Data></Cell>
    <Cell ss:StyleID="money"><Data ss:Type="Number">12.5</Data></Cell>
    <Cell ss:StyleID="percent"><Data ss:Type="Number">0.05</Data></Cell>
    <Cell ss:Index="8" ss:StyleID="Default"><Data ss:Type="DateTime">2024-02-29T13:45:30.000</Data></Cell>
   </Row>
   <Row ss:Span="2"/>
   <Row>
    <Cell><Data ss:Type="Boolean">1</Data></Cell>
    <Cell><Data ss:Type="Boolean">0</Data></Cell>
    <Cell ss:Formula="=1/0"><Data ss:Type="Error">#DIV/0!</Data></Cell>
    <Cell><Data ss:Type="String">0012</Data></Cell>
    <Cell><Data ss:Type="String">  spaces  </Data></Cell>
    <Cell><Data ss:Type="String">line&#10;break</Data></Cell>
    <Cell><ss:Data ss:Type="String" xmlns="http://www.w3.org/TR/REC-html40"><B>rich</B> <Font html:Color="#FF0000">text</Font></ss:Data></Cell>
    <Cell><Data ss:Type="Number">not a number</Data></Cell>
    <Cell><Comment><Data>a comment</Data></Comment></Cell>
   </Row>
  </Table>
 </Worksheet>
 <Worksheet ss:Name="隐藏">
  <Table><Row><Cell><Data ss:Type="Number">-0.125</Data></Cell></Row></Table>
  <WorksheetOptions xmlns="urn:schemas-microsoft-com:office:excel"><Visible>SheetHidden</Visible></WorksheetOptions>
 </Worksheet>
 <Worksheet ss:Name="Empty"/>)"));
    ASSERT_EQ(book->worksheetCount(), 3);
    EXPECT_EQ(book->worksheet(0).name(), u"数据");
    EXPECT_EQ(CellsOf(*book, 0), (CellMap{{{1, 1}, "名称"},
                                          {{1, 2}, "merged"},
                                          {{1, 5}, "n:1234.5"},
                                          {{3, 1}, "d:45296"},
                                          {{3, 2}, "d:45297"},
                                          {{3, 3}, "d:45298"},
                                          {{3, 4}, "c:12.5"},
                                          {{3, 5}, "n:0.05"},
                                          {{3, 8}, "d:45351.5732638889"},
                                          {{7, 1}, "b:1"},
                                          {{7, 2}, "b:0"},
                                          {{7, 3}, "e:7"},
                                          {{7, 4}, "0012"},
                                          {{7, 5}, "  spaces  "},
                                          {{7, 6}, "line\nbreak"},
                                          {{7, 7}, "rich text"},
                                          {{7, 8}, "not a number"}}));
    EXPECT_EQ(book->worksheet(1).visibility(), spreadsheet::SheetVisibility::Hidden);
    EXPECT_EQ(CellsOf(*book, 1), (CellMap{{{1, 1}, "n:-0.125"}}));
    EXPECT_EQ(book->worksheet(2).cellCount(), 0u);
    EXPECT_FALSE(book->date1904());
}

TEST(XmlSpreadsheet, DatesFollowTheWorkbooksDateSystem) {
    const auto book = Load(Document(R"(
 <ExcelWorkbook xmlns="urn:schemas-microsoft-com:office:excel"><Date1904/></ExcelWorkbook>
 <Worksheet ss:Name="S"><Table><Row>
  <Cell><Data ss:Type="DateTime">2024-01-05T00:00:00.000</Data></Cell>
  <Cell><Data ss:Type="DateTime">1899-12-31T00:00:00.000</Data></Cell>
 </Row></Table></Worksheet>)"));
    EXPECT_TRUE(book->date1904());
    // 45296 - 1462; a day the date system has no serial for stays its text.
    EXPECT_EQ(CellsOf(*book), (CellMap{{{1, 1}, "d:43834"}, {{1, 2}, "1899-12-31T00:00:00.000"}}));
}

TEST(XmlSpreadsheet, OtherPrefixesAndADeclaredChineseEncodingReadTheSame) {
    const std::string gbk = "\xd5\xc5\xc8\xfd";  // 张三
    const auto book = Load(
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
        "<s:Workbook xmlns:s=\"urn:schemas-microsoft-com:office:spreadsheet\">"
        "<s:Worksheet s:Name=\"" +
        gbk +
        "\"><s:Table><s:Row><s:Cell s:Index=\"2\">"
        "<s:Data s:Type=\"String\">" +
        gbk +
        "</s:Data></s:Cell></s:Row></s:Table></s:Worksheet>"
        "</s:Workbook>");
    EXPECT_EQ(book->worksheet(0).name(), u"张三");
    EXPECT_EQ(CellsOf(*book), (CellMap{{{1, 2}, "张三"}}));
}

TEST(XmlSpreadsheet, RefusesDamagedMarkupAndIndexesOutsideTheSheet) {
    EXPECT_THAT(Refusal(Document("<Worksheet><Table><Row>")), HasSubstr("damaged XML"));
    EXPECT_THAT(
        Refusal(Document(R"(<Worksheet><Table><Row ss:Index="1048577"/></Table></Worksheet>)")),
        HasSubstr("row index outside 1 to 1048576"));
    EXPECT_THAT(Refusal(Document(
                    R"(<Worksheet><Table><Row><Cell ss:Index="0"/></Row></Table></Worksheet>)")),
                HasSubstr("column index outside 1 to 16384"));
    EXPECT_THAT(
        Refusal(Document(R"(<Worksheet><Table><Row><Cell ss:Index="16384" ss:MergeAcross="5"/>
            <Cell><Data ss:Type="String">x</Data></Cell></Row></Table></Worksheet>)")),
        HasSubstr("beyond the last column"));
    // A document type's entities are never expanded.
    const auto book = Load(R"(<?xml version="1.0"?><!DOCTYPE Workbook [<!ENTITY a "aaaaaaaaaa">
        <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
        <Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"><Worksheet><Table><Row>
        <Cell><Data>&b;</Data></Cell></Row></Table></Worksheet></Workbook>)");
    EXPECT_EQ(CellsOf(*book), (CellMap{{{1, 1}, "&b;"}}));
}

}  // namespace
