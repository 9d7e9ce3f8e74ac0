// The window as a Chinese desktop shows it: Qt's own dialogs in the system's language, a folder
// prompt that only chooses, the reason of a failed run in the failure box's details, and every
// workbook format in the open-file dialog.
#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "tests/gui/WindowFixture.h"
#include "automation/ClassRegistry.h"
#include "tests/merge/FakeSpreadsheet.h"
#include "merge/MergeJob.h"
#include "util/Translations.h"

namespace {

const QLocale kChinese(QLocale::Chinese, QLocale::China);

// Runs check on the modal dialog that action opens, once it is up, then closes it.
void WithModalDialog(const std::function<void()>& action,
                     const std::function<void(QDialog&)>& check) {
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no modal dialog came up";
            return;
        }
        check(*dialog);
        checked = true;
        // Whatever the check opened on top goes first.
        while (auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            top->reject();
    });
    action();
    EXPECT_TRUE(checked);
}

QStringList Names(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

using DesktopTest = WindowTest;

TEST_F(DesktopTest, StandardDialogsSpeakTheSystemsLanguage) {
    struct Case {
        QLocale locale;
        const char* open;
        const char* cancel;
        const char* ok;
    };
    const Case cases[] = {
        {kChinese, "打开(&O)", "取消", "确定"},
        {QLocale::c(), "Open", "Cancel", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const util::Translations translations(c.locale);
        EXPECT_EQ(translations.qtLoaded(), c.locale == kChinese);
        // A dialog made under the last case's language takes this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        TOpenDialog::SetModalRunner([&](QFileDialog& dialog) {
            auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            EXPECT_NE(buttons, nullptr);
            if (buttons != nullptr) {
                EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(),
                          QString::fromUtf8(c.open));
                EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(),
                          QString::fromUtf8(c.cancel));
            }
            return int(QDialog::Rejected);
        });
        window.Button1->click();
        QMessageBox box(QMessageBox::Information, QString(), QString(), QMessageBox::Ok);
        EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8(c.ok));
    }
}

// The folder prompt of the search offers no button, menu entry or key that creates, renames or
// deletes; trying every one of them leaves the folder as it was.
TEST_F(DesktopTest, TheFolderPromptNeverChangesTheFileSystem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("empty")));
    QFile(dir.filePath(QStringLiteral("a.xls"))).open(QIODevice::WriteOnly);
    const QStringList before = Names(dir.path());
    const QString start = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));  // the prompt starts at the current folder

    WithModalDialog(
        [&] { window.Button7->click(); },
        [&](QDialog& prompt) {
            auto* dialog = qobject_cast<QFileDialog*>(&prompt);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选择目录"));
            EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
            auto* newFolder = dialog->findChild<QWidget*>(QStringLiteral("newFolderButton"));
            ASSERT_NE(newFolder, nullptr);
            EXPECT_FALSE(newFolder->isVisible());
            for (const char* name :
                 {"qt_new_folder_action", "qt_rename_action", "qt_delete_action"}) {
                SCOPED_TRACE(name);
                auto* action = dialog->findChild<QAction*>(QString::fromLatin1(name));
                ASSERT_NE(action, nullptr);
                EXPECT_FALSE(action->isVisible());  // not in the context menu
                action->trigger();
            }
            // The Delete key on the chosen folder, and renaming it in place.
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            ASSERT_NE(list, nullptr);
            dialog->selectFile(dir.filePath(QStringLiteral("empty")));
            QTest::keyClick(list, Qt::Key_Delete);
            EXPECT_FALSE(list->model()->flags(list->currentIndex()) & Qt::ItemIsEditable);
        });

    QDir::setCurrent(start);
    EXPECT_EQ(Names(dir.path()), before);
}

// The box keeps its designed text; its details tell which step failed on which file, in the
// user's language.
TEST_F(DesktopTest, AFailedRunsBoxCarriesTheReasonInItsDetails) {
    fake::World world;
    automation::ScopedRegistration server(merge::kProgIdSpreadsheet, world.Factory());
    struct Case {
        QLocale locale;
        const char* details;
    };
    QTest::keyClick(window.ComboBox1, Qt::Key_Down);
    QTest::keyClick(window.ComboBox2, Qt::Key_Down);
    const Case cases[] = {
        {kChinese, "打开目标工作簿“/t/缺少.xls”：cannot open \"/t/缺少.xls\""},
        {QLocale::c(), "opening the target workbook \"/t/缺少.xls\": cannot open \"/t/缺少.xls\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const util::Translations translations(c.locale);
        EXPECT_EQ(translations.programLoaded(), c.locale == kChinese);
        boxes.clear();
        window.Edit1->setText(QStringLiteral("/t/缺少.xls"));
        window.Button4->click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QString::fromUtf8(merge::kMessageFailed));
        EXPECT_TRUE(boxes[0].details.startsWith(QString::fromUtf8(c.details)))
            << boxes[0].details.toStdString();
    }
    // A completed run's box has no details.
    world.files["/t/target.xls"].sheets.resize(1);
    boxes.clear();
    window.Edit1->setText(QStringLiteral("/t/target.xls"));
    window.Button4->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(merge::kMessageDone));
    EXPECT_TRUE(boxes[0].details.isEmpty());
}

// The open-file dialog offers the spreadsheet program's workbooks first, .xlsx among them, then
// the other formats the application opens, then every file.
TEST_F(DesktopTest, TheOpenDialogListsEveryWorkbookFormat) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name :
         {"a.xls", "b.xlsx", "c.XLSM", "d.csv", "e.ods", "f.doc", "g.xlsb", "h.xltx", "i.et"})
        QFile(dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    QStringList filters, listed;
    QString chosenFilter;
    TOpenDialog::SetModalRunner([&](QFileDialog& dialog) {
        filters = dialog.nameFilters();
        chosenFilter = dialog.selectedNameFilter();
        dialog.setDirectory(dir.path());
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        const auto shown = [&] {
            listed.clear();
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                const QModelIndex index = list->model()->index(row, 0, root);
                if (!list->isRowHidden(row) && (list->model()->flags(index) & Qt::ItemIsEnabled))
                    listed << index.data().toString();
            }
            listed.sort();
            return listed.size() >= 5;
        };
        EXPECT_TRUE(QTest::qWaitFor(shown, 5000));
        return int(QDialog::Rejected);
    });
    window.Button1->click();
    EXPECT_EQ(filters,
              (QStringList{"Excel 工作簿 (*.xls *.xlsx *.xlsm *.xlsb *.xlt *.xltx *.xltm)",
                           "WPS 表格 (*.et *.ett)", "文本文件 (*.csv *.txt *.tsv)",
                           "网页 (*.htm *.html *.mht *.mhtml)", "XML 电子表格 2003 (*.xml)",
                           "OpenDocument 电子表格 (*.ods *.fods)", "所有文件 (*)"}));
    EXPECT_EQ(chosenFilter, filters.value(0));
    EXPECT_EQ(listed, (QStringList{"a.xls", "b.xlsx", "c.XLSM", "g.xlsb", "h.xltx"}));
}

}  // namespace
