// Round trips through .xls targets that LibreOffice, Spreadsheet::WriteExcel and Gnumeric made,
// and through the sample workbooks: written, saved, and read back by xlrd, LibreOffice and
// Spreadsheet::ParseExcel. A missing tool skips its test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "spreadsheet/cfb/CompoundFile.h"
#include "spreadsheet/xls/SstWriter.h"
#include "spreadsheet/xls/XlsCodec.h"
#include "spreadsheet/xls/XlsFormat.h"
#include "spreadsheet/xls/XlsWriter.h"
#include "tests/cfb/TreeHelpers.h"
#include "tests/xls/BiffBuilder.h"
#include "tests/xls/StrictSst.h"
#include "tests/xls/XlsFilesSupport.h"
#include "tests/xls/XlsTestSupport.h"
#include "util/Ascii.h"
#include "util/Env.h"
#include "util/Utf.h"

namespace {

using namespace xlsfiles;
using spreadsheet::Cell;
using spreadsheet::CellType;
using spreadsheet::SpreadsheetError;
using spreadsheet::Workbook;
using spreadsheet::xls::LoadXls;
using spreadsheet::xls::XlsCodec;

const char* const kFods = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="5cm"/></style:style>
  <style:style style:name="co2" style:family="table-column"><style:table-column-properties style:column-width="2.5cm"/></style:style>
  <number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-integer-digits="1"/></number:number-style>
  <style:style style:name="ce1" style:family="table-cell" style:parent-style-name="Default"><style:text-properties fo:font-weight="bold"/></style:style>
  <style:style style:name="ce2" style:family="table-cell" style:parent-style-name="Default" style:data-style-name="N2"/>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="报表">
   <table:table-column table:style-name="co1"/><table:table-column table:style-name="co2" table:number-columns-repeated="4"/>
   <table:table-row>
    <table:table-cell table:style-name="ce1" office:value-type="string"><text:p>姓名</text:p></table:table-cell>
    <table:table-cell table:style-name="ce1" office:value-type="string"><text:p>金额</text:p></table:table-cell>
    <table:table-cell table:style-name="ce1" office:value-type="string"><text:p>两倍</text:p></table:table-cell>
    <table:table-cell table:number-columns-spanned="2" office:value-type="string"><text:p>合并的标题</text:p></table:table-cell><table:covered-table-cell/>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>张三</text:p></table:table-cell>
    <table:table-cell table:style-name="ce2" office:value-type="float" office:value="12.5"><text:p>12.50</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.B2]*2" office:value-type="float" office:value="25"><text:p>25</text:p></table:table-cell>
    <table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>李四</text:p></table:table-cell>
    <table:table-cell table:style-name="ce2" office:value-type="float" office:value="-3"><text:p>-3.00</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.B3]*2" office:value-type="float" office:value="-6"><text:p>-6</text:p></table:table-cell>
   </table:table-row>
  </table:table>
  <table:table table:name="Second">
   <table:table-row><table:table-cell office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell><table:table-cell office:value-type="string"><text:p>keep me</text:p></table:table-cell></table:table-row>
  </table:table>
 </office:spreadsheet></office:body></office:document>
)";

std::vector<Written> MergeLikeWrites() {
    return {
        {4, 1, Written::Text, 0, u"王五"},
        {4, 2, Written::Number, 99.25, {}},
        {4, 3, Written::Text, 0, Repeat(u"长文本", 120)},
        {4, 4, Written::Text, 0, u"110101199003071234"},
        {5, 1, Written::Text, 0, u"0012"},
        {5, 2, Written::Date, 45296, {}},  // 2024-01-05
        {5, 3, Written::Text, 0, u" 12 "},
        // Over a formula: in LibreOffice's file the first cell of a shared formula that C3 uses.
        {2, 3, Written::Text, 0, u"替换公式"},
        {2, 1, Written::Text, 0, u""},  // emptied: a blank keeps the format
        {40, 6, Written::Number, 1e-5, {}},
        {6, 1, Written::Text, 0, u"😀 outside the BMP"},
    };
}

