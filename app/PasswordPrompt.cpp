#include "app/PasswordPrompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>

#include "util/Tr.h"

std::optional<std::string> AskOpenPassword(const std::string& path, QWidget* parent) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    QInputDialog dialog(parent ? parent : QApplication::activeWindow());
    dialog.setWindowTitle(QString::fromUtf8(util::Tr("window", "Password").Str()));
    dialog.setLabelText(QString::fromUtf8(
        util::Tr("window", "\"%1\" is password protected. Enter the password to open it:")
            .Arg(name)
            .Str()));
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QString::fromUtf8(util::Tr("window", "OK").Str()));
    dialog.setCancelButtonText(QString::fromUtf8(util::Tr("window", "Cancel").Str()));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue().toStdString();
}

std::shared_ptr<spreadsheet::crypto::PasswordKeeper> WindowPasswords() {
    static const auto keeper = std::make_shared<spreadsheet::crypto::PasswordKeeper>(
        std::vector<std::string>{}, [](const std::string& path) { return AskOpenPassword(path); });
    return keeper;
}
