#include "spreadsheet/application/OfficeLock.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/MemoryEnv.h"
#include "util/Coding.h"

namespace {

using spreadsheet::OfficeLockHolder;

// An owner file as Excel writes it: the name's length and the name padded to 54 bytes, then the
// length and the name in UTF-16LE, padded to 162 bytes.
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
        {"AnotherDocumentsLock", ".~lock.other.xls#", ",zhang,office-pc,x,y;", {}, false, {}},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MemoryEnv env;
        env.AddFile("/docs/book.xls", "workbook");
        env.AddFile(std::string("/docs/") + c.lockFile, c.content);
        spreadsheet::LocalSystem system;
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
        const auto holder = spreadsheet::FindOfficeLockHolder(env, "/docs/book.xls", system);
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
    EXPECT_EQ(spreadsheet::ParseOwnerFileUser(""), "");
    EXPECT_EQ(spreadsheet::ParseOwnerFileUser(std::string("\x40", 1)), "");  // longer than the file
    EXPECT_EQ(spreadsheet::ParseOwnerFileUser(std::string("\x03"
                                                          "abc")),
              "abc");  // no Unicode part
    std::string cut = OwnerFile(u"Wang Wu");
    cut.resize(60);  // the Unicode name runs past the end: the ANSI one is taken
    EXPECT_EQ(spreadsheet::ParseOwnerFileUser(cut), "Wang Wu");
}

// The real machine's process list: this test's own process is found by its name and user.
TEST(OfficeLock, FindsTheProgramsRunningOnThisMachine) {
    const spreadsheet::LocalSystem system = spreadsheet::LocalSystem::Current();
    EXPECT_FALSE(system.hostName.empty());
    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    // This test's own process, as the process table names it (cut to 15 characters).
    std::string self;
    std::getline(std::ifstream("/proc/self/comm"), self);
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(system.running(me->pw_name, {"soffice.bin", self}));
    EXPECT_TRUE(system.running({}, {self}));
    EXPECT_FALSE(system.running(me->pw_name, {"no-such-program"}));
    EXPECT_FALSE(system.running("no-such-user-here", {self}));
}

}  // namespace