TEST(XlsFiles, RoundTripThroughAWorkbookLibreOfficeMade) {
    if (!Have("soffice"))
        GTEST_SKIP() << "LibreOffice (soffice) missing";
    TempDir dir;
    WriteAll(dir.File("made.fods"), kFods);
    ASSERT_EQ(RunShell("soffice -env:UserInstallation=file://" + LibreOfficeProfile().string() +
                       " --headless --convert-to xls --outdir " + Quote(dir.path()) + " " +
                       Quote(dir.File("made.fods")) + " >/dev/null 2>&1"),
              0);
    ASSERT_TRUE(fs::exists(dir.File("made.xls")));
    RoundTrip(dir, dir.File("made.xls"), 0, MergeLikeWrites());
}

const char* const kWriteExcelScript = R"(
use utf8;
use Spreadsheet::WriteExcel;
my $wb = Spreadsheet::WriteExcel->new($ARGV[0]) or die;
my $ws = $wb->add_worksheet('数据');
my $bold = $wb->add_format(bold => 1);
my $money = $wb->add_format(num_format => '0.00');
my $centred = $wb->add_format(bold => 1, align => 'center');
$ws->set_column(0, 0, 24);
$ws->set_row(6, 30);
$ws->write(0, 0, '姓名', $bold); $ws->write(0, 1, 'Amount', $bold);
$ws->write(1, 0, 'Alice'); $ws->write(1, 1, 12.5, $money); $ws->write_formula(1, 2, '=B2*2');
$ws->write(2, 0, '中文'); $ws->write(2, 1, 3); $ws->write(2, 3, 'x');
$ws->merge_range(7, 0, 7, 2, 'merged', $centred);
my $ws2 = $wb->add_worksheet('Other');
$ws2->write(0, 0, 'keep'); $ws2->write(0, 1, 3);
$wb->close;
)";

TEST(XlsFiles, RoundTripThroughAWorkbookSpreadsheetWriteExcelMade) {
    if (RunShell("perl -MSpreadsheet::WriteExcel -e 1 2>/dev/null") != 0)
        GTEST_SKIP() << "Spreadsheet::WriteExcel missing";
    TempDir dir;
    WriteAll(dir.File("make.pl"), kWriteExcelScript);
    ASSERT_EQ(RunShell("perl " + Quote(dir.File("make.pl")) + " " + Quote(dir.File("made.xls"))),
              0);
    RoundTrip(dir, dir.File("made.xls"), 0, MergeLikeWrites());
}

// Gnumeric lays out its own files: the WriteExcel workbook, saved again by ssconvert.
TEST(XlsFiles, RoundTripThroughAWorkbookGnumericWrote) {
    if (RunShell("perl -MSpreadsheet::WriteExcel -e 1 2>/dev/null") != 0 || !Have("ssconvert"))
        GTEST_SKIP() << "Spreadsheet::WriteExcel or Gnumeric's ssconvert missing";
    TempDir dir;
    WriteAll(dir.File("make.pl"), kWriteExcelScript);
    ASSERT_EQ(RunShell("perl " + Quote(dir.File("make.pl")) + " " + Quote(dir.File("perl.xls"))),
              0);
    ASSERT_EQ(RunShell("ssconvert --export-type=Gnumeric_Excel:excel_biff8 " +
                       Quote(dir.File("perl.xls")) + " " + Quote(dir.File("made.xls")) +
                       " >/dev/null 2>&1"),
              0);
    RoundTrip(dir, dir.File("made.xls"), 0, MergeLikeWrites());
}

