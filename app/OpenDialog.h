#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;

// The window's one open-file dialog: one file per use, a typed name accepted even when no such
// file exists. It offers the spreadsheet program's workbooks first, then every other format
// the application opens, then every file. It keeps the last accepted path and opens at it on
// its next use, whichever command used it last.
class TOpenDialog : public QObject {
    Q_OBJECT
  public:
    explicit TOpenDialog(QObject* owner);
    ~TOpenDialog() override;

    // Runs the dialog modally; true when the user accepted a file, whose full path FileName()
    // then gives, in the form util::PathToQString gives: a name in GBK keeps its bytes.
    bool Execute();
    QString FileName() const { return path_; }

    // The filters offered, the first chosen: "Excel 工作簿 (*.xls *.xlsx ...)", one for each
    // other format the application opens, "所有文件 (*)".
    static QStringList NameFilters();

    // While set, Execute hands the prepared dialog to the runner instead of running its modal
    // loop; the runner returns QDialog::Accepted or QDialog::Rejected (tests: select a file and
    // accept, or cancel, without a real dialog on the screen). Returns the previous runner.
    using ModalRunner = std::function<int(QFileDialog& dialog)>;
    static ModalRunner SetModalRunner(ModalRunner runner);

  private:
    QFileDialog& Dialog();

    QFileDialog* dialog_ = nullptr;
    QString fileName_;  // as the dialog gave it
    QString path_;
};
