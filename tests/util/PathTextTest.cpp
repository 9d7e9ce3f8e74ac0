#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestFiles.h"

#include "util/PathText.h"
#include "util/Tr.h"

namespace {

// "报表.xls" as Chinese Windows names it (GBK) and as Linux does (UTF-8).
const std::string kGbkName = "\xB1\xA8\xB1\xED.xls";
const std::string kUtf8Name = "报表.xls";

struct PathCase {
    const char* name;
    std::string bytes;
    std::u16string wide;
};

const PathCase kPathCases[] = {
    {"Ascii", "/tmp/a b.xls", u"/tmp/a b.xls"},
    {"Utf8", "/数据/报表😀.xls", u"/数据/报表\U0001F600.xls"},
    {"Gbk", kGbkName, {0xDCB1, 0xDCA8, 0xDCB1, 0xDCED, u'.', u'x', u'l', u's'}},
    {"GbkFolderUtf8Name", "/\xD6\xD0/中", {u'/', 0xDCD6, 0xDCD0, u'/', u'中'}},
    // Bytes that look like UTF-8 but are not: encoded surrogates, overlong, cut short.
    {"EncodedSurrogate", "\xED\xB2\x80", {0xDCED, 0xDCB2, 0xDC80}},
    {"Overlong", "\xC0\xAF", {0xDCC0, 0xDCAF}},
    {"CutShort", "a\xE4\xB8", {u'a', 0xDCE4, 0xDCB8}},
    {"EscapeAfterPair", "\xF0\x9F\x98\x80\xFF", {0xD83D, 0xDE00, 0xDCFF}},
};

class PathTextTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTextTest, WideFormKeepsEveryByte) {
    const PathCase& c = GetParam();
    EXPECT_EQ(util::PathToWide(c.bytes), c.wide);
    EXPECT_EQ(util::PathFromWide(c.wide), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathTextTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PathTextTest, EveryByteValueSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (int b = 255; b > 0; --b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(util::PathFromWide(util::PathToWide(all)), all);
}

TEST(PathTextTest, TypedTextBecomesUtf8) {
    // A lone surrogate that is not an escape is no byte: it becomes U+FFFD as before.
    EXPECT_EQ(util::PathFromWide(u"报表.xls"), kUtf8Name);
    EXPECT_EQ(util::PathFromWide(std::u16string{0xD800, u'a'}),
              "\xEF\xBF\xBD"
              "a");
    EXPECT_EQ(util::PathFromWide(std::u16string{0xDC10}), "\xEF\xBF\xBD");
}

struct ReadableCase {
    const char* name;
    std::string text;
    std::string shown;
};

const ReadableCase kReadableCases[] = {
    {"Utf8StaysAsItIs", "/数据/报表.xls", "/数据/报表.xls"},
    {"GbkName", "/tmp/" + kGbkName, "/tmp/报表.xls"},
    {"GbkFolderAndUtf8Name", "/\xD6\xD0\xCE\xC4/报表.xls", "/中文/报表.xls"},
    {"QuotedInAMessage", "\"" + kGbkName + "\" does not exist", "\"报表.xls\" does not exist"},
    // GB18030's four-byte characters carry digits as their second and fourth byte.
    {"FourByteGb18030", "\x81\x30\x81\x30.xls", "\xC2\x80.xls"},
    {"NeitherUtf8NorGb18030", "a/\xFF", "a/\xEF\xBF\xBD"},
};

class ReadableTextTest : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableTextTest, Shows) {
    EXPECT_EQ(util::ReadableText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadableTextTest, ::testing::ValuesIn(kReadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadableTextTest, MessagesShowAPathInGbkReadably) {
    EXPECT_EQ(util::Tr("test", "cannot open \"%1\"").Arg("/tmp/" + kGbkName).Str(),
              "cannot open \"/tmp/报表.xls\"");
}

// Qt's dialogs list no name that is not UTF-8, so the user types it as it reads; elsewhere Qt
// shows its bytes as U+FFFD. Either way the file's bytes are found again part by part, unless
// two names in the folder read alike.
TEST(LocalPathFromQtTest, FindsTheBytesOfANameThatIsNotUtf8) {
    testsupport::TemporaryDirectory dir;
    const std::string folder = dir.path() + "/\xCA\xFD\xBE\xDD";  // 数据
    std::filesystem::create_directory(folder);
    for (const std::string& name :
         {kGbkName, std::string("\xB1\xA8.xls"), std::string("\xB2\xA9.xls")})
        std::ofstream(folder + "/" + name) << "x";
    const std::string gbkPath = folder + "/" + kGbkName;
    const QString base = QString::fromStdString(dir.path());
    const auto qtShows = [](const std::string& bytes) {
        return QFile::decodeName(QByteArray::fromStdString(bytes));
    };

    struct Case {
        const char* name;
        QString given;
        std::string bytes;
    };
    const Case cases[] = {
        {"typed as read", base + "/数据/报表.xls", gbkPath},
        {"folder typed as read", base + "/数据", folder},
        {"as Qt shows it", qtShows(gbkPath), gbkPath},
        {"in the window's form", util::PathToQString(gbkPath), gbkPath},
        {"alike names: no guess", qtShows(folder + "/\xB1\xA8.xls"),
         util::PathFromQString(qtShows(folder + "/\xB1\xA8.xls"))},
        {"missing: as given", base + "/数据/none.xls", dir.path() + "/数据/none.xls"},
        {"missing folder: as given", base + "/无/报表.xls", dir.path() + "/无/报表.xls"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(util::LocalPathFromQt(c.given), c.bytes) << c.name;
    EXPECT_EQ(util::ReadablePath(util::PathToQString(kGbkName)), QString::fromStdString(kUtf8Name));
}

}  // namespace
