// Two independent readers agree: every cell value our engine gives (as the application returns
// it) matches what python3-xlrd reads from the same file, for the sample workbooks Debian ships
// and for workbooks LibreOffice, Gnumeric and Spreadsheet::WriteExcel write at test time.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "spreadsheet/application/WorkbookFile.h"
#include "spreadsheet/core/CellValues.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"
#include "util/Env.h"
#include "util/OleDate.h"
#include "util/Utf.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TemporaryDirectory;

constexpr const char* kPython = "/usr/bin/python3";
const std::string kDumper = EXCELMERGE_SOURCE_DIR "/tests/xls/readers/xlrd_cells.py";

// One cell's value in a form both readers can be compared in.
struct Value {
    std::string kind;       // text, number, date, bool, error
    std::string text;       // text; date "YYYY-MM-DD HH:MM:SS"; bool "true"/"false"; error code
    double number = 0;      // number (and the serial of an xlrd date)
    bool currency = false;  // ours: a currency amount, exact to 1/10000 only
};

using CellKey = std::tuple<std::string, int, int>;  // sheet name, row, column (1-based)

struct Reading {
    std::vector<std::string> sheets;
    std::map<CellKey, Value> cells;
    int dateMode = 0;
};

std::string DateText(const util::DateTimeParts& p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second);
    return buffer;
}

Reading ReadWithEngine(const std::string& path) {
    Reading reading;
    std::unique_ptr<spreadsheet::Workbook> book =
        spreadsheet::OpenWorkbookFile(path, util::Env::Default());
    reading.dateMode = book->date1904() ? 1 : 0;
    for (int s = 0; s < book->worksheetCount(); ++s) {
        const spreadsheet::Worksheet& sheet = book->worksheet(s);
        const std::string name = util::Utf16ToUtf8(sheet.name());
        reading.sheets.push_back(name);
        sheet.ForEachCell([&](spreadsheet::CellRef ref, const spreadsheet::Cell& cell) {
            const automation::Variant v = spreadsheet::CellValue(*book, &cell);
            Value value;
            switch (v.type()) {
                case automation::VarType::Empty:
                    return;
                case automation::VarType::String:
                    value.kind = "text";
                    value.text = util::Utf16ToUtf8(v.text());
                    break;
                case automation::VarType::R8:
                    value.kind = "number";
                    value.number = v.doubleValue();
                    break;
                case automation::VarType::Currency:
                    value.kind = "number";
                    value.number = static_cast<double>(v.currencyScaled()) / 10000.0;
                    value.currency = true;
                    break;
                case automation::VarType::Date: {
                    value.kind = "date";
                    auto parts = util::OleDateToParts(v.doubleValue());
                    value.text = parts ? DateText(*parts) : "invalid";
                    break;
                }
                case automation::VarType::Bool:
                    value.kind = "bool";
                    value.text = v.boolValue() ? "true" : "false";
                    break;
                case automation::VarType::Error: {
                    value.kind = "error";
                    auto error = spreadsheet::CellErrorFromCode(v.errorCode());
                    value.text = error ? std::to_string(static_cast<int>(*error)) : "unknown";
                    break;
                }
                default:
                    value.kind = std::string("unexpected ") + automation::VarTypeName(v.type());
            }
            reading.cells[{name, ref.row, ref.column}] = value;
        });
    }
    return reading;
}

// Empty optional with the reason when xlrd cannot read the file.
std::optional<Reading> ReadWithXlrd(const std::string& path, std::string* error) {
    testsupport::ProcessResult run = testsupport::RunProcess(kPython, {kDumper, path});
    if (!run.started || run.exitCode != 0) {
        *error = "xlrd cannot read " + path + ": " + run.errors;
        return std::nullopt;
    }
    const QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.output)).object();
    Reading reading;
    reading.dateMode = root["datemode"].toInt();
    for (const QJsonValue& sheetValue : root["sheets"].toArray()) {
        const QJsonObject sheet = sheetValue.toObject();
        const std::string name = sheet["name"].toString().toStdString();
        reading.sheets.push_back(name);
        for (const QJsonValue& cellValue : sheet["cells"].toArray()) {
            const QJsonArray cell = cellValue.toArray();
            Value value;
            value.kind = cell[2].toString().toStdString();
            const QJsonValue v = cell[3];
            if (value.kind == "number") {
                value.number = v.toDouble();
            } else if (value.kind == "bool") {
                value.text = v.toBool() ? "true" : "false";
            } else if (value.kind == "error") {
                value.text = std::to_string(v.toInt());
            } else {
                value.text = v.toString().toStdString();
            }
            if (value.kind == "date")
                value.number = cell[4].toDouble();
            reading.cells[{name, cell[0].toInt(), cell[1].toInt()}] = value;
        }
    }
    return reading;
}

