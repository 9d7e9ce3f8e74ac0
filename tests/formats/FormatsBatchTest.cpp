// Every format read but not saved, merged by the batch command into .xls and .xlsx targets, and
// refused as a target with its file untouched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLocale>
#include <QStringEncoder>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/batch/BatchCommand.h"
#include "automation/Dispatch.h"
#include "bench/corpus/BlankWorkbook.h"
#include "merge/MergeJob.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "tests/cfb/TreeHelpers.h"
#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/TestFiles.h"
#include "tests/xlsx/XlsxTestSupport.h"
#include "value/VariantConversion.h"

namespace {

namespace fs = std::filesystem;
using automation::Arg;
using automation::Variant;
using ::testing::HasSubstr;

std::string Encoded(const char* encoding, const QString& text) {
    QStringEncoder encoder(encoding);
    return QByteArray(encoder(text)).toStdString();
}

// The same table in every format: a heading row, then two rows to merge.
struct SourceFile {
    const char* name;
    std::string bytes;
    bool typedDate;  // the date is a date, not a text
};

std::vector<SourceFile> Sources() {
    const QString tsv = QString::fromUtf8(
        "名称\t金额\t编号\t日期\r\n张三\t1234.5\t0012\t2024-01-05\r\n"
        "李四\t-0.125\t110101199003071234\t 空格 \r\n");
    const std::string xmlss = R"(<?xml version="1.0"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet" xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">
 <Styles><Style ss:ID="d"><NumberFormat ss:Format="Short Date"/></Style></Styles>
 <Worksheet ss:Name="Sheet1"><Table>
  <Row><Cell><Data ss:Type="String">名称</Data></Cell><Cell><Data ss:Type="String">金额</Data></Cell><Cell><Data ss:Type="String">编号</Data></Cell><Cell><Data ss:Type="String">日期</Data></Cell></Row>
  <Row><Cell><Data ss:Type="String">张三</Data></Cell><Cell><Data ss:Type="Number">1234.5</Data></Cell><Cell><Data ss:Type="String">0012</Data></Cell><Cell ss:StyleID="d"><Data ss:Type="DateTime">2024-01-05T00:00:00.000</Data></Cell></Row>
  <Row><Cell><Data ss:Type="String">李四</Data></Cell><Cell><Data ss:Type="Number">-0.125</Data></Cell><Cell><Data ss:Type="String">110101199003071234</Data></Cell><Cell><Data ss:Type="String"> 空格 </Data></Cell></Row>
 </Table></Worksheet>
</Workbook>)";
    const std::string namespaces =
        R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")";
    const auto s = [](const char* text) {
        return std::string(R"(<table:table-cell office:value-type="string"><text:p>)") + text +
               "</text:p></table:table-cell>";
    };
    const std::string table =
        "<office:body><office:spreadsheet><table:table table:name=\"Sheet1\"><table:table-row>" +
        s("名称") + s("金额") + s("编号") + s("日期") + "</table:table-row><table:table-row>" +
        s("张三") + R"(<table:table-cell office:value-type="float" office:value="1234.5"/>)" +
        s("0012") +
        R"(<table:table-cell office:value-type="date" office:date-value="2024-01-05"/>)" +
        "</table:table-row><table:table-row>" + s("李四") +
        R"(<table:table-cell office:value-type="float" office:value="-0.125"/>)" +
        s("110101199003071234") + s("<text:s/>空格<text:s/>") +
        "</table:table-row></table:table></office:spreadsheet></office:body>";
    const std::string page =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
        "</head><body><table border=1>" +
        Encoded("GB18030",
                QString::fromUtf8(
                    "<tr><th>名称</th><th>金额</th><th>编号</th><th>日期</th></tr>"
                    "<tr><td>张三</td><td>1234.5</td><td>0012</td><td>2024-01-05</td></tr>"
                    "<tr><td>李四</td><td>-0.125</td><td>110101199003071234</td>"
                    "<td>&nbsp;空格&nbsp;</td></tr>")) +
        "</table></body></html>";
    return {
        {"tab-separated GBK.xls", Encoded("GB18030", tsv), false},
        {"with mark.csv", "\xEF\xBB\xBF" + Encoded("UTF-8", QString(tsv).replace('\t', ',')),
         false},
        {"unicode text.txt", "\xFF\xFE" + Encoded("UTF-16LE", tsv), false},
        {"web page.xls", page, false},
        {"xml spreadsheet.xls", xmlss, true},
        {"packaged.ods",
         formatstest::StoredZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                 {"content.xml", "<office:document-content " + namespaces + ">" +
                                                     table + "</office:document-content>"}}),
         true},
        {"flat.fods",
         "<?xml version=\"1.0\"?><office:document " + namespaces + ">" + table +
             "</office:document>",
         true},
    };
}

class FormatsBatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        spreadsheet::RegisterSpreadsheetApplication();
        dir_ = fs::path(::testing::TempDir()) /
               ("formats-batch-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        QLocale::setDefault(QLocale::c());
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    int Run(const std::string& target, std::vector<std::string> args) {
        std::vector<std::string> all = {"--target", target,           "--target-sheet",
                                        "1",        "--source-sheet", "1"};
        all.insert(all.end(), args.begin(), args.end());
        out.str("");
        err.str("");
        return batch::RunBatchCommand(all, out, err, batch::ProgressStyle::None);
    }

    static std::string Read(const std::string& path, int row, int column) {
        auto app = spreadsheet::CreateSpreadsheetApplication();
        auto books = automation::AsObject(automation::Get(*app, "WorkBooks"), "WorkBooks");
        automation::Call(*books, "Open", {Arg::ByVal(Variant::FromUtf8(path))});
        auto cell = automation::AsObject(
            automation::Get(*app, "Cells", {Arg::ByVal(row), Arg::ByVal(column)}), "Cells");
        return automation::VariantToString(automation::Get(*cell, "Value"));
    }

    fs::path dir_;
    std::ostringstream out, err;
};

TEST_F(FormatsBatchTest, EveryFormatMergesIntoXlsAndXlsxTargets) {
    std::vector<std::string> sources;
    const std::vector<SourceFile> files = Sources();
    for (const SourceFile& f : files)
        sources.push_back(Write(f.name, f.bytes));

    const std::string xls = (dir_ / "target.xls").string();
    bench::WriteBlankWorkbook(xls, {});
    const std::string xlsx =
        Write("target.xlsx",
              xlsxtest::MakePackage(xlsxtest::OneSheetParts(xlsxtest::SheetXml("<sheetData/>"))));
    for (const std::string& target : {xls, xlsx}) {
        SCOPED_TRACE(target);
        std::vector<std::string> args = {"--source-from-row",  "2", "--source-to-row", "3",
                                         "--target-to-column", "4"};
        args.insert(args.end(), sources.begin(), sources.end());
        ASSERT_EQ(Run(target, args), 0) << err.str();
        int row = 2;  // the first target row
        for (const SourceFile& f : files) {
            SCOPED_TRACE(f.name);
            EXPECT_EQ(Read(target, row, 1), "张三");
            EXPECT_EQ(Read(target, row, 2), "1234.5");
            EXPECT_EQ(Read(target, row, 3), "0012");
            // A date the source types as a date arrives as one; a date in a text stays that text.
            EXPECT_EQ(Read(target, row, 4), f.typedDate ? "2024/1/5" : "2024-01-05");
            EXPECT_EQ(Read(target, row + 1, 1), "李四");
            EXPECT_EQ(Read(target, row + 1, 2), "-0.125");
            EXPECT_EQ(Read(target, row + 1, 3), "110101199003071234");
            EXPECT_EQ(Read(target, row + 1, 4), " 空格 ");
            row += 2;
        }
        EXPECT_EQ(Read(target, row, 1), "");
    }
}

