// Real .xls files: the sample workbooks of Debian's Perl and Python spreadsheet packages, and
// round trips through targets that LibreOffice and Spreadsheet::WriteExcel made, read back by
// xlrd, LibreOffice and Spreadsheet::ParseExcel. A missing tool skips its test.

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

TEST(XlsFiles, SampleWorkbooksReadAsXlrdReadsThemAndSaveUnchanged) {
    const auto samples = SampleWorkbooks();
    if (samples.empty())
        GTEST_SKIP()
            << "no sample workbooks installed (libspreadsheet-parseexcel-perl, python3-xlrd)";
    const bool xlrd = PythonHasXlrd();
    TempDir dir;
    int biff8 = 0;
    for (const auto& path : samples) {
        SCOPED_TRACE(path.string());
        std::unique_ptr<Workbook> wb;
        ASSERT_NO_THROW(wb = Load(path));
        if (xlrd) {
            EXPECT_EQ(ModelDump(*wb), XlrdDump(dir, path));
        }
        auto& codec = dynamic_cast<XlsCodec&>(wb->codec());
        // Only BIFF8 samples are checked for an identical save; any other version has already been
        // checked against xlrd.
        if (codec.document().version != spreadsheet::xls::BiffVersion::Biff8)
            continue;
        ++biff8;
        // With nothing written, the save must give back the file byte for byte.
        EXPECT_EQ(codec.SavedBytes(*wb), ReadAll(path));
        // Rebuilding the stream with nothing written gives it back byte for byte, too.
        EXPECT_EQ(spreadsheet::xls::BuildWorkbookStream(codec.document(), *wb),
                  codec.document().stream);
    }
    // At least one installed sample must be BIFF8, or the save checks would have proved nothing.
    EXPECT_GT(biff8, 0);
    if (!xlrd)
        GTEST_SKIP() << "python3-xlrd missing: values were not compared";
}