std::string Describe(const Value& v) {
    std::ostringstream out;
    out << v.kind << " ";
    if (v.kind == "number")
        out.precision(17), out << v.number;
    else
        out << '"' << v.text << '"';
    return out.str();
}

// Where xlrd is wrong and we are right, the reason; empty when the two must simply agree.
std::string XlrdIsWrong(const Value& ours, const Value& xlrd, int dateMode) {
    // Serial 60 of the 1900 date system is the phantom 29 February 1900 that the spreadsheet
    // application shows; the platform's calendar has no such day, so we give 1 March (as the
    // application does through automation). xlrd counts serial 60 as 28 February, a day early.
    if (ours.kind == "date" && xlrd.kind == "date" && dateMode == 0 && xlrd.number >= 60 &&
        xlrd.number < 61 && ours.text.starts_with("1900-03-01"))
        return "xlrd puts the phantom 1900-02-29 on 28 February";
    return {};
}

bool Same(const Value& ours, const Value& xlrd) {
    if (ours.kind != xlrd.kind)
        return false;
    if (ours.kind != "number")
        return ours.text == xlrd.text;
    if (ours.currency)
        return std::fabs(ours.number - xlrd.number) <= 0.00005;
    return ours.number == xlrd.number;
}

// Compares the two readings and returns how many cells both had.
std::size_t ExpectAgreement(const std::string& path) {
    SCOPED_TRACE(path);
    std::string error;
    std::optional<Reading> xlrd = ReadWithXlrd(path, &error);
    if (!xlrd) {
        ADD_FAILURE() << error;
        return 0;
    }
    Reading ours;
    try {
        ours = ReadWithEngine(path);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "our engine refuses " << path << ": " << e.what();
        return 0;
    }
    EXPECT_EQ(ours.sheets, xlrd->sheets);
    EXPECT_EQ(ours.dateMode, xlrd->dateMode);
    std::vector<std::string> differences;
    auto note = [&](const CellKey& key, const std::string& what) {
        if (differences.size() < 25)
            differences.push_back(std::get<0>(key) + " R" + std::to_string(std::get<1>(key)) + "C" +
                                  std::to_string(std::get<2>(key)) + ": " + what);
        else if (differences.size() == 25)
            differences.push_back("...");
    };
    for (const auto& [key, value] : xlrd->cells) {
        auto it = ours.cells.find(key);
        if (it == ours.cells.end())
            note(key, "we have no value, xlrd " + Describe(value));
        else if (!Same(it->second, value) && XlrdIsWrong(it->second, value, xlrd->dateMode).empty())
            note(key, "we " + Describe(it->second) + ", xlrd " + Describe(value));
    }
    for (const auto& [key, value] : ours.cells)
        if (!xlrd->cells.count(key))
            note(key, "we " + Describe(value) + ", xlrd no value");
    std::string all;
    for (const std::string& d : differences)
        all += "\n  " + d;
    EXPECT_TRUE(differences.empty()) << differences.size() << " cells differ:" << all;
    return xlrd->cells.size();
}

bool HaveXlrd() {
    return testsupport::RunProcess(kPython, {"-c", "import xlrd"}).exitCode == 0;
}

#define REQUIRE_XLRD() \
    if (!HaveXlrd())   \
    GTEST_SKIP() << "python3-xlrd is missing (/usr/bin/python3 -c 'import xlrd')"

