#include "util/OfficeLock.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/MemoryEnv.h"
#include "util/Coding.h"

namespace {

using util::OfficeLockHolder;

// An owner file as Word writes it: the name's length and the name padded to 54 bytes, then the
// length and the name in UTF-16LE, padded with zeros to 162 bytes.
std::string OwnerFile(const std::u16string& name) {
    std::string file(1, static_cast<char>(name.size()));
    for (char16_t c : name)
        file += static_cast<char>(c < 0x80 ? c : '?');
    file.resize(54, ' ');
    util::AppendU16(file, static_cast<std::uint16_t>(name.size()));
    for (char16_t c : name)
        util::AppendU16(file, c);
    file.resize(162, '\0');
    return file;
}

// An owner file as Excel and WPS Office write it: the ANSI name's length and the name padded
// with spaces to 55 bytes, then the length and the name in UTF-16LE, padded with UTF-16 spaces
// to 165 bytes. ansi: the name in the ANSI code page (GBK for a Chinese name).
std::string ExcelOwnerFile(const std::u16string& name, const std::string& ansi) {
    std::string file(1, static_cast<char>(ansi.size()));
    file += ansi;
    file.resize(55, ' ');
    util::AppendU16(file, static_cast<std::uint16_t>(name.size()));
    for (char16_t c : name)
        util::AppendU16(file, c);
    while (file.size() < 165)
        file += file.size() % 2 == 1 ? ' ' : '\0';
    return file;
}

struct LockCase {
    const char* name;
    const char* lockFile;  // beside /docs/book.xls
    std::string content;
    std::vector<std::string> running;  // "user:program" of the processes on this machine
    bool holds;
    OfficeLockHolder expected;  // when it holds
};

TEST(OfficeLock, TellsWhoHoldsTheDocumentAndIgnoresStaleLocks) {
    const std::vector<LockCase> cases = {
        {"LibreOfficeOnAnotherHost",
         ".~lock.book.xls#",
         ",zhang,office-pc,13.12.2026 08:00,file:///home/zhang/.config/libreoffice/4;",
         {},
         true,
         {"LibreOffice", "zhang", "zhang", "office-pc", "/docs/.~lock.book.xls#"}},
        {"LibreOfficeWithAFullNameRunningHere",
         ".~lock.book.xls#",
         "Zhang\\, San,zhang,thishost,13.12.2026 08:00,file:///home/zhang;",
         {"zhang:soffice.bin"},
         true,
         {"LibreOffice", "Zhang, San", "zhang", "thishost", "/docs/.~lock.book.xls#"}},
        {"LibreOfficeGoneFromThisHost",
         ".~lock.book.xls#",
         ",zhang,thishost,13.12.2026 08:00,file:///home/zhang;",
         {"li:soffice.bin"},
         false,
         {}},
        {"UnreadableLibreOfficeLockCounts",
         ".~lock.book.xls#",
         "garbage",
         {},
         true,
         {"LibreOffice", "", "", "", "/docs/.~lock.book.xls#"}},
        {"WpsRunningHere",
         ".~book.xls",
         "",
         {"li:et"},
         true,
         {"WPS Office", "", "", "", "/docs/.~book.xls"}},
        {"WpsGone", ".~book.xls", "", {"li:soffice.bin"}, false, {}},
        {"ExcelOwnerFile",
         "~$book.xls",
         OwnerFile(u"Wang Wu"),
         {},
         true,
         {"Microsoft Office or WPS Office", "Wang Wu", "Wang Wu", "", "/docs/~$book.xls"}},
        {"OwnerFileWithAChineseName",
         "~$book.xls",
         OwnerFile(u"\u738b\u4e94"),
         {},
         true,
         {"Microsoft Office or WPS Office", "\u738b\u4e94", "\u738b\u4e94", "",
          "/docs/~$book.xls"}},
        {"ExcelsOwnerFileLayout",
         "~$book.xls",
         ExcelOwnerFile(u"\u738b\u4e94", "\xcd\xf5\xce\xe5"),
         {},
         true,
         {"Microsoft Office or WPS Office", "\u738b\u4e94", "\u738b\u4e94", "",
          "/docs/~$book.xls"}},
        {"AnotherDocumentsLock", ".~lock.other.xls#", ",zhang,office-pc,x,y;", {}, false, {}},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MemoryEnv env;
        env.AddFile("/docs/book.xls", "workbook");
        env.AddFile(std::string("/docs/") + c.lockFile, c.content);
        util::LocalSystem system;
        system.hostName = "thishost";
        system.running = [&](const std::string& user,
                             std::initializer_list<std::string_view> programs) {
            for (const std::string& process : c.running)
                for (std::string_view program : programs)
                    if ((user.empty() || process.starts_with(user + ":")) &&
                        process.ends_with(":" + std::string(program)))
                        return true;
            return false;
        };
        const auto holder = util::FindOfficeLockHolder(env, "/docs/book.xls", system);
        ASSERT_EQ(holder.has_value(), c.holds);
        if (!holder)
            continue;
        EXPECT_EQ(holder->program, c.expected.program);
        EXPECT_EQ(holder->user, c.expected.user);
        EXPECT_EQ(holder->login, c.expected.login);
        EXPECT_EQ(holder->host, c.expected.host);
        EXPECT_EQ(holder->lockFile, c.expected.lockFile);
    }
}

TEST(OfficeLock, OwnerFilesCutShortOrEmptyNameNobody) {
    EXPECT_EQ(util::ParseOwnerFileUser(""), "");
    EXPECT_EQ(util::ParseOwnerFileUser(std::string("\x40", 1)), "");  // longer than the file
    EXPECT_EQ(util::ParseOwnerFileUser(std::string("\x03"
                                                   "abc")),
              "abc");  // no Unicode part
    std::string cut = OwnerFile(u"Wang Wu");
    cut.resize(60);  // the Unicode name runs past the end: the ANSI one is taken
    EXPECT_EQ(util::ParseOwnerFileUser(cut), "Wang Wu");
}

// A lock file is told by its name and by what it holds: a workbook that only has such a name is
// none, and neither is a file of another name that holds a lock record.
TEST(OfficeLock, TellsALockFileByItsNameAndContent) {
    struct Case {
        const char* name;
        std::string content;
        bool lock;
        const char* document = "";
        const char* program = "";
        const char* user = "";
    };
    const std::string gbkName = "\xcd\xf5\xce\xe5";  // 王五 in GBK
    const std::string excelOwner = ExcelOwnerFile(u"\u738b\u4e94", gbkName);
    const std::string libreOffice = ",zhang,office-pc,13.12.2026 08:00,file:///home/zhang/lo;";
    const Case cases[] = {
        {"~$\u62a5\u88681.xls", excelOwner, true, "\u62a5\u88681.xls",
         "Microsoft Office or WPS Office", "\u738b\u4e94"},
        {"~$book.xls", OwnerFile(u"Wang Wu"), true, "book.xls", "Microsoft Office or WPS Office",
         "Wang Wu"},
        {"~$book.xls", ExcelOwnerFile(u"", ""), true, "book.xls", "Microsoft Office or WPS Office",
         ""},
        {"~$book.xls", "", true, "book.xls", "Microsoft Office or WPS Office", ""},
        {".~book.xls", excelOwner, true, "book.xls", "WPS Office", "\u738b\u4e94"},
        {".~book.xls", "", true, "book.xls", "WPS Office", ""},
        {".~lock.book.xls#", libreOffice, true, "book.xls", "LibreOffice", "zhang"},
        {".~lock.book.xls#", libreOffice + "\n", true, "book.xls", "LibreOffice", "zhang"},
        // Workbooks, or other files, that only have such names.
        {"~$book.xls", "a\tb\n1\t2\n", false},
        {"~$book.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + excelOwner, false},
        {"~$book.xls", excelOwner.substr(0, 120), false},  // cut short
        {"~$book.xls", excelOwner + std::string(5000, ' '), false},
        {"~$book.xls", "\x03" + std::string("abcdef") + excelOwner.substr(7), false},  // no padding
        {".~lock.book.xls#", "a,b,c\n1,2,3\n", false},
        {".~lock.book.xls#", "", false},
        {".~book.xls", "<table><tr><td>1</td></tr></table>", false},
        {"~$", "", false},
        {".~", "", false},
        {"book.xls", excelOwner, false},
        {"book.xls", "", false},
        {"~book.xls", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(c.content.size()) + " bytes");
        const auto lock = util::IdentifyOfficeLockFile(c.name, c.content);
        ASSERT_EQ(lock.has_value(), c.lock);
        if (!lock)
            continue;
        EXPECT_EQ(lock->document, c.document);
        EXPECT_EQ(lock->program, c.program);
        EXPECT_EQ(lock->user, c.user);
    }
}

TEST(OfficeLock, ReadsALockFileOnlyWhenItsNameSaysSo) {
    testsupport::MemoryEnv env;
    const std::string owner = ExcelOwnerFile(u"li", "li");
    env.AddFile("/docs/~$book.xls", owner);
    env.AddFile("/docs/book.xls", owner);  // a broken workbook is the run's to refuse
    env.AddFile("/docs/~$big.xls", std::string(100000, '\0'));
    const auto lock = util::ReadOfficeLockFile(env, "/docs/~$book.xls");
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(util::DescribeOfficeLockFile(*lock),
              "the lock file of \"book.xls\", held by li (Microsoft Office or WPS Office)");
    EXPECT_EQ(util::DescribeOfficeLockFile({"book.xls", "WPS Office", ""}),
              "the lock file of \"book.xls\" (WPS Office)");
    EXPECT_FALSE(util::ReadOfficeLockFile(env, "/docs/book.xls"));
    EXPECT_FALSE(util::ReadOfficeLockFile(env, "/docs/~$big.xls"));
    EXPECT_FALSE(util::ReadOfficeLockFile(env, "/docs/~$missing.xls"));
}

// The real machine's process list: this test's own process is found by its name and user.
TEST(OfficeLock, FindsTheProgramsRunningOnThisMachine) {
    const util::LocalSystem system = util::LocalSystem::Current();
    EXPECT_FALSE(system.hostName.empty());
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    EXPECT_TRUE(system.running(me->pw_name, {"soffice.bin", "util_tests"}));
    EXPECT_TRUE(system.running({}, {"util_tests"}));
    EXPECT_FALSE(system.running(me->pw_name, {"no-such-program"}));
    EXPECT_FALSE(system.running("no-such-user-here", {"util_tests"}));
}

}  // namespace