TEST(XlsFiles, RefusesFilesThatAreNoReadableWorkbookWithTheReason) {
    using namespace xlstest;
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"a text file", "name,amount\n1,2\n", "not an Excel workbook"},
        {"a zero-byte file", "", "not an Excel workbook"},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not an Excel workbook"},
    };
    // The container cases need OLE::Storage_Lite to build the compound file; without it only the
    // three plain cases run.
    if (RunShell("perl -MOLE::Storage_Lite -e 1 2>/dev/null") == 0) {
        auto filePass = StandardXfs();
        // A FILEPASS record put first among the globals is what makes this workbook count as
        // encrypted.
        filePass.insert(filePass.begin(), Rec(rec::kFilePass, U16(1) + std::string(52, '\0')));
        const struct {
            const char* name;
            const char* stream;
            std::string data;
            const char* reason;
        } containers[] = {
            {"a compound file with no workbook stream", "WordDocument", std::string(600, 'w'),
             "no workbook"},
            {"an encrypted workbook", "Workbook", BuildStream(filePass, {{u"S", {}}}), "encrypted"},
            {"a damaged workbook stream", "Workbook",
             [] {
                 // Cutting 10 bytes off the end leaves a stream whose last record is incomplete.
                 const auto whole = BuildStream(StandardXfs(), {{u"S", {Number(0, 0, 1)}}});
                 return whole.substr(0, whole.size() - 10);
             }(),
             "damaged"},
        };
        for (const auto& c : containers) {
            const fs::path file = dir.File("c.xls");
            ASSERT_TRUE(WriteCompoundFile(file, c.stream, c.data, dir));
            cases.push_back({c.name, ReadAll(file), c.reason});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            LoadXls("f.xls", c.bytes);
            ADD_FAILURE() << "opened";
        } catch (const SpreadsheetError& e) {
            // Each file must be refused with a SpreadsheetError whose message contains the case's
            // reason.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// A password-protected Office Open XML workbook (.xlsx, .xlsm, .xlsb) is a compound file that
// holds the encrypted package and no workbook stream: the reason is the password.
TEST(XlsFiles, AnEncryptedPackageIsRefusedAsPasswordProtected) {
    spreadsheet::cfb::CompoundFile file;
    // Only EncryptionInfo and EncryptedPackage are present, so the error must name the password,
    // not a missing workbook stream.
    file.root().children = {cfbtest::Stream("EncryptionInfo", cfbtest::Pattern(200)),
                            cfbtest::Stream("EncryptedPackage", cfbtest::Pattern(5000))};
    try {
        LoadXls("book.xlsb", file.Serialize({}));
        ADD_FAILURE() << "loaded";
    } catch (const SpreadsheetError& e) {
        EXPECT_STREQ(e.what(), "book.xlsb: the workbook is encrypted (password protected)");
    }
}

// A workbook stream saved under another name than it came from leaves the old one in the file,
// and a reader that takes the old one sees no written cell. Each case keeps exactly one workbook
// stream, the one read, under its own name.
TEST(XlsFiles, ASaveKeepsOneWorkbookStreamUnderTheNameItCameFrom) {
    using cfbtest::Pattern;
    using cfbtest::Stream;
    using namespace xlstest;
    const std::string biff8 = BuildStream(StandardXfs(), {{u"S", {Number(0, 0, 1)}}});
    // An Excel 97 & 5.0/95 file: a BIFF5 copy beside the BIFF8 stream.
    const std::string biff5 = BuildStream(StandardXfs(), {{u"S", {Number(0, 0, 1)}}}, false);
    const struct Case {
        const char* what;
        std::vector<spreadsheet::cfb::Entry> streams;
        const char* kept;
    } cases[] = {
        {"a BIFF8 stream named Book",
         {Stream("Book", biff8), Stream("\x05SummaryInformation", Pattern(300))},
         "Book"},
        {"a BIFF8 stream named BOOK", {Stream("BOOK", biff8)}, "BOOK"},
        {"a dual-format file", {Stream("Workbook", biff8), Stream("Book", biff5)}, "Workbook"},
    };
    const bool xlrd = PythonHasXlrd();
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spreadsheet::cfb::CompoundFile file;
        file.root().children = c.streams;
        auto wb = LoadXls("t.xls", file.Serialize({}));
        WriteCells(*wb, 0, {{3, 2, Written::Number, 42, {}}});
        const std::string saved = dynamic_cast<XlsCodec&>(wb->codec()).SavedBytes(*wb);

        const auto back = spreadsheet::cfb::CompoundFile::Parse(saved);
        std::vector<std::string> names;
        for (const auto& e : back.root().children)
            names.push_back(e.name);
        std::vector<std::string> expected{c.kept};
        // The expected names are the kept stream plus every stream not named Workbook or Book in
        // any case, so the dual-format file's BIFF5 "Book" must be gone after the save.
        for (const auto& e : c.streams)
            if (!util::EqualsIgnoringAsciiCase(e.name, "Workbook") &&
                !util::EqualsIgnoringAsciiCase(e.name, "Book"))
                expected.push_back(e.name);
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        for (const auto& e : c.streams) {
            // The streams whose names start with \x05 must come back with unchanged bytes.
            if (e.name[0] == '\x05') {
                EXPECT_EQ(back.ReadStream(e.name), e.data);
            }
        }

        auto again = LoadXls("t.xls", saved);
        const Cell* written = again->worksheet(0).Find(3, 2);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->number, 42);
        WriteAll(dir.File("saved.xls"), saved);
        if (xlrd) {
            const auto lines = XlrdDump(dir, dir.File("saved.xls"));
            // The cell written at row 3, column 2 must show in xlrd's dump as "S|3|2|N:42".
            EXPECT_NE(std::find(lines.begin(), lines.end(), "S|3|2|N:42"), lines.end());
        }
        if (Have("soffice")) {
            const auto sheets = LibreOfficeCsv(dir, dir.File("saved.xls"), c.kept);
            // The saved file must export exactly one sheet, with 42 at row 3, column 2 of its CSV.
            ASSERT_EQ(sheets.size(), 1u);
            EXPECT_EQ(CsvCell(ParseCsv(sheets.begin()->second), 3, 2), "42");
        }
    }
}

}  // namespace
