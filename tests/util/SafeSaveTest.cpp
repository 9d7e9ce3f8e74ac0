// Saving over the files users really keep: behind links, with several names, shared with a
// group and ACLs, read-only, in folders they may not create files in. Each case runs on the
// real file system and, when the tests run as root, as an ordinary user (nobody), because root
// may write anything.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/FileState.h"
#include "tests/support/TestFiles.h"
#include "util/SafeSave.h"

namespace {

using testsupport::FileState;
using testsupport::ReadWholeFile;
using testsupport::StateOf;
using testsupport::TemporaryDirectory;
using testsupport::WriteWholeFile;

using testsupport::kNobody;
using testsupport::kNoGroup;
const std::string kOld = "the old workbook";
const std::string kNew(70000, 'n');

bool Root() {
    return testsupport::RunningAsRoot();
}

// The outcome of a save run by the user the case asks for, in a child process.
struct Outcome {
    bool saved = false;
    std::string reason;
};

Outcome SaveAs(std::optional<uid_t> user, gid_t group, const std::string& path,
               const std::string& cache) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {false, "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(*user) != 0))
            ::_exit(3);
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        try {
            util::WriteFileAtomically(util::Env::Default(), path, kNew);
            ::_exit(0);
        } catch (const util::IoError& e) {
            const std::string reason = e.what();
            if (::write(pipeFds[1], reason.data(), reason.size()) < 0)
                ::_exit(2);
            ::_exit(1);
        }
    }
    ::close(pipeFds[1]);
    std::string reason;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {false, "the save crashed"};
    if (WEXITSTATUS(status) > 1)
        return {false, "the save could not run: exit " + std::to_string(WEXITSTATUS(status))};
    return {WEXITSTATUS(status) == 0, reason};
}

bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// One situation: a target file "book.xls" in a folder, the name the save is given, who saves.
struct Situation {
    const char* name;
    // Arranges the folder; returns false with a reason in *skip when this machine can't.
    std::function<bool(const TemporaryDirectory& dir, std::string* skip)> arrange;
    const char* savedName;  // the name given to the save, in the folder
    const char* file;       // the file the name leads to
    bool saved;             // else refused, the file untouched
    bool sameInode;         // written in place (the file keeps its inode)
    const char* reasonHas;  // for a refusal
};

bool Chown(const std::string& path, uid_t user, gid_t group) {
    return !Root() || ::lchown(path.c_str(), user, group) == 0;
}

// Every case's file starts as the ordinary user's, shared with a group and an ACL entry, with
// an extended attribute of its own.
bool ArrangeFile(const std::string& path, unsigned mode, gid_t group = kNoGroup) {
    WriteWholeFile(path, kOld);
    return testsupport::ShareWithTeam(path, Root() ? kNobody : ::geteuid(),
                                      Root() ? group : ::getegid(), mode);
}

bool OwnFolder(const TemporaryDirectory& dir) {
    return Chown(dir.path(), kNobody, kNoGroup) && ::chmod(dir.path().c_str(), 0755) == 0;
}

const std::vector<Situation>& Situations() {
    static const std::vector<Situation> situations = {
        {"LinkChainLeadsToTheFileThatIsSaved",
         [](const TemporaryDirectory& dir, std::string*) {
             return OwnFolder(dir) && ::mkdir(dir.File("real").c_str(), 0755) == 0 &&
                    Chown(dir.File("real"), kNobody, kNoGroup) &&
                    ArrangeFile(dir.File("real/book.xls"), 0644) &&
                    ::symlink("real/book.xls", dir.File("middle").c_str()) == 0 &&
                    ::symlink(dir.File("middle").c_str(), dir.File("desktop.xls").c_str()) == 0;
         },
         "desktop.xls", "real/book.xls", true, false, ""},
        {"DanglingLinkIsRefused",
         [](const TemporaryDirectory& dir, std::string*) {
             return OwnFolder(dir) && ArrangeFile(dir.File("book.xls"), 0644) &&
                    ::symlink("gone.xls", dir.File("desktop.xls").c_str()) == 0;
         },
         "desktop.xls", "book.xls", false, true, "gone.xls"},
        {"SecondHardLinkSeesTheSave",
         [](const TemporaryDirectory& dir, std::string*) {
             return OwnFolder(dir) && ArrangeFile(dir.File("book.xls"), 0644) &&
                    ::link(dir.File("book.xls").c_str(), dir.File("other.xls").c_str()) == 0;
         },
         "book.xls", "book.xls", true, true, ""},
        {"ReadOnlyFileOfItsOwnerIsRefused",
         [](const TemporaryDirectory& dir, std::string*) {
             return OwnFolder(dir) && ArrangeFile(dir.File("book.xls"), 0444);
         },
         "book.xls", "book.xls", false, true, "read-only"},
        {"ReplacedFileKeepsOwnerGroupModeAclAndAttributes",
         [](const TemporaryDirectory& dir, std::string*) {
             return OwnFolder(dir) && ArrangeFile(dir.File("book.xls"), 0640);
         },
         "book.xls", "book.xls", true, false, ""},
        {"GroupTheUserCannotGiveIsKeptByWritingInPlace",
         [](const TemporaryDirectory& dir, std::string* skip) {
             if (!Root()) {
                 *skip = "needs root to give the file a group its user is not in";
                 return false;
             }
             return OwnFolder(dir) && ArrangeFile(dir.File("book.xls"), 0664, 0);
         },
         "book.xls", "book.xls", true, true, ""},
        {"FolderThatRefusesNewFilesIsWrittenInPlace",
         [](const TemporaryDirectory& dir, std::string*) {
             return ArrangeFile(dir.File("book.xls"), 0644) &&
                    ::chmod(dir.path().c_str(), Root() ? 0755 : 0555) == 0;
         },
         "book.xls", "book.xls", true, true, ""},
        {"ImmutableFileIsRefused",
         [](const TemporaryDirectory& dir, std::string* skip) {
             if (!OwnFolder(dir) || !ArrangeFile(dir.File("book.xls"), 0644))
                 return false;
             if (!Root() || !SetImmutable(dir.File("book.xls"), true)) {
                 *skip =
                     "this machine cannot mark a file immutable (needs root and ext4/xfs/btrfs)";
                 return false;
             }
             return true;
         },
         "book.xls", "book.xls", false, true, "immutable"},
    };
    return situations;
}

