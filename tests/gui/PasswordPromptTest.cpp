// The window's password prompt: its words and buttons, one prompt a run for files of the same
// password, and nothing kept once the run ends.
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "tests/gui/WindowFixture.h"
#include "app/PasswordPrompt.h"
#include "automation/ClassRegistry.h"
#include "merge/MergeJob.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "util/Translations.h"

namespace {

const QString kData = QStringLiteral(EXCELMERGE_SOURCE_DIR "/tests/data/crypto/");

// Answers every password prompt that opens with `answer`, counting them.
class PromptAnswerer {
  public:
    explicit PromptAnswerer(QString answer) : answer_(std::move(answer)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++count;
            label = dialog->labelText();
            echo = dialog->textEchoMode();
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                buttons << button->text();
            dialog->setTextValue(answer_);
            dialog->accept();
        });
        timer_.start();
    }
    int count = 0;
    QString label;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QStringList buttons;

  private:
    QString answer_;
    QTimer timer_;
};

class PasswordPromptTest : public WindowTest {};

TEST_F(PasswordPromptTest, AsksInChineseWithHiddenText) {
    const util::Translations chinese(QLocale(QLocale::Chinese, QLocale::China));
    PromptAnswerer answerer(QStringLiteral("secret"));
    EXPECT_EQ(AskOpenPassword("/data/报表.xls"), std::optional<std::string>("secret"));
    EXPECT_EQ(answerer.count, 1);
    EXPECT_EQ(answerer.label, QStringLiteral("“报表.xls”有密码保护，请输入打开密码："));
    EXPECT_EQ(answerer.echo, QLineEdit::Password);
    EXPECT_TRUE(answerer.buttons.contains(QStringLiteral("确定")))
        << answerer.buttons.join(' ').toStdString();
    EXPECT_TRUE(answerer.buttons.contains(QStringLiteral("取消")));
}

TEST_F(PasswordPromptTest, OnePromptServesTheRunAndIsForgottenAfterIt) {
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath(QStringLiteral("目标.xlsx"));
    ASSERT_TRUE(QFile::copy(kData + QStringLiteral("poi-standard-default.xlsx"), target));
    spreadsheet::ApplicationOptions options;
    options.passwords = WindowPasswords();
    spreadsheet::RegisterSpreadsheetApplication(automation::ClassRegistry::Global(), options);
    window.Edit1->setText(target);
    QTest::keyClick(window.ComboBox1, Qt::Key_Down);
    QTest::keyClick(window.ComboBox2, Qt::Key_Down);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        boxes.clear();
        SetEntries({kData + QStringLiteral("lo-secret.xls"),
                    kData + QStringLiteral("poi-cryptoapi-secret.xls")},
                   -1);
        PromptAnswerer answerer(QStringLiteral("secret"));
        window.Button4->click();
        EXPECT_EQ(answerer.count, 1);  // the second file takes the first one's password
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.toStdString(), merge::kMessageDone)
            << boxes[0].details.toStdString();
    }
    spreadsheet::RegisterSpreadsheetApplication();
}

}  // namespace
