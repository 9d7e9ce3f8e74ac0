// The target as users keep it, merged into by real runs of the batch command: behind a link,
// with a second name, read-only, shared with a group, open in LibreOffice, in a folder the user
// may not create files in. When the tests run as root, the runs run as nobody (setpriv), since
// root may write anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "automation/Dispatch.h"
#include "bench/corpus/BlankWorkbook.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "tests/support/FileState.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"
#include "value/VariantConversion.h"

namespace {

using automation::Arg;
using automation::Variant;
using testsupport::FileState;
using testsupport::StateOf;
using testsupport::TemporaryDirectory;

using testsupport::kNobody;
using testsupport::kNoGroup;

bool Root() {
    return testsupport::RunningAsRoot();
}

struct Folders {
    TemporaryDirectory dir;     // the target's
    TemporaryDirectory cache;   // the runs' cache folder
    TemporaryDirectory output;  // the runs' standard error
    std::string source = output.File("source.xls");
};

bool Chown(const std::string& path, uid_t user, gid_t group) {
    return !Root() || ::lchown(path.c_str(), user, group) == 0;
}

// A blank workbook owned by the user who runs the merge, shared with a group.
bool Target(const std::string& path, unsigned mode, gid_t group = kNoGroup) {
    bench::WriteBlankWorkbook(path, {});
    return testsupport::ShareWithTeam(path, Root() ? kNobody : ::geteuid(),
                                      Root() ? group : ::getegid(), mode);
}

bool UsersFolder(const Folders& f) {
    return Chown(f.dir.path(), kNobody, kNoGroup) && ::chmod(f.dir.path().c_str(), 0755) == 0;
}

struct Situation {
    const char* name;
    std::function<bool(const Folders&, std::string* skip)> arrange;
    const char* targetName;  // given to --target
    const char* file;        // the file it leads to
    bool saved;              // else the run fails and the file stays as it was
    bool sameInode;          // written in place
    const char* reasonHas;   // on standard error, when it fails
};

void PrintTo(const Situation& s, std::ostream* out) {
    *out << s.name;
}

const std::vector<Situation>& Situations() {
    static const std::vector<Situation> situations = {
        {"TargetIsALink",
         [](const Folders& f, std::string*) {
             return UsersFolder(f) && ::mkdir(f.dir.File("real").c_str(), 0755) == 0 &&
                    Chown(f.dir.File("real"), kNobody, kNoGroup) &&
                    Target(f.dir.File("real/t.xls"), 0644) &&
                    ::symlink("real/t.xls", f.dir.File("desktop.xls").c_str()) == 0;
         },
         "desktop.xls", "real/t.xls", true, false, ""},
        {"TargetHasASecondHardLink",
         [](const Folders& f, std::string*) {
             return UsersFolder(f) && Target(f.dir.File("t.xls"), 0644) &&
                    ::link(f.dir.File("t.xls").c_str(), f.dir.File("other.xls").c_str()) == 0;
         },
         "t.xls", "t.xls", true, true, ""},
        {"TargetIsReadOnlyForItsOwner",
         [](const Folders& f, std::string*) {
             return UsersFolder(f) && Target(f.dir.File("t.xls"), 0444);
         },
         "t.xls", "t.xls", false, true, "is read-only"},
        {"TargetBelongsToAGroupTheUserIsNotIn",
         [](const Folders& f, std::string* skip) {
             if (!Root()) {
                 *skip = "needs root to give the target a group its user is not in";
                 return false;
             }
             return UsersFolder(f) && Target(f.dir.File("t.xls"), 0664, 0);
         },
         "t.xls", "t.xls", true, true, ""},
        {"TargetIsOpenInLibreOffice",
         [](const Folders& f, std::string*) {
             testsupport::WriteWholeFile(f.dir.File(".~lock.t.xls#"),
                                         ",zhang,office-pc,13.12.2026 08:00,file:///home/zhang;");
             return UsersFolder(f) && Target(f.dir.File("t.xls"), 0644);
         },
         "t.xls", "t.xls", false, true, "(LibreOffice, by zhang on office-pc)"},
        {"FolderRefusesNewFiles",
         [](const Folders& f, std::string*) {
             return Target(f.dir.File("t.xls"), 0644) &&
                    ::chmod(f.dir.path().c_str(), Root() ? 0755 : 0555) == 0;
         },
         "t.xls", "t.xls", true, true, ""},
    };
    return situations;
}

// Runs the batch command as the ordinary user; gives its exit code, its standard error in *errors.
int RunMerge(const Folders& f, const std::string& target, std::string* errors) {
    std::vector<std::string> args;
    if (Root())
        args = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    for (const char* a : {EXCELMERGE_BINARY_DIR "/app/batch/excelmerge-batch", "--target"})
        args.push_back(a);
    args.push_back(target);
    for (const char* a : {"--target-sheet", "1", "--source-sheet", "1"})
        args.push_back(a);
    args.push_back(f.source);
    const std::string errorFile = f.output.File("errors.txt");
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_WRONLY);
        if (fd < 0 || null < 0 || ::dup2(fd, 2) < 0 || ::dup2(null, 1) < 0)
            ::_exit(127);
        ::setenv("LANG", "C.UTF-8", 1);
        ::setenv("XDG_CACHE_HOME", f.cache.File("c").c_str(), 1);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    *errors = testsupport::ReadWholeFile(errorFile);
    return WEXITSTATUS(status);
}