TEST_F(FormatsBatchTest, EachIsRefusedAsATargetWithItsFileUntouched) {
    const std::string source = (dir_ / "source.xls").string();
    bench::WriteBlankWorkbook(source, {});
    bench::FillWorkbook(source, {{1, 1, "x"}});
    const std::map<std::string, std::string> described = {
        {"tab-separated GBK.xls", "a text file"},
        {"with mark.csv", "a text file"},
        {"unicode text.txt", "a text file"},
        {"web page.xls", "a web page"},
        {"xml spreadsheet.xls", "an XML Spreadsheet 2003 workbook"},
        {"packaged.ods", "an OpenDocument workbook"},
        {"flat.fods", "an OpenDocument workbook"},
    };
    for (const SourceFile& f : Sources()) {
        SCOPED_TRACE(f.name);
        const std::string target = Write(f.name, f.bytes);
        EXPECT_EQ(Run(target, {"--target-start-row", "5", source}), 1);
        // The run itself went through; the save refused.
        EXPECT_EQ(out.str(),
                  std::string(merge::kMessageDone) + "\n" + merge::kMessageFailed + "\n");
        EXPECT_THAT(err.str(), HasSubstr(described.at(f.name) +
                                         " cannot be saved as the merge target: use an .xls or "
                                         ".xlsx target"));
        EXPECT_EQ(testsupport::ReadWholeFile(target), f.bytes);
    }
}

// WPS Spreadsheets' .et and .ett are compound files with a BIFF8 workbook stream, .xlt is
// Excel's template of the same: each saves as an .xls does, every other stream byte for byte.
// .xltx and .xltm save as .xlsx, keeping the template's content type and its other parts.
TEST_F(FormatsBatchTest, WpsAndTemplateTargetsSaveLikeTheirWorkbooks) {
    const std::string source = (dir_ / "source.xls").string();
    bench::WriteBlankWorkbook(source, {});
    bench::FillWorkbook(source, {{1, 1, "合并"}, {1, 2, "12.5"}});

    const std::map<std::string, std::string> otherStreams = {
        {"\x05SummaryInformation", cfbtest::Pattern(300, 1)},
        {"WpsCustomData", cfbtest::Pattern(5000, 2)},
    };
    spreadsheet::cfb::CompoundFile compound;
    compound.root().children = {cfbtest::Stream("Workbook", bench::BlankWorkbookStream({}))};
    for (const auto& [name, data] : otherStreams)
        compound.root().children.push_back(cfbtest::Stream(name, data));
    const std::string biff8 = compound.Serialize({});

    const std::string templateType =
        "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
    const std::string macroTemplateType = "application/vnd.ms-excel.template.macroEnabled.main+xml";
    auto package = [&](const std::string& type, std::map<std::string, std::string> more) {
        static constexpr std::string_view kWorkbookType =
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
        std::string types = xlsxtest::kContentTypes;
        types.replace(types.find(kWorkbookType), kWorkbookType.size(), type);
        more["[Content_Types].xml"] = types;
        return xlsxtest::OneSheetParts(xlsxtest::SheetXml("<sheetData/>"), more);
    };
    const struct Case {
        const char* name;
        std::string bytes;
        std::map<std::string, std::string> parts;  // a package's parts, for the packages
    } cases[] = {
        {"wps.et", biff8, {}},
        {"wps template.ett", biff8, {}},
        {"excel template.xlt", biff8, {}},
        {"excel template.xltx", "", package(templateType, {})},
        {"macros.xltm", "", package(macroTemplateType, {{"xl/vbaProject.bin", "vba bytes"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target =
            Write(c.name, c.parts.empty() ? c.bytes : xlsxtest::MakePackage(c.parts));
        ASSERT_EQ(Run(target, {"--target-to-column", "2", source}), 0) << err.str();
        EXPECT_EQ(Read(target, 2, 1), "合并");
        EXPECT_EQ(Read(target, 2, 2), "12.5");
        const std::string saved = testsupport::ReadWholeFile(target);
        if (c.parts.empty()) {
            const auto file = spreadsheet::cfb::CompoundFile::Parse(saved);
            for (const auto& [name, data] : otherStreams)
                EXPECT_EQ(file.ReadStream(name), data) << name;
        } else {
            const auto savedParts = xlsxtest::PartsOf(saved);
            for (const auto& [name, text] : c.parts) {
                if (name == "xl/worksheets/sheet1.xml" || name == "[Content_Types].xml" ||
                    name == "xl/_rels/workbook.xml.rels")
                    continue;
                EXPECT_EQ(savedParts.at(name), text) << name;
            }
            // The workbook part keeps its template type beside the parts the save added.
            const std::string& types = savedParts.at("[Content_Types].xml");
            const std::string& type =
                std::string_view(c.name).ends_with(".xltm") ? macroTemplateType : templateType;
            EXPECT_THAT(types, HasSubstr("<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
                                         type + "\"/>"));
        }
    }
}

}  // namespace
