// Files that LibreOffice and Gnumeric write in every format read here, read back cell by cell
// against what LibreOffice reads from the same file (through openpyxl on its .xlsx copy), and
// web pages against the text their writer shows for the same cells.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>

#include "tests/formats/FormatsTestSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace spreadsheet;
using testsupport::ConvertWithLibreOffice;
using testsupport::HaveProgram;
using testsupport::RunProcess;

const std::string kPython = "/usr/bin/python3";
const std::string kXlsxScripts = std::string(EXCELMERGE_SOURCE_DIR) + "/tests/xlsx/";

// Values as openpyxl_cells.py writes them: "s:text", "n:1.5", "d:45296", "b:1", "e:#N/A".
using Sheet = std::map<std::pair<int, int>, std::string>;
struct Book {
    std::vector<std::string> names;
    std::vector<std::string> states;
    std::vector<Sheet> sheets;
};

std::string Number(double n) {
    return formatstest::NumberText(n);
}

Book OurReading(const std::string& path) {
    const auto workbook = LoadWorkbookFromBytes(path, testsupport::ReadWholeFile(path));
    Book book;
    static const char* const states[] = {"visible", "hidden", "veryHidden"};
    static const std::map<std::uint32_t, const char*> errors = {
        {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
        {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"}};
    for (int i = 0; i < workbook->worksheetCount(); ++i) {
        const Worksheet& ws = workbook->worksheet(i);
        book.names.push_back(util::Utf16ToUtf8(ws.name()));
        book.states.push_back(states[static_cast<int>(ws.visibility())]);
        Sheet& sheet = book.sheets.emplace_back();
        ws.ForEachCell([&](CellRef at, const Cell& c) {
            std::string& v = sheet[{at.row, at.column}];
            switch (c.type) {
                case CellType::Empty:
                    break;
                case CellType::Text:
                    v = "s:" + util::Utf16ToUtf8(workbook->strings().at(c.payload));
                    break;
                case CellType::Number:
                    // openpyxl reads a currency amount as a plain number
                    v = (workbook->codec().NumberKindOf(c.style) == NumberKind::Date ? "d:"
                                                                                     : "n:") +
                        Number(c.number);
                    break;
                case CellType::Boolean:
                    v = "b:" + std::to_string(c.payload);
                    break;
                case CellType::Error:
                    v = std::string("e:") + errors.at(c.payload);
                    break;
            }
        });
    }
    return book;
}

// What openpyxl reads from an .xlsx file.
std::optional<Book> OpenpyxlReading(const std::string& path) {
    const auto run = RunProcess(kPython, {kXlsxScripts + "openpyxl_cells.py", path});
    if (run.exitCode != 0) {
        ADD_FAILURE() << "openpyxl cannot read " << path << ": " << run.errors;
        return std::nullopt;
    }
    const QJsonObject root =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.output)).object();
    Book book;
    for (const QJsonValue s : root["sheets"].toArray()) {
        book.names.push_back(s["name"].toString().toStdString());
        book.states.push_back(s["state"].toString().toStdString());
        Sheet& sheet = book.sheets.emplace_back();
        for (const QJsonValue c : s["cells"].toArray()) {
            const QString kind = c[2].toString();
            std::string v = kind.toStdString() + ":";
            if (kind == "n" || kind == "d")
                v += Number(c[3].toDouble());
            else if (kind == "b")
                v += std::to_string(c[3].toInt());
            else
                v += c[3].toString().toStdString();
            sheet[{c[0].toInt(), c[1].toInt()}] = v;
        }
    }
    return book;
}

// Same sheets, same cells; dates to a millisecond (openpyxl rounds them to microseconds).
void ExpectSameBook(const Book& ours, const Book& theirs) {
    EXPECT_EQ(ours.names, theirs.names);
    EXPECT_EQ(ours.states, theirs.states);
    ASSERT_EQ(ours.sheets.size(), theirs.sheets.size());
    for (std::size_t s = 0; s < ours.sheets.size(); ++s) {
        SCOPED_TRACE(theirs.names[s]);
        Sheet a = ours.sheets[s], b = theirs.sheets[s];
        for (auto& [at, v] : a) {
            auto it = b.find(at);
            if (it == b.end())
                continue;
            if (v.starts_with("d:") && it->second.starts_with("d:") &&
                std::fabs(std::stod(v.substr(2)) - std::stod(it->second.substr(2))) < 2e-8)
                it->second = v;
            // LibreOffice works out again the formulas of an old Excel file: its result may
            // differ from the stored one in the last digit.
            if (v.starts_with("n:") && it->second.starts_with("n:")) {
                const double x = std::stod(v.substr(2)), y = std::stod(it->second.substr(2));
                if (std::fabs(x - y) <= 1e-14 * std::max(std::fabs(x), std::fabs(y)))
                    it->second = v;
            }
            // LibreOffice has no boolean cells: a boolean it reads is a number whose format
            // decides whether its .xlsx copy says TRUE or 1. A boolean the file declares is one.
            if (v.starts_with("b:") && it->second == "n:" + v.substr(2))
                it->second = v;
        }
        // The cells that differ, rather than two whole sheets.
        std::set<std::pair<int, int>> places;
        for (const auto& [at, v] : a)
            places.insert(at);
        for (const auto& [at, v] : b)
            places.insert(at);
        int shown = 0;
        for (const auto& at : places) {
            const auto ourValue = a.find(at), theirValue = b.find(at);
            const std::string ourText = ourValue == a.end() ? "(none)" : ourValue->second;
            const std::string theirText = theirValue == b.end() ? "(none)" : theirValue->second;
            if (ourText != theirText && shown++ < 10)
                ADD_FAILURE() << "cell (" << at.first << ", " << at.second << "): ours " << ourText
                              << ", theirs " << theirText;
        }
    }
}

class OtherPrograms : public ::testing::Test {
  protected:
    void SetUp() override {
        if (RunProcess(kPython, {"-c", "import openpyxl"}).exitCode != 0)
            GTEST_SKIP() << "python3-openpyxl is not installed";
        if (!HaveProgram("soffice"))
            GTEST_SKIP() << "LibreOffice is not installed";
        source_ = dir_.File("source.xlsx");
        ASSERT_EQ(RunProcess(kPython, {kXlsxScripts + "make_source.py", source_}).exitCode, 0);
    }

    // The input converted by LibreOffice into a folder of its own.
    std::string LibreOffice(const std::string& input, const std::string& filter,
                            const std::string& folder, const std::string& inputFilter = {}) {
        std::string error;
        const std::string out =
            ConvertWithLibreOffice(input, filter, dir_.File(folder), &error, inputFilter);
        EXPECT_FALSE(out.empty()) << error;
        return out;
    }

    // The input converted by Gnumeric's ssconvert, or "" when it is not installed.
    std::string Gnumeric(const std::string& exporter, const std::string& name,
                         const std::string& options = {}) {
        if (!HaveProgram("ssconvert"))
            return {};
        const std::string out = dir_.File(name);
        std::vector<std::string> args = {"-T", exporter};
        if (!options.empty())
            args.insert(args.end(), {"-O", options});
        args.insert(args.end(), {source_, out});
        EXPECT_EQ(RunProcess("ssconvert", args).exitCode, 0) << exporter;
        return out;
    }

    testsupport::TemporaryDirectory dir_;
    std::string source_;
};

TEST_F(OtherPrograms, DelimitedTextReadsAsLibreOfficeReadsItAsText) {
    // LibreOffice's CSV options: separator, quote, character set (76 UTF-8, 61 GBK, 85 GB18030,
    // 65535 UTF-16 with its mark), first line.
    const struct {
        const char* what;
        std::string file;
        const char* readOptions;
    } files[] = {
        {"LibreOffice, UTF-8, commas",
         LibreOffice(source_, "csv:Text - txt - csv (StarCalc):44,34,76,1", "utf8"), "44,34,76,1"},
        {"LibreOffice, GBK, tabs",
         LibreOffice(source_, "csv:Text - txt - csv (StarCalc):9,34,61,1", "gbk"), "9,34,61,1"},
        {"LibreOffice, UTF-16, commas",
         LibreOffice(source_, "csv:Text - txt - csv (StarCalc):44,34,65535,1", "utf16"),
         "44,34,65535,1"},
        {"Gnumeric, GB18030, semicolons",
         Gnumeric("Gnumeric_stf:stf_assistant", "gnumeric.csv", "separator=; charset=GB18030"),
         "59,34,85,1"},
    };
    for (const auto& f : files) {
        if (f.file.empty())
            continue;
        SCOPED_TRACE(f.what);
        // Every column as text, so that LibreOffice keeps each field as the file holds it.
        std::string asText;
        for (int column = 1; column <= 20; ++column)
            asText += (column > 1 ? "/" : "") + std::to_string(column) + "/2";
        const std::string copy =
            LibreOffice(f.file, "xlsx:Calc MS Excel 2007 XML", std::string("read-") + f.readOptions,
                        std::string("Text - txt - csv (StarCalc):") + f.readOptions + "," + asText);
        const auto theirs = OpenpyxlReading(copy);
        ASSERT_TRUE(theirs);
        Book ours = OurReading(f.file);
        ours.names = theirs->names;  // both name the one sheet after the file, each its way
        ExpectSameBook(ours, *theirs);
    }
}

// LibreOffice 7.4 cannot write XML Spreadsheet 2003 (its export stylesheet recurses once per
// column, and a sheet now has 16384), and Gnumeric only reads it: that format's cases are
// hand-made (XmlSpreadsheetTest.cpp).
TEST_F(OtherPrograms, TypedWorkbooksReadAsLibreOfficeReadsThem) {
    const struct {
        const char* what;
        std::string file;
    } files[] = {
        {"LibreOffice .ods", LibreOffice(source_, "ods", "ods")},
        {"LibreOffice .fods", LibreOffice(source_, "fods", "fods")},
        {"Gnumeric .ods", Gnumeric("Gnumeric_OpenCalc:odf", "gnumeric.ods")},
    };
    for (const auto& f : files) {
        if (f.file.empty())
            continue;
        SCOPED_TRACE(f.what);
        const std::string copy = LibreOffice(f.file, "xlsx:Calc MS Excel 2007 XML",
                                             "read-" + fs::path(f.file).filename().string());
        const auto theirs = OpenpyxlReading(copy);
        ASSERT_TRUE(theirs);
        ExpectSameBook(OurReading(f.file), *theirs);
    }
}

// The rows of a sheet that hold something, each without its empty cells at the end.
using Rows = std::vector<std::vector<std::string>>;
Rows NonEmptyRows(const Workbook& book, int sheet, bool asBrowserShows) {
    std::map<int, std::map<int, std::string>> cells;
    book.worksheet(sheet).ForEachCell([&](CellRef at, const Cell& c) {
        if (c.type == CellType::Text)
            cells[at.row][at.column] = util::Utf16ToUtf8(book.strings().at(c.payload));
    });
    Rows rows;
    for (const auto& [row, columns] : cells) {
        std::vector<std::string>& out = rows.emplace_back(columns.rbegin()->first);
        for (const auto& [column, text] : columns) {
            std::string shown;
            for (const char c : text) {
                const bool space = c == ' ' || c == '\t' || c == '\n';
                if (!asBrowserShows || !space)
                    shown += c;
                else if (!shown.empty() && shown.back() != ' ')
                    shown += ' ';
            }
            if (asBrowserShows && !shown.empty() && shown.back() == ' ')
                shown.pop_back();
            out[static_cast<std::size_t>(column - 1)] = shown;
        }
    }
    return rows;
}

// A page's tables show what their writer shows of the cells: the same program's "as shown"
// text export of each sheet, with white space as a browser shows text written into a page.
TEST_F(OtherPrograms, WebPagesShowWhatTheirWriterShows) {
    std::string error;
    const std::string shown = dir_.File("shown");
    ConvertWithLibreOffice(source_,
                           "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,"
                           "false,-1",
                           shown, &error);  // one file per sheet, named after it
    const struct {
        const char* what;
        std::string page;
        std::vector<std::string> shownSheets;
    } pages[] = {
        // LibreOffice leaves the hidden sheet out of a page.
        {"LibreOffice",
         LibreOffice(source_, "html", "html"),
         {shown + "/source-数据.csv", shown + "/source-Second.csv"}},
        {"Gnumeric",
         Gnumeric("Gnumeric_html:html40", "gnumeric.html"),
         {Gnumeric("Gnumeric_stf:stf_assistant", "gnumeric-%s.csv", "sheet=数据 format=preserve"),
          Gnumeric("Gnumeric_stf:stf_assistant", "gnumeric-hidden.csv",
                   "sheet=隐藏 format=preserve"),
          Gnumeric("Gnumeric_stf:stf_assistant", "gnumeric-second.csv",
                   "sheet=Second format=preserve")}},
    };
    for (const auto& p : pages) {
        if (p.page.empty())
            continue;
        SCOPED_TRACE(p.what);
        Rows expected;
        for (const std::string& csv : p.shownSheets) {
            const Rows rows =
                NonEmptyRows(*LoadWorkbookFromBytes(csv, testsupport::ReadWholeFile(csv)), 0, true);
            expected.insert(expected.end(), rows.begin(), rows.end());
        }
        // LibreOffice's page shows a boolean as the number it keeps (its text export says TRUE).
        if (std::string_view(p.what) == "LibreOffice")
            for (auto& row : expected)
                for (auto& text : row)
                    text = text == "TRUE" ? "1" : text == "FALSE" ? "0" : text;
        const auto page = LoadWorkbookFromBytes(p.page, testsupport::ReadWholeFile(p.page));
        EXPECT_EQ(NonEmptyRows(*page, 0, false), expected);
    }
}

// Real binary workbooks and Excel 2.x-4.0 files from other projects' test documents, every sheet
// of them, as LibreOffice reads them.
TEST_F(OtherPrograms, BinaryAndOldExcelFilesReadAsLibreOfficeReadsThem) {
    const std::string corpus = std::string(EXCELMERGE_SOURCE_DIR) + "/tests/data/corpus/";
    const struct {
        const char* file;
        const char* inputFilter;
    } files[] = {
        {"poi/spreadsheet/51519.xlsb", "Calc MS Excel 2007 Binary"},
        {"poi/spreadsheet/62815.xlsb", "Calc MS Excel 2007 Binary"},
        {"poi/spreadsheet/sample.xlsb", "Calc MS Excel 2007 Binary"},
        {"libreoffice/xlsb/universal-content.xlsb", "Calc MS Excel 2007 Binary"},
        {"libreoffice/xlsb/shared_formula.xlsb", "Calc MS Excel 2007 Binary"},
        {"poi/spreadsheet/testEXCEL_3.xls", ""},
        {"poi/spreadsheet/testEXCEL_4.xls", ""},
        {"libreoffice/xls/tdf72470.xls", ""},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const std::string copy =
            LibreOffice(corpus + f.file, "xlsx:Calc MS Excel 2007 XML",
                        "read-" + fs::path(f.file).filename().string(), f.inputFilter);
        const auto theirs = OpenpyxlReading(copy);
        ASSERT_TRUE(theirs);
        Book ours = OurReading(corpus + f.file);
        // A worksheet file's one sheet: the application names it after the file, LibreOffice
        // its own way.
        if (std::string_view(f.file).ends_with(".xls"))
            ours.names = theirs->names;
        ExpectSameBook(ours, *theirs);
    }
}

}  // namespace
