// The search command: 搜索 asks for a folder and replaces the source list with what it finds.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "tests/gui/WindowFixture.h"
#include "util/gui/SelectFolder.h"
#include "util/search/FindFiles.h"

namespace {

class SearchCommandTest : public WindowTest {
  protected:
    SearchCommandTest() {
        EXPECT_TRUE(dir.isValid());
        for (const char* name : {"Jan.xls", "sub/JAN-B.XLS", "sub/deeper/一月报表.xls", "feb.xls",
                                 "jan.xlsx", "jan/notes.txt"}) {
            const QString path = dir.filePath(QString::fromUtf8(name));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        previous_ = util::SetFolderPromptAnswerer(
            [this](bool allowCreate, const std::string& start) -> std::optional<std::string> {
                prompts.push_back({allowCreate, start});
                return answer;
            });
    }
    ~SearchCommandTest() override { util::SetFolderPromptAnswerer(std::move(previous_)); }

    QStringList Search(const QString& keyword) {
        Find<QLineEdit>("Edit11")->setText(keyword);
        Find<QPushButton>("Button7")->click();
        return Entries();
    }

    QString Path(const char* relative) const { return dir.filePath(QString::fromUtf8(relative)); }

    static QStringList Sorted(QStringList list) {
        list.sort();
        return list;
    }

    QTemporaryDir dir;
    std::optional<std::string> answer = dir.path().toStdString();
    std::vector<std::pair<bool, std::string>> prompts;

  private:
    util::FolderPromptAnswerer previous_;
};

TEST_F(SearchCommandTest, ReplacesTheListWithWhatItFinds) {
    struct Case {
        const char* keyword;
        QStringList found;
    };
    const Case cases[] = {
        {"jan", {Path("Jan.xls"), Path("sub/JAN-B.XLS"), Path("jan.xlsx")}},
        {"",
         {Path("Jan.xls"), Path("feb.xls"), Path("sub/JAN-B.XLS"), Path("sub/deeper/一月报表.xls"),
          Path("jan.xlsx")}},
        {"报表", {Path("sub/deeper/一月报表.xls")}},
        {" jan", {}},  // the keyword is taken as typed
        {"march", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        SetEntries({"/old/kept.xls", "/old/other.xls"}, 1);
        EXPECT_EQ(Sorted(Search(QString::fromUtf8(c.keyword))), Sorted(c.found));
        EXPECT_EQ(Selected(), -1);
    }
    EXPECT_TRUE(boxes.empty());
    // Every prompt starts at the current folder and offers no creation.
    ASSERT_EQ(prompts.size(), std::size(cases));
    for (const auto& [allowCreate, start] : prompts) {
        EXPECT_FALSE(allowCreate);
        EXPECT_EQ(start, QDir::currentPath().toStdString());
    }
}

TEST_F(SearchCommandTest, ListsThePathsInTheOrderTheSearchReportsThem) {
    static QStringList reported;
    reported.clear();
    util::FindFiles(
        "", dir.path().toStdString(), SearchPattern(),
        [](const std::string& path, int kind, bool&) {
            if (kind == 0)
                reported.append(QString::fromStdString(path));
        },
        "");
    ASSERT_EQ(reported.size(), 5);
    EXPECT_EQ(Search(QString()), reported);
}

// The search takes spreadsheet workbooks: a file passes when its extension, lower-cased, occurs
// anywhere within the pattern of those formats, so also the shorter beginnings of their
// extensions. Text, web pages and XML are left to the dialog and drops.
TEST_F(SearchCommandTest, FindsSpreadsheetWorkbooksByTheirExtension) {
    EXPECT_EQ(SearchPattern(),
              "*.xls;*.xlsx;*.xlsm;*.xlsb;*.xlt;*.xltx;*.xltm;*.et;*.ett;*.ods;*.fods");
    QTemporaryDir formats;
    ASSERT_TRUE(formats.isValid());
    const char* const passing[] = {"a.xls",  "b.XLSX", "c.xlsm", "d.xlsb", "e.XLT",  "f.xltx",
                                   "g.xltm", "h.et",   "i.ETT",  "j.ods",  "k.fods", "l.x",
                                   "m.xl",   "n.e",    "o.o",    "p.fo",   "q.xls;"};
    const char* const failing[] = {"r.doc",  "s.docx", "t.csv", "u.txt",  "v.tsv",  "w.htm",
                                   "x.HTML", "y.xml",  "z.mht", "noext",  "A.json", "B.xlsx.bak",
                                   "C.c",    "D.h",    "E.ts",  "F.mhtml"};
    QStringList expected;
    for (const char* name : passing)
        expected << formats.filePath(QString::fromLatin1(name));
    for (const char* name : passing)
        QFile(formats.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    for (const char* name : failing)
        QFile(formats.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    answer = formats.path().toStdString();
    EXPECT_EQ(Sorted(Search(QString())), Sorted(expected));
}

// An owner file that Excel or WPS leaves beside a workbook it has open ends in .xls too: the
// search passes over it, and over WPS's own lock file, but takes a workbook that only has
// such a name.
TEST_F(SearchCommandTest, PassesOverOfficeLockFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Excel's owner file for the user "li": the name in the ANSI code page padded to 55 bytes,
    // then in UTF-16LE, padded to 165 bytes.
    QByteArray owner(1, 2);
    owner += "li";
    owner += QByteArray(55 - owner.size(), ' ');
    owner += QByteArray("\x02\x00l\x00i\x00", 6);
    while (owner.size() < 165)
        owner += QByteArray(" \0", 2).left(165 - owner.size());
    const std::pair<const char*, QByteArray> files[] = {
        {"报表1.xls", "a\tb\n"},
        {"~$报表1.xls", owner},
        {".~报表1.xls", ""},
        {"~$named-so.xls", "a\tb\n"},  // a tab-separated workbook with such a name
    };
    for (const auto& [name, content] : files) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    answer = folder.path().toStdString();
    EXPECT_EQ(Sorted(Search(QString())),
              Sorted({folder.filePath(QStringLiteral("报表1.xls")),
                      folder.filePath(QStringLiteral("~$named-so.xls"))}));
}

TEST_F(SearchCommandTest, ACancelledPromptKeepsTheList) {
    answer = std::nullopt;
    SetEntries({"/old/kept.xls", "/old/other.xls"}, 1);
    EXPECT_EQ(Search("jan"), (QStringList{"/old/kept.xls", "/old/other.xls"}));
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