TEST(ReadersAgree, DebianSampleWorkbooks) {
    REQUIRE_XLRD();
    const std::vector<std::string> samples = testsupport::DebianSampleWorkbooks();
    if (samples.empty())
        GTEST_SKIP() << "no sample workbooks: install libspreadsheet-parseexcel-perl, python3-xlrd";
    std::size_t cells = 0;
    for (const std::string& path : samples)
        cells += ExpectAgreement(path);
    EXPECT_GT(cells, 100u);
}

// Spreadsheet::WriteExcel's example programs, run in a copy of their folder (some read text
// files beside them): charts, comments, merged cells, dates, formats, Unicode in many code pages.
TEST(ReadersAgree, SpreadsheetWriteExcelExamples) {
    REQUIRE_XLRD();
    const std::string examples = "/usr/share/doc/libspreadsheet-writeexcel-perl/examples";
    if (!fs::exists(examples) || !testsupport::HaveProgram("perl"))
        GTEST_SKIP() << "Spreadsheet::WriteExcel's examples are missing";
    TemporaryDirectory dir;
    fs::copy(examples, dir.path(), fs::copy_options::recursive);
    // Programs that need a web server, a mail program, Windows, or write 10 MB.
    const std::vector<std::string> skipped = {
        "bigfile", "cgi", "mod_perl1", "mod_perl2", "win32ole", "sendmail", "gen_examples_pod"};
    int written = 0;
    for (const std::string& script : testsupport::FilesIn(dir.path(), ".pl")) {
        const std::string stem = fs::path(script).stem().string();
        if (std::find(skipped.begin(), skipped.end(), stem) != skipped.end())
            continue;
        testsupport::RunProcess("perl", {script}, 60, dir.path());
    }
    for (const std::string& xls : testsupport::FilesIn(dir.path(), ".xls")) {
        ++written;
        if (xls.ends_with("/unicode_list.xls")) {
            // Every UTF-16 code unit as a one-character text, the lone surrogates U+D800 to
            // U+DFFF among them: xlrd decodes shared strings strictly and gives up on the
            // first lone surrogate, so it cannot read this file at all. We read it whole.
            const Reading ours = ReadWithEngine(xls);
            EXPECT_GT(ours.cells.size(), 2u * 0xF000);
            continue;
        }
        ExpectAgreement(xls);
    }
    EXPECT_GT(written, 40);
}

// The same content from each writer: Chinese text, numbers, dates and a date-time (one before
// 1 March 1900), a currency amount, booleans, errors, a formula with a text result, empty cells
// between values, and two sheets.
constexpr const char* kFlatOds = R"ODS(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:styles>
<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
<number:date-style style:name="N3"><number:year number:style="long"/><number:text>-</number:text><number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/><number:text> </number:text><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/><number:text>:</number:text><number:seconds number:style="long"/></number:date-style>
<number:boolean-style style:name="N2"><number:boolean/></number:boolean-style>
<number:currency-style style:name="N4"><number:currency-symbol>¥</number:currency-symbol><number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:currency-style>
<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
<style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2"/>
<style:style style:name="ce3" style:family="table-cell" style:data-style-name="N3"/>
<style:style style:name="ce4" style:family="table-cell" style:data-style-name="N4"/>
</office:styles>
<office:body><office:spreadsheet>
<table:table table:name="数据">
<table:table-row>
<table:table-cell office:value-type="string"><text:p>名称</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="3.25"><text:p>3.25</text:p></table:table-cell>
<table:table-cell/>
<table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="2024-01-05"><text:p>2024-01-05</text:p></table:table-cell>
<table:table-cell table:style-name="ce2" office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
<table:table-cell table:formula="of:=1/0"/>
<table:table-cell table:formula="of:=[.B1]*2" office:value-type="float" office:value="6.5"><text:p>6.5</text:p></table:table-cell>
</table:table-row>
<table:table-row><table:table-cell table:number-columns-repeated="3"/><table:table-cell office:value-type="string"><text:p>空格之后</text:p></table:table-cell></table:table-row>
<table:table-row>
<table:table-cell office:value-type="float" office:value="-1234567.891"><text:p>x</text:p></table:table-cell>
<table:table-cell table:style-name="ce3" office:value-type="date" office:date-value="1900-02-27T13:45:00"><text:p>x</text:p></table:table-cell>
<table:table-cell table:style-name="ce4" office:value-type="currency" office:currency="CNY" office:value="1234.5"><text:p>x</text:p></table:table-cell>
<table:table-cell table:style-name="ce2" office:value-type="boolean" office:boolean-value="false"><text:p>FALSE</text:p></table:table-cell>
<table:table-cell table:formula="of:=&quot;公式&quot;&amp;&quot;文本&quot;" office:value-type="string" office:string-value="公式文本"><text:p>公式文本</text:p></table:table-cell>
<table:table-cell table:formula="of:=NA()"/>
</table:table-row>
</table:table>
<table:table table:name="Second">
<table:table-row><table:table-cell office:value-type="string"><text:p>第二页</text:p></table:table-cell><table:table-cell office:value-type="float" office:value="1E+15"><text:p>x</text:p></table:table-cell></table:table-row>
</table:table>
</office:spreadsheet></office:body></office:document>
)ODS";