// Cell (2, 1), where a run puts the first row it merges.
std::string MergedCell(const std::string& path) {
    auto app = spreadsheet::CreateSpreadsheetApplication();
    auto books = automation::AsObject(automation::Get(*app, "WorkBooks"), "WorkBooks");
    automation::Call(*books, "Open", {Arg::ByVal(Variant::FromUtf8(path))});
    auto sheet =
        automation::AsObject(automation::Get(*app, "WorkSheets", {Arg::ByVal(1)}), "WorkSheets");
    automation::Call(*sheet, "Activate");
    auto cell = automation::AsObject(automation::Get(*app, "Cells", {Arg::ByVal(2), Arg::ByVal(1)}),
                                     "Cells");
    return automation::VariantToString(automation::Get(*cell, "Value"));
}

class TargetSituation : public ::testing::TestWithParam<Situation> {};

TEST_P(TargetSituation, TheMergeKeepsTheTargetAsTheUsersSystemHasIt) {
    const Situation& situation = GetParam();
    if (Root() && !testsupport::HaveProgram("/usr/bin/setpriv"))
        GTEST_SKIP() << "running as root without setpriv (util-linux) to drop to nobody";
    spreadsheet::RegisterSpreadsheetApplication();
    Folders f;
    bench::WriteBlankWorkbook(f.source, {});
    bench::FillWorkbook(f.source, {{1, 1, "merged"}});
    ASSERT_TRUE(Chown(f.cache.path(), kNobody, kNoGroup));
    ASSERT_EQ(::chmod(f.output.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(f.source.c_str(), 0644), 0);
    std::string skip;
    const bool arranged = situation.arrange(f, &skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(arranged) << std::strerror(errno);

    const std::string file = f.dir.File(situation.file);
    const std::string target = f.dir.File(situation.targetName);
    const FileState before = StateOf(file);
    const std::vector<std::string> folderBefore = testsupport::FilesIn(f.dir.path(), "");
    std::string errors;
    const int exitCode = RunMerge(f, target, &errors);
    ::chmod(f.dir.path().c_str(), 0755);
    const FileState after = StateOf(file);

    if (situation.saved) {
        EXPECT_EQ(exitCode, 0) << errors;
        EXPECT_EQ(MergedCell(file), "merged");
    } else {
        EXPECT_EQ(exitCode, 1) << errors;
        EXPECT_NE(errors.find(situation.reasonHas), std::string::npos) << errors;
        EXPECT_EQ(after.content, before.content) << "the refused target was changed";
    }
    EXPECT_EQ(after.inode == before.inode, situation.sameInode);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.Kept(), before.Kept())
        << "before: " << before.Describe() << "\nafter:  " << after.Describe();
    EXPECT_EQ(StateOf(target).isLink, target != file) << "a link stays a link";
    if (after.links > 1) {
        EXPECT_EQ(testsupport::ReadWholeFile(f.dir.File("other.xls")), after.content);
    }
    // Nothing left behind: no temporary file, no copy of the old file.
    EXPECT_EQ(testsupport::FilesIn(f.dir.path(), ""), folderBefore);
    EXPECT_EQ(testsupport::FilesIn(f.cache.File("c"), ""), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(RealFiles, TargetSituation, ::testing::ValuesIn(Situations()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
