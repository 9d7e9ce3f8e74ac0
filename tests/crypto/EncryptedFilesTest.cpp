// Encrypted workbooks that Apache POI and LibreOffice wrote, as sources and as targets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLocale>
#include <filesystem>

#include "automation/Dispatch.h"
#include "fuzz/WorkbookFuzzing.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "spreadsheet/cfb/CompoundFile.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"
#include "value/VariantConversion.h"

namespace {

using automation::Arg;
using automation::AsObject;
using automation::Get;
using automation::Variant;
using spreadsheet::crypto::PasswordKeeper;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kData = EXCELMERGE_SOURCE_DIR "/tests/data/crypto/";
constexpr char kPassword[] = "secret";

struct Fixture {
    const char* file;
    const char* writer;  // and its method
    bool needsPassword;  // else the default password opens it
};

const Fixture kFixtures[] = {
    {"poi-cryptoapi-default.xls", "POI, RC4 CryptoAPI", false},
    {"poi-cryptoapi-secret.xls", "POI, RC4 CryptoAPI", true},
    {"lo-default.xls", "LibreOffice, RC4", false},
    {"lo-secret.xls", "LibreOffice, RC4", true},
    {"poi-standard-default.xlsx", "POI, standard encryption", false},
    {"poi-standard-secret.xlsx", "POI, standard encryption", true},
};

std::string PasswordOf(const Fixture& f) {
    return f.needsPassword ? kPassword : "VelvetSweatshop";
}

// Every row of the first sheet as "a|b", read through the application with the password.
std::vector<std::string> Rows(const std::string& path, const std::string& password) {
    spreadsheet::ApplicationOptions options;
    options.passwords = std::make_shared<PasswordKeeper>(std::vector<std::string>{password});
    auto app = spreadsheet::CreateSpreadsheetApplication(options);
    automation::Call(*AsObject(Get(*app, "Workbooks"), "Workbooks"), "Open",
                     {Arg::ByVal(Variant::FromUtf8(path))});
    std::vector<std::string> rows;
    for (int row = 1; row <= 10; ++row) {
        std::string line;
        for (int column = 1; column <= 2; ++column) {
            const Variant value =
                Get(*AsObject(Get(*app, "Cells", {Arg::ByVal(row), Arg::ByVal(column)}), "Cells"),
                    "Value");
            line += (column > 1 ? "|" : "") + automation::VariantToString(value);
        }
        if (line != "|")
            rows.push_back(line);
    }
    automation::Call(*app, "Quit");
    return rows;
}

// The rows as another program reads them once msoffcrypto-tool decrypted the file.
std::vector<std::string> RowsByOtherReaders(const std::string& path, const std::string& password) {
    static const char* kScript = R"(
import io, sys, msoffcrypto
path, password = sys.argv[1], sys.argv[2]
office = msoffcrypto.OfficeFile(open(path, "rb"))
office.load_key(password=password)
plain = io.BytesIO()
office.decrypt(plain)
def text(v):
    return "%g" % v if isinstance(v, float) or isinstance(v, int) else str(v)
if path.endswith(".xls"):
    import xlrd
    sheet = xlrd.open_workbook(file_contents=plain.getvalue()).sheet_by_index(0)
    rows = [sheet.row_values(r) for r in range(sheet.nrows)]
else:
    import openpyxl
    plain.seek(0)
    rows = [[c.value for c in r] for r in openpyxl.load_workbook(plain).worksheets[0].iter_rows()]
for row in rows:
    cells = ["" if v is None else text(v) for v in row[:2]]
    if any(cells):
        print("|".join(cells))
)";
    const auto result =
        testsupport::RunProgram("/usr/bin/python3", {"-c", kScript, path, password});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    std::vector<std::string> rows;
    std::string line;
    for (char c : result.output) {
        if (c == '\n') {
            rows.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    return rows;
}

bool HaveOtherReaders() {
    return testsupport::RunProgram("/usr/bin/python3", {"-c", "import msoffcrypto, xlrd, openpyxl"})
               .exitCode == 0;
}

const std::vector<std::string> kWritten = {"名称|数量", "甲|1", "乙|2"};

class EncryptedFilesTest : public ::testing::TestWithParam<Fixture> {
  protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    testsupport::TemporaryDirectory dir_;
};

TEST_P(EncryptedFilesTest, OpensWithItsPasswordAndOnlyWithIt) {
    const Fixture& f = GetParam();
    const std::string path = kData + f.file;
    EXPECT_EQ(Rows(path, kPassword), kWritten);

    // Without a password, or with a wrong one: the reason says so, never that the file is
    // damaged, and never shows a password tried.
    const auto reasonWith = [&](std::vector<std::string> passwords) {
        spreadsheet::ApplicationOptions options;
        options.passwords = std::make_shared<PasswordKeeper>(std::move(passwords));
        auto app = spreadsheet::CreateSpreadsheetApplication(options);
        try {
            automation::Call(*AsObject(Get(*app, "Workbooks"), "Workbooks"), "Open",
                             {Arg::ByVal(Variant::FromUtf8(path))});
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("opened");
    };
    if (!f.needsPassword) {
        EXPECT_EQ(reasonWith({}), "opened");
        return;
    }
    EXPECT_THAT(reasonWith({}), AllOf(HasSubstr("a password is needed"), HasSubstr(f.file),
                                      Not(HasSubstr("damaged"))));
    EXPECT_THAT(reasonWith({"wrong-one"}),
                AllOf(HasSubstr("the password is wrong"), Not(HasSubstr("wrong-one")),
                      Not(HasSubstr("damaged"))));
}

TEST_P(EncryptedFilesTest, AsTargetStaysEncryptedWithTheSamePassword) {
    const Fixture& f = GetParam();
    const std::string target = dir_.File(std::string("目标-") + f.file);
    std::filesystem::copy_file(kData + f.file, target);
    const std::string before = testsupport::ReadWholeFile(target);

    spreadsheet::ApplicationOptions options;
    options.passwords = std::make_shared<PasswordKeeper>(std::vector<std::string>{kPassword});
    auto app = spreadsheet::CreateSpreadsheetApplication(options);
    automation::Call(*AsObject(Get(*app, "Workbooks"), "Workbooks"), "Open",
                     {Arg::ByVal(Variant::FromUtf8(target))});
    const auto cell = [&](int row, int column) {
        return AsObject(Get(*app, "Cells", {Arg::ByVal(row), Arg::ByVal(column)}), "Cells");
    };
    automation::Put(*cell(4, 1), "Value", Arg::ByVal(Variant(u"丙 written-in-plain")));
    automation::Put(*cell(4, 2), "Value", Arg::ByVal(Variant(3.0)));
    automation::Call(*AsObject(Get(*app, "ActiveWorkbook"), "Workbook"), "save");
    automation::Call(*app, "Quit");

    const std::vector<std::string> expected = {"名称|数量", "甲|1", "乙|2",
                                               "丙 written-in-plain|3"};
    const std::string saved = testsupport::ReadWholeFile(target);
    EXPECT_NE(saved, before);
    // No decrypted byte of the workbook reaches the disk.
    EXPECT_EQ(saved.find("written-in-plain"), std::string::npos);
    EXPECT_EQ(saved.find(std::string("w\0r\0i\0t\0t\0e\0n\0", 14)), std::string::npos);
    EXPECT_EQ(Rows(target, PasswordOf(f)), expected);
    if (f.needsPassword) {
        EXPECT_THROW(Rows(target, "VelvetSweatshop"), std::exception);
    }

    // Every stream but the workbook's (and the encryption's) is kept as it was.
    const auto streams = [](const std::string& bytes) {
        std::map<std::string, std::string> out;
        const auto file = spreadsheet::cfb::CompoundFile::Parse(bytes);
        for (const auto& e : file.root().children)
            if (e.name != "Workbook" && e.name != "EncryptedPackage" && e.name != "EncryptionInfo")
                out[e.name] = e.data;
        return out;
    };
    EXPECT_EQ(streams(saved), streams(before));

    if (!HaveOtherReaders())
        GTEST_SKIP() << "no msoffcrypto-tool, xlrd or openpyxl for /usr/bin/python3";
    EXPECT_EQ(RowsByOtherReaders(target, PasswordOf(f)), expected);
}

// LibreOffice opens a workbook encrypted with the default password without asking; what it
// opened before the save it opens after it, with the written row.
TEST_P(EncryptedFilesTest, LibreOfficeOpensTheSavedTargetWhereItOpenedTheFile) {
    const Fixture& f = GetParam();
    if (f.needsPassword)
        GTEST_SKIP() << "LibreOffice asks for a real password";
    if (!testsupport::HaveProgram("soffice"))
        GTEST_SKIP() << "no LibreOffice";
    std::string error;
    const std::string original =
        testsupport::ConvertWithLibreOffice(kData + f.file, "csv", dir_.File("original"), &error);
    if (original.empty())
        GTEST_SKIP() << "LibreOffice does not open " << f.file << ": " << error;
    const std::string target = dir_.File(f.file);
    std::filesystem::copy_file(kData + f.file, target);
    spreadsheet::ApplicationOptions options;
    auto app = spreadsheet::CreateSpreadsheetApplication(options);
    automation::Call(*AsObject(Get(*app, "Workbooks"), "Workbooks"), "Open",
                     {Arg::ByVal(Variant::FromUtf8(target))});
    automation::Put(*AsObject(Get(*app, "Cells", {Arg::ByVal(4), Arg::ByVal(1)}), "Cells"), "Value",
                    Arg::ByVal(Variant(u"written")));
    automation::Call(*AsObject(Get(*app, "ActiveWorkbook"), "Workbook"), "save");
    automation::Call(*app, "Quit");
    const std::string converted =
        testsupport::ConvertWithLibreOffice(target, "csv", dir_.File("saved"), &error);
    ASSERT_FALSE(converted.empty()) << error;
    EXPECT_THAT(testsupport::ReadWholeFile(converted), HasSubstr("written"));
}

// The fuzz target's round trip: load with the default password, write two cells, save to
// memory, load the saved bytes again with the same password and find the cells.
TEST_P(EncryptedFilesTest, SurvivesTheFuzzTargetsSaveAndReload) {
    const Fixture& f = GetParam();
    const auto outcome = fuzzing::ExerciseWorkbookBytes(testsupport::ReadWholeFile(kData + f.file));
    EXPECT_EQ(outcome, f.needsPassword ? fuzzing::Outcome::Refused : fuzzing::Outcome::Saved);
}

INSTANTIATE_TEST_SUITE_P(OtherWriters, EncryptedFilesTest, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
