// The batch command's --password-file: every password tried on every encrypted workbook, and no
// password in anything the run prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLocale>
#include <filesystem>
#include <sstream>

#include "app/batch/BatchCommand.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kData = EXCELMERGE_SOURCE_DIR "/tests/data/crypto/";

class PasswordFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        spreadsheet::RegisterSpreadsheetApplication();
        target = dir_.File("目标.xlsx");
        fs::copy_file(kData + "poi-standard-default.xlsx", target);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    int Run(std::vector<std::string> args) {
        std::vector<std::string> all = {"--target",        target, "--target-sheet",     "1",
                                        "--source-sheet",  "1",    "--source-from-row",  "2",
                                        "--source-to-row", "3",    "--target-to-column", "2",
                                        "--skip-column",   "1"};
        all.insert(all.end(), args.begin(), args.end());
        out.str("");
        err.str("");
        return batch::RunBatchCommand(all, out, err, batch::ProgressStyle::None);
    }

    std::string Passwords(const std::string& lines) {
        const std::string path = dir_.File("passwords.txt");
        testsupport::WriteWholeFile(path, lines);
        return path;
    }

    testsupport::TemporaryDirectory dir_;
    std::string target;
    std::ostringstream out, err;
};

TEST_F(PasswordFileTest, EveryPasswordIsTriedOnEveryEncryptedSource) {
    // Two files of different passwords would need two lines; the wrong line comes first.
    const std::string file = Passwords("not-this-one\r\nsecret\n");
    ASSERT_EQ(Run({"--password-file", file, kData + "poi-cryptoapi-secret.xls",
                   kData + "lo-secret.xls", kData + "poi-standard-secret.xlsx"}),
              0)
        << err.str();
    EXPECT_THAT(out.str() + err.str(), AllOf(Not(HasSubstr("secret")), Not(HasSubstr("not-this"))));
}

TEST_F(PasswordFileTest, MissingOrWrongPasswordsGiveTheirReasonAndNeverThePassword) {
    const std::string source = kData + "lo-secret.xls";
    EXPECT_EQ(Run({source}), 1);
    EXPECT_THAT(err.str(), AllOf(HasSubstr("a password is needed"), Not(HasSubstr("damaged"))));

    const std::string wrong = Passwords("hunter2\n");
    EXPECT_EQ(Run({"--password-file", wrong, source}), 1);
    EXPECT_THAT(err.str(), AllOf(HasSubstr("the password is wrong"), Not(HasSubstr("hunter2"))));
    // The dry run opens every source as the run would, and meets the same refusal.
    EXPECT_EQ(Run({"--dry-run", "--password-file", wrong, source}), 1);
    EXPECT_THAT(out.str() + err.str(),
                AllOf(HasSubstr("the password is wrong"), Not(HasSubstr("hunter2"))));

    EXPECT_EQ(Run({"--password-file", dir_.File("none.txt"), source}), 2);
    EXPECT_THAT(err.str(), HasSubstr("cannot read the password file"));
}

}  // namespace