void PrintTo(const Situation& situation, std::ostream* out) {
    *out << situation.name;
}

class SaveSituation : public ::testing::TestWithParam<Situation> {};

TEST_P(SaveSituation, KeepsTheFileAsTheUsersSystemHasIt) {
    const Situation& situation = GetParam();
    TemporaryDirectory dir;
    TemporaryDirectory cache;
    ASSERT_TRUE(Chown(cache.path(), kNobody, kNoGroup));
    std::string skip;
    const bool arranged = situation.arrange(dir, &skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_TRUE(arranged) << std::strerror(errno);
    const std::string saved = dir.File(situation.savedName);
    const std::string file = dir.File(situation.file);
    const FileState before = StateOf(file);
    const std::vector<std::string> folderBefore = testsupport::FilesIn(dir.path(), "");

    const Outcome outcome = SaveAs(Root() ? std::optional<uid_t>(kNobody) : std::nullopt, kNoGroup,
                                   saved, cache.File("c"));
    SetImmutable(file, false);
    ::chmod(dir.path().c_str(), 0755);

    const FileState after = StateOf(file);
    EXPECT_EQ(outcome.saved, situation.saved) << outcome.reason;
    EXPECT_EQ(after.content, situation.saved ? kNew : kOld);
    if (!situation.saved) {
        EXPECT_NE(outcome.reason.find(situation.reasonHas), std::string::npos) << outcome.reason;
    }
    EXPECT_EQ(after.inode == before.inode, situation.sameInode);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.Kept(), before.Kept())
        << "before: " << before.Describe() << "\nafter:  " << after.Describe();
    // The name given to the save is what it was: a link stays a link.
    EXPECT_EQ(StateOf(saved).isLink, saved != file);
    // No temporary file or copy is left behind, beside the file or in the cache.
    EXPECT_EQ(testsupport::FilesIn(dir.path(), ""), folderBefore);
    EXPECT_EQ(testsupport::FilesIn(cache.File("c"), ""), std::vector<std::string>{});
    if (situation.sameInode && before.links > 1) {
        EXPECT_EQ(ReadWholeFile(dir.File("other.xls")), after.content);
    }
}

// Another program rewrote the file, or renamed a new one over it, after this run read it: the
// save refuses rather than lose that program's work.
TEST(SaveOfAnOpenedFile, RefusesWhenTheFileChangedOnDisk) {
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
        {"rewritten", [](const std::string& path) { WriteWholeFile(path, "their longer work"); }},
        {"replaced",
         [](const std::string& path) {
             WriteWholeFile(path + ".new", kOld);
             ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"removed", [](const std::string& path) { ::unlink(path.c_str()); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        TemporaryDirectory dir;
        const std::string path = dir.File("book.xls");
        WriteWholeFile(path, kOld);
        util::Env& env = util::Env::Default();
        util::OpenedFile opened{path, true, util::IdentityOf(env.Stat(path)), {}, nullptr};
        change(path);
        const std::string content = ::access(path.c_str(), F_OK) == 0 ? ReadWholeFile(path) : "";
        try {
            util::WriteFileAtomically(env, path, kNew, &opened);
            ADD_FAILURE() << "the save went ahead";
        } catch (const util::IoError& e) {
            EXPECT_NE(std::string(e.what()).find("changed on disk since it was opened"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(::access(path.c_str(), F_OK) == 0 ? ReadWholeFile(path) : "", content);
        EXPECT_EQ(testsupport::FilesIn(dir.path(), "").size(), content.empty() ? 0u : 1u);
    }
}

TEST(SaveOfAnOpenedFile, SavesAgainAfterItsOwnSaveAndRefusesAReadOnlyOpening) {
    TemporaryDirectory dir;
    const std::string path = dir.File("book.xls");
    WriteWholeFile(path, kOld);
    util::Env& env = util::Env::Default();
    util::OpenedFile opened{path, true, util::IdentityOf(env.Stat(path)), {}, nullptr};
    util::WriteFileAtomically(env, path, kNew, &opened);
    util::WriteFileAtomically(env, path, "third", &opened);
    EXPECT_EQ(ReadWholeFile(path), "third");

    opened.readOnlyReason = "opened read-only";
    EXPECT_THROW(util::WriteFileAtomically(env, path, kNew, &opened), util::IoError);
    EXPECT_EQ(ReadWholeFile(path), "third");
}

INSTANTIATE_TEST_SUITE_P(RealFiles, SaveSituation, ::testing::ValuesIn(Situations()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