constexpr const char* kGnumericXml = R"GNM(<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>数据</gnm:SheetName><gnm:SheetName>Second</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>
    <gnm:Sheet>
      <gnm:Name>数据</gnm:Name><gnm:MaxCol>5</gnm:MaxCol><gnm:MaxRow>3</gnm:MaxRow>
      <gnm:Cells>
        <gnm:Cell Row="0" Col="0" ValueType="60">名称</gnm:Cell>
        <gnm:Cell Row="0" Col="1" ValueType="40">3.25</gnm:Cell>
        <gnm:Cell Row="0" Col="3" ValueType="40" ValueFormat="yyyy-mm-dd">45296</gnm:Cell>
        <gnm:Cell Row="0" Col="4" ValueType="20">TRUE</gnm:Cell>
        <gnm:Cell Row="0" Col="5">=1/0</gnm:Cell>
        <gnm:Cell Row="1" Col="3" ValueType="60">空格之后</gnm:Cell>
        <gnm:Cell Row="2" Col="0" ValueType="40">-1234567.891</gnm:Cell>
        <gnm:Cell Row="2" Col="1" ValueType="40" ValueFormat="yyyy-mm-dd hh:mm:ss">59.5729166666667</gnm:Cell>
        <gnm:Cell Row="2" Col="2" ValueType="40" ValueFormat="[$¥-804]#,##0.00">1234.5</gnm:Cell>
        <gnm:Cell Row="2" Col="3" ValueType="20">FALSE</gnm:Cell>
        <gnm:Cell Row="2" Col="4">="公式"&amp;"文本"</gnm:Cell>
        <gnm:Cell Row="2" Col="5" ValueType="50">#N/A</gnm:Cell>
      </gnm:Cells>
    </gnm:Sheet>
    <gnm:Sheet>
      <gnm:Name>Second</gnm:Name>
      <gnm:Cells>
        <gnm:Cell Row="0" Col="0" ValueType="60">第二页</gnm:Cell>
        <gnm:Cell Row="0" Col="1" ValueType="40">1e15</gnm:Cell>
      </gnm:Cells>
    </gnm:Sheet>
  </gnm:Sheets>
</gnm:Workbook>
)GNM";

