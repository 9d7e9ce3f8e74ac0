// Files named in GBK bytes (as archives from Chinese Windows unpack them) through every way a
// path enters the window: the folder search, a drop, the open-file dialog; the list shows them
// readably, and the merge opens and saves them under their own names.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>
#include <set>

#include "tests/gui/WindowFixture.h"
#include "automation/Dispatch.h"
#include "merge/MergeJob.h"
#include "sources/SourceListBox.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "util/PathText.h"
#include "util/gui/SelectFolder.h"
#include "value/VariantConversion.h"

namespace {

namespace fs = std::filesystem;
using automation::Arg;
using automation::Variant;

const std::string kFolder = "\xCA\xFD\xBE\xDD";      // 数据
const std::string kSource = "\xB1\xA8\xB1\xED.xls";  // 报表.xls
const std::string kTarget = "\xBB\xE3\xD7\xDC.xls";  // 汇总.xls
const std::string kWorkbook =
    std::string(EXCELMERGE_SOURCE_DIR) + "/tests/data/gnumeric-values.xls";

class FileNamesTest : public WindowTest {
  protected:
    FileNamesTest() {
        base_ = dir_.path().toStdString();
        fs::create_directory(base_ + "/" + kFolder);
        fs::copy_file(kWorkbook, SourcePath());
        fs::copy_file(kWorkbook, base_ + "/" + kFolder + "/\xD2\xBB\xD4\xC2.xls");  // 一月.xls
        fs::copy_file(kWorkbook, TargetPath());
        previous_ = util::SetFolderPromptAnswerer(
            [this](bool, const std::string&) -> std::optional<std::string> {
                return base_ + "/" + kFolder;
            });
    }
    ~FileNamesTest() override {
        util::SetFolderPromptAnswerer(std::move(previous_));
        // Qt's own removal does not see names that are not UTF-8.
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    std::string SourcePath() const { return base_ + "/" + kFolder + "/" + kSource; }
    std::string TargetPath() const { return base_ + "/" + kTarget; }
    QString Shown(int index) const { return window.ListBox1->item(index)->text(); }
    std::string Item(int index) const {
        return sources::ListBoxSourceList(*window.ListBox1).Item(index);
    }

    std::string base_;  // the temporary folder (ASCII)

  private:
    QTemporaryDir dir_;
    util::FolderPromptAnswerer previous_;
};

TEST_F(FileNamesTest, SearchAndDropKeepTheBytesAndShowTheName) {
    // The keyword as the user reads the name.
    window.Edit11->setText(QStringLiteral("报表"));
    window.Button7->click();
    ASSERT_EQ(window.ListBox1->count(), 1);
    EXPECT_EQ(Item(0), SourcePath());
    EXPECT_EQ(Shown(0), QString::fromStdString(base_ + "/数据/报表.xls"));

    // A file manager sends the name's bytes percent-encoded.
    QMimeData data;
    data.setUrls({QUrl::fromEncoded(
        "file://" + QByteArray::fromStdString(SourcePath()).toPercentEncoding("/"))});
    ASSERT_EQ(TAIFileDropPan::LocalPaths(&data).size(), 1);
    const QPoint at = window.AIFileDropPan1->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.AIFileDropPan1, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.AIFileDropPan1, &drop);
    ASSERT_EQ(window.ListBox1->count(), 2);
    EXPECT_EQ(Item(1), SourcePath());
    EXPECT_EQ(Shown(1), Shown(0));

    // Moving entries keeps their bytes.
    sources::ListBoxSourceList list(*window.ListBox1);
    list.Select(1);
    window.Button5->click();
    EXPECT_EQ(Item(0), SourcePath());
    EXPECT_EQ(Item(1), SourcePath());
}

TEST_F(FileNamesTest, TheDialogsTargetMergesAndSavesUnderItsOwnName) {
    // Qt's dialog lists no name that is not UTF-8: the user types the name as it reads.
    dialogAnswers.push_back(QString::fromStdString(base_ + "/汇总.xls"));
    window.Button1->click();
    EXPECT_EQ(window.Edit1->text(), QString::fromStdString(base_ + "/汇总.xls"));
    EXPECT_EQ(window.CollectMergeSettings().TargetPath, TargetPath());
    // A name typed over it is taken as typed.
    window.Edit1->setText(QStringLiteral("/t/typed.xls"));
    EXPECT_EQ(window.CollectMergeSettings().TargetPath, "/t/typed.xls");
    window.Edit1->setText(QString::fromStdString(base_ + "/汇总.xls"));
    EXPECT_EQ(window.CollectMergeSettings().TargetPath, TargetPath());
    // So is a GBK name typed as it reads without the dialog, in a GBK-named folder too.
    window.Edit1->setText(QString::fromStdString(base_ + "/数据/一月.xls"));
    EXPECT_EQ(window.CollectMergeSettings().TargetPath,
              base_ + "/" + kFolder + "/\xD2\xBB\xD4\xC2.xls");
    window.Edit1->setText(QString::fromStdString(base_ + "/汇总.xls"));

    spreadsheet::RegisterSpreadsheetApplication();
    window.Button7->click();
    window.ComboBox1->setCurrentIndex(0);
    window.ComboBox2->setCurrentIndex(0);
    window.Edit2->setText(QStringLiteral("20"));
    window.Button4->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(), merge::kMessageDone) << boxes[0].details.toStdString();

    auto app = spreadsheet::CreateSpreadsheetApplication();
    auto books = automation::AsObject(automation::Get(*app, "WorkBooks"), "WorkBooks");
    automation::Call(*books, "Open", {Arg::ByVal(Variant(util::PathToWide(TargetPath())))});
    auto cell = automation::AsObject(
        automation::Get(*app, "Cells", {Arg::ByVal(std::int32_t{20}), Arg::ByVal(std::int32_t{1})}),
        "Cells");
    EXPECT_EQ(automation::Get(*cell, "Value"), Variant(0.0));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(base_))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{kFolder, kTarget}));
}

}  // namespace
