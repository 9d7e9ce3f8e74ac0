// A workbook file opened for writing: office suites and other runs that hold it, files the user
// may not write, and files another program changed before the save.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "automation/Dispatch.h"
#include "bench/corpus/BlankWorkbook.h"
#include "spreadsheet/SpreadsheetError.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "spreadsheet/application/WorkbookFile.h"
#include "tests/support/EnvWrapper.h"
#include "tests/support/TestFiles.h"
#include "util/Env.h"
#include "util/OfficeLock.h"
#include "util/SafeSave.h"

namespace spreadsheet {
namespace {

using automation::Arg;
using automation::Variant;
using ::testing::HasSubstr;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// This machine as far as lock files go: "thishost", where no office program runs.
const util::LocalSystem& QuietHost() {
    static const util::LocalSystem system{
        "thishost",
        [](const std::string&, std::initializer_list<std::string_view>) { return false; }};
    return system;
}

std::string Reason(const std::string& path, const OpenForWriting& writing,
                   util::Env& env = util::Env::Default()) {
    try {
        OpenWorkbookFile(path, env, writing);
    } catch (const SpreadsheetError& e) {
        return e.what();
    }
    return "(opened)";
}

// Why a value written into the workbook would be refused because another program holds it;
// "(writable)" when nothing holds it.
std::string HeldReason(const std::string& path, const OpenForWriting& writing) {
    auto book = OpenWorkbookFile(path, util::Env::Default(), writing);
    const util::OpenedFile* opened = book->openedFile();
    return opened && opened->heldElsewhere ? opened->readOnlyReason : "(writable)";
}

TEST(OpenForWriting, AWorkbookOpenInAnOfficeSuiteReadsButNamesWhoHoldsItForAWrite) {
    testsupport::TemporaryDirectory dir;
    const std::string book = dir.File("book.xls");
    WriteWholeFile(book, "a,b\n");
    const OpenForWriting writing{1, {}, &QuietHost()};
    const struct {
        const char* lockFile;
        std::string content;
        const char* reason;
    } cases[] = {
        {".~lock.book.xls#", ",zhang,office-pc,13.12.2026 08:00,file:///home/zhang;",
         "is open in another program (LibreOffice, by zhang on office-pc)"},
        {"~$book.xls", std::string("\x04wang", 5),
         "is open in another program (Microsoft Office or WPS Office, by wang)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lockFile);
        WriteWholeFile(dir.File(c.lockFile), c.content);
        const std::string reason = HeldReason(book, writing);
        EXPECT_THAT(reason, HasSubstr(c.reason));
        EXPECT_THAT(reason, HasSubstr(dir.File(c.lockFile)));
        ::unlink(dir.File(c.lockFile).c_str());
    }
    // A suite that opened the workbook by a link leaves its lock file beside the link.
    ASSERT_EQ(::mkdir(dir.File("desktop").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(book.c_str(), dir.File("desktop/book.xls").c_str()), 0);
    WriteWholeFile(dir.File("desktop/.~lock.book.xls#"), ",zhang,office-pc,x,y;");
    EXPECT_THAT(HeldReason(dir.File("desktop/book.xls"), writing),
                HasSubstr("(LibreOffice, by zhang on office-pc)"));
    ::unlink(dir.File("desktop/.~lock.book.xls#").c_str());
    // A LibreOffice lock left by this machine's LibreOffice, which runs no more, is stale.
    WriteWholeFile(dir.File(".~lock.book.xls#"), ",zhang,thishost,13.12.2026 08:00,file:///x;");
    EXPECT_EQ(HeldReason(book, writing), "(writable)");
    EXPECT_EQ(ReadWholeFile(book), "a,b\n");
}

TEST(OpenForWriting, AnOpenWaitsForAnotherRunThenGivesUpWithTheReason) {
    testsupport::TemporaryDirectory dir;
    const std::string book = dir.File("book.xls");
    WriteWholeFile(book, "a,b\n");
    std::vector<std::string> notices;
    const OpenForWriting writing{1, [&](const std::string& text) { notices.push_back(text); },
                                 &QuietHost()};
    // Another run: its lock, taken as that process takes it.
    auto otherRun = util::Env::Default().TryLockFile(book);
    ASSERT_NE(otherRun, nullptr);
    EXPECT_THAT(Reason(book, writing), HasSubstr("is in use by another run of this program"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_THAT(notices[0], HasSubstr("waiting up to 1 seconds"));
    // The other run's end lets the next one in without a wait.
    otherRun.reset();
    EXPECT_EQ(Reason(book, writing), "(opened)");
    EXPECT_EQ(notices.size(), 1u);
}

// The target among a merge's own sources: the source instance, in this same process, reads the
// file as it is on disk at once (a wait for this process's own lock would never end), and a
// value written into it is refused with the reason; once the target is closed, it opens as ever.
TEST(OpenForWriting, AFileThisProcessHoldsOpensReadOnlyAtOnce) {
    testsupport::TemporaryDirectory dir;
    const std::string book = dir.File("book.xls");
    WriteWholeFile(book, "a,b\n");
    std::vector<std::string> notices;
    const OpenForWriting writing{30, [&](const std::string& text) { notices.push_back(text); },
                                 &QuietHost()};
    auto target = OpenWorkbookFile(book, util::Env::Default(), writing);
    EXPECT_THAT(HeldReason(dir.File("./book.xls"), writing),
                HasSubstr("is open for writing in another instance of this program"));
    EXPECT_TRUE(notices.empty());
    target.reset();
    EXPECT_EQ(HeldReason(book, writing), "(writable)");
}

// The disk, except that one file may not be written, as a read-only mount would have it.
class ReadOnlyFileEnv : public testsupport::EnvWrapper {
  public:
    explicit ReadOnlyFileEnv(std::string file) : EnvWrapper(Default()), file_(std::move(file)) {}
    std::string WriteRefusal(const std::string& path) override {
        return path == file_ ? "\"" + path + "\" is on a file system mounted read-only"
                             : EnvWrapper::WriteRefusal(path);
    }

  private:
    std::string file_;
};

class SaveThroughTheApplication : public ::testing::Test {
  protected:
    void SetUp() override {
        bench::WriteBlankWorkbook(book, {});
        ASSERT_EQ(::symlink(book.c_str(), link.c_str()), 0);
    }
    // Opens the workbook by its link, writes a cell and saves: the reason of a failure.
    std::string WriteAndSave(util::Env& env, const std::function<void()>& meanwhile = {}) {
        ApplicationOptions options;
        options.env = &env;
        auto app = CreateSpreadsheetApplication(options);
        try {
            auto books = automation::AsObject(automation::Get(*app, "WorkBooks"), "WorkBooks");
            automation::Call(*books, "Open", {Arg::ByVal(Variant::FromUtf8(link))});
            auto workbook =
                automation::AsObject(automation::Get(*app, "activeworkbook"), "activeworkbook");
            auto cell = automation::AsObject(
                automation::Get(*app, "Cells", {Arg::ByVal(1), Arg::ByVal(1)}), "Cells");
            automation::Put(*cell, "Value", Arg::ByVal(Variant(u"merged")));
            if (meanwhile)
                meanwhile();
            automation::Call(*workbook, "save");
            automation::Call(*app, "Quit");
        } catch (const automation::AutomationError& e) {
            return e.what();
        }
        return "(saved)";
    }
    testsupport::TemporaryDirectory dir;
    std::string book = dir.File("book.xls");
    std::string link = dir.File("desktop.xls");
};

TEST_F(SaveThroughTheApplication, ThroughALinkTheFileItLeadsToIsSaved) {
    const std::string before = ReadWholeFile(book);
    EXPECT_EQ(WriteAndSave(util::Env::Default()), "(saved)");
    EXPECT_NE(ReadWholeFile(book), before);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testsupport::FilesIn(dir.path(), "").size(), 2u);  // the file and the link
}

TEST_F(SaveThroughTheApplication, AFileOpenedReadOnlyIsNotSaved) {
    const std::string before = ReadWholeFile(book);
    ReadOnlyFileEnv env(book);
    EXPECT_THAT(WriteAndSave(env), HasSubstr("mounted read-only"));
    EXPECT_EQ(ReadWholeFile(book), before);
}

TEST_F(SaveThroughTheApplication, AFileOpenInAnOfficeSuiteTakesNoValue) {
    const std::string before = ReadWholeFile(book);
    WriteWholeFile(dir.File(".~lock.book.xls#"), ",zhang,office-pc,13.12.2026 08:00,file:///x;");
    EXPECT_THAT(WriteAndSave(util::Env::Default()),
                HasSubstr("is open in another program (LibreOffice, by zhang on office-pc)"));
    EXPECT_EQ(ReadWholeFile(book), before);
}

TEST_F(SaveThroughTheApplication, AFileChangedOnDiskSinceItWasOpenedIsNotOverwritten) {
    const std::string theirs = "another program's work";
    EXPECT_THAT(WriteAndSave(util::Env::Default(), [&] { WriteWholeFile(book, theirs); }),
                HasSubstr("the target was changed on disk since it was opened"));
    EXPECT_EQ(ReadWholeFile(book), theirs);
}

}  // namespace
}  // namespace spreadsheet