// Spreadsheet::WriteExcel has no boolean or error cells; formulas are written with a cached
// result of 0, which both readers must report.
constexpr const char* kWriteExcelScript = R"PL(use strict;
use utf8;
use Spreadsheet::WriteExcel;
my $book = Spreadsheet::WriteExcel->new($ARGV[0]) or die;
my $sheet = $book->add_worksheet("数据");
my $date = $book->add_format(num_format => "yyyy-mm-dd");
my $stamp = $book->add_format(num_format => "yyyy-mm-dd hh:mm:ss");
my $money = $book->add_format(num_format => '"¥"#,##0.00');
my $grey = $book->add_format(bg_color => "silver");
$sheet->write_string(0, 0, "名称");
$sheet->write_number(0, 1, 3.25);
$sheet->write_blank(0, 2, $grey);
$sheet->write_date_time(0, 3, "2024-01-05T", $date);
$sheet->write_formula(0, 5, "=1/0");
$sheet->write_string(1, 3, "空格之后");
$sheet->write_number(2, 0, -1234567.891);
$sheet->write_date_time(2, 1, "1900-02-27T13:45:00", $stamp);
$sheet->write_number(2, 2, 1234.5, $money);
$sheet->write_string(2, 4, "x" x 300);
$sheet->write_number(3, 0, 1e15);
$sheet->write_number(4, 255, 7);
$sheet->write_string(65535, 0, "最后一行");
my $second = $book->add_worksheet("Second");
$second->write_string(0, 0, "第二页");
$second->write_number(0, 1, 0.1);
$book->close() or die;
)PL";

// The values both readers must see in the first sheet of the LibreOffice and Gnumeric files,
// so that agreeing on an empty reading cannot pass.
void ExpectKnownCells(const std::string& path) {
    const Reading ours = ReadWithEngine(path);
    ASSERT_EQ(ours.sheets, (std::vector<std::string>{"数据", "Second"}));
    auto at = [&](int row, int column) {
        auto it = ours.cells.find({"数据", row, column});
        return it == ours.cells.end() ? std::string("none") : Describe(it->second);
    };
    EXPECT_EQ(at(1, 1), "text \"名称\"");
    EXPECT_EQ(at(1, 3), "none");
    EXPECT_EQ(at(1, 4), "date \"2024-01-05 00:00:00\"");
    EXPECT_EQ(at(1, 5), "bool \"true\"");
    EXPECT_EQ(at(1, 6), "error \"7\"");  // #DIV/0!
    EXPECT_EQ(at(2, 4), "text \"空格之后\"");
    EXPECT_EQ(at(3, 2), "date \"1900-02-28 13:45:00\"");
    EXPECT_EQ(at(3, 6), "error \"42\"");  // #N/A
}

TEST(ReadersAgree, WorkbookWrittenByLibreOffice) {
    REQUIRE_XLRD();
    TemporaryDirectory dir;
    testsupport::WriteWholeFile(dir.File("mixed.fods"), kFlatOds);
    std::string error;
    const std::string xls =
        testsupport::ConvertWithLibreOffice(dir.File("mixed.fods"), "xls", dir.path(), &error);
    if (xls.empty())
        GTEST_SKIP() << error;
    ExpectAgreement(xls);
    ExpectKnownCells(xls);
}

TEST(ReadersAgree, WorkbookWrittenByGnumeric) {
    REQUIRE_XLRD();
    if (!testsupport::HaveProgram("ssconvert"))
        GTEST_SKIP() << "Gnumeric (ssconvert) is missing";
    TemporaryDirectory dir;
    testsupport::WriteWholeFile(dir.File("mixed.gnumeric"), kGnumericXml);
    testsupport::ProcessResult run =
        testsupport::RunProcess("ssconvert", {"--export-type=Gnumeric_Excel:excel_biff8",
                                              dir.File("mixed.gnumeric"), dir.File("mixed.xls")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ExpectAgreement(dir.File("mixed.xls"));
    ExpectKnownCells(dir.File("mixed.xls"));
}

TEST(ReadersAgree, WorkbookWrittenBySpreadsheetWriteExcel) {
    REQUIRE_XLRD();
    if (testsupport::RunProcess("perl", {"-MSpreadsheet::WriteExcel", "-e1"}).exitCode != 0)
        GTEST_SKIP() << "Perl's Spreadsheet::WriteExcel is missing";
    TemporaryDirectory dir;
    testsupport::WriteWholeFile(dir.File("write.pl"), kWriteExcelScript);
    testsupport::ProcessResult run =
        testsupport::RunProcess("perl", {dir.File("write.pl"), dir.File("mixed.xls")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_GE(ExpectAgreement(dir.File("mixed.xls")), 12u);
}

}  // namespace
