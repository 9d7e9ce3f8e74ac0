#include "app/OpenDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <utility>

#include "spreadsheet/application/WorkbookFormats.h"
#include "util/PathText.h"

namespace {

TOpenDialog::ModalRunner& Runner() {
    static TOpenDialog::ModalRunner runner;
    return runner;
}

QString FormatLabel(spreadsheet::WorkbookFormatKind kind) {
    using Kind = spreadsheet::WorkbookFormatKind;
    switch (kind) {
        case Kind::Excel:
            return QStringLiteral("Excel 工作簿");
        case Kind::WpsSpreadsheet:
            return QStringLiteral("WPS 表格");
        case Kind::Text:
            return QStringLiteral("文本文件");
        case Kind::WebPage:
            return QStringLiteral("网页");
        case Kind::XmlSpreadsheet:
            return QStringLiteral("XML 电子表格 2003");
        case Kind::OpenDocument:
            return QStringLiteral("OpenDocument 电子表格");
    }
    return {};
}

}  // namespace

QStringList TOpenDialog::NameFilters() {
    QStringList filters;
    for (const spreadsheet::WorkbookFormat& format : spreadsheet::kWorkbookFormats)
        filters << QStringLiteral("%1 (%2)").arg(
            FormatLabel(format.kind),
            QString::fromStdString(spreadsheet::ExtensionPatterns({&format, 1}, " ")));
    filters << QStringLiteral("所有文件 (*)");
    return filters;
}

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner) {}

TOpenDialog::~TOpenDialog() {
    delete dialog_;
}

TOpenDialog::ModalRunner TOpenDialog::SetModalRunner(ModalRunner runner) {
    return std::exchange(Runner(), std::move(runner));
}

QFileDialog& TOpenDialog::Dialog() {
    if (dialog_ == nullptr) {
        // Owned by the application, not the window; Qt's own dialog so the skin draws it.
        dialog_ = new QFileDialog(nullptr);
        dialog_->setObjectName(QStringLiteral("OpenDialog1"));
        dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(QFileDialog::AnyFile);
        dialog_->setNameFilters(NameFilters());
        dialog_->setWindowModality(Qt::ApplicationModal);
    }
    return *dialog_;
}

bool TOpenDialog::Execute() {
    QFileDialog& dialog = Dialog();
    if (!fileName_.isEmpty()) {
        dialog.setDirectory(QFileInfo(fileName_).absolutePath());
        dialog.selectFile(fileName_);
    }
    const int result = Runner() ? Runner()(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return false;
    fileName_ = files.first();
    path_ = util::PathToQString(util::LocalPathFromQt(fileName_));
    return true;
}