// A target whose shared strings carry phonetic blocks and formatting runs, long strings among
// them, so that the save moves strings to new records and splits characters early: xlrd and
// LibreOffice read every text of the saved file as it was, and the written ones.
TEST(XlsFiles, SharedStringsWithPhoneticBlocksReadBackInOtherReaders) {
    using namespace xlstest;
    if (!PythonHasXlrd())
        GTEST_SKIP() << "python3-xlrd missing";
    std::vector<std::u16string> texts;
    std::string sst;
    {
        std::vector<std::pair<std::u16string, std::string>> file;
        for (std::uint16_t k = 0; k < 60; ++k)
            file.push_back({std::u16string(40 + 173 * k % 900, k % 2 ? u'漢' : u'k'),
                            PhoneticBlock(std::u16string(2 + k % 9, u'カ'), 1)});
        file.push_back({std::u16string(6000, u'東'), PhoneticBlock(u"ヒガシ", 6000)});
        SstWriter writer(sst, static_cast<std::uint32_t>(file.size()),
                         static_cast<std::uint32_t>(file.size()));
        for (std::size_t i = 0; i < file.size(); ++i) {
            writer.Add(file[i].first, i % 3 ? std::string() : U16(0) + U16(1), file[i].second);
            texts.push_back(file[i].first);
        }
        writer.Finish();
    }
    auto globals = StandardXfs();
    globals.push_back(sst);
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < texts.size(); ++i)
        cells.push_back(LabelSst(static_cast<std::uint16_t>(i), 0, static_cast<std::uint32_t>(i)));
    spreadsheet::cfb::CompoundFile made;
    made.root().children = {cfbtest::Stream("Workbook", BuildStream(globals, {{u"S", cells}}))};

    TempDir dir;
    const fs::path target = dir.File("phonetic.xls");
    WriteAll(target, made.Serialize({}));
    const std::vector<Written> writes = {{200, 1, Written::Text, 0, u"新的文本"},
                                         {201, 1, Written::Text, 0, Repeat(u"追加", 3000)},
                                         {202, 1, Written::Text, 0, u"n"}};
    {
        auto wb = Load(target);
        WriteCells(*wb, 0, writes);
        wb->Save(util::Env::Default());
    }
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < texts.size(); ++i)
        expected.push_back("S|" + std::to_string(i + 1) + "|1|T:" + util::Utf16ToUtf8(texts[i]));
    for (const auto& w : writes)
        expected.push_back("S|" + std::to_string(w.row) + "|1|T:" + util::Utf16ToUtf8(w.text));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(XlrdDump(dir, target), expected);
    if (!Have("soffice"))
        return;
    const auto sheets = LibreOfficeCsv(dir, target, "phonetic");
    ASSERT_EQ(sheets.size(), 1u);
    const auto grid = ParseCsv(sheets.begin()->second);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(CsvCell(grid, static_cast<int>(i + 1), 1), util::Utf16ToUtf8(texts[i])) << i;
    for (const auto& w : writes)
        EXPECT_EQ(CsvCell(grid, w.row, 1), util::Utf16ToUtf8(w.text)) << w.row;
}

// Each BIFF8 sample takes written cells (over an existing cell, in a new row far below, a date)
// and xlrd reads them back with every other cell as it was.
TEST(XlsFiles, EveryBiff8SampleTakesWrittenCells) {
    if (!PythonHasXlrd())
        GTEST_SKIP() << "python3-xlrd missing";
    TempDir dir;
    const std::vector<Written> cells = {
        {1, 1, Written::Number, 4321.5, {}},
        {2, 2, Written::Text, 0, u"写入的文本"},
        {300, 10, Written::Text, 0, Repeat(u"long ", 80)},
        {301, 1, Written::Date, 45296, {}},
    };
    for (const auto& sample : SampleWorkbooks()) {
        SCOPED_TRACE(sample.string());
        const fs::path target = dir.File("sample.xls");
        fs::copy_file(sample, target, fs::copy_options::overwrite_existing);
        auto wb = Load(target);
        if (dynamic_cast<XlsCodec&>(wb->codec()).document().version !=
                spreadsheet::xls::BiffVersion::Biff8 ||
            wb->worksheetCount() == 0)
            continue;
        const auto before = XlrdDump(dir, target);
        const std::string sheetName = util::Utf16ToUtf8(wb->worksheet(0).name());
        WriteCells(*wb, 0, cells);
        wb->Save(util::Env::Default());
        EXPECT_EQ(XlrdDump(dir, target), ExpectedAfter(before, sheetName, cells));
        xlstest::ExpectConsistentCellIndex(
            spreadsheet::cfb::CompoundFile::Parse(ReadAll(target)).ReadStream("Workbook"));
    }
}

}  // namespace
