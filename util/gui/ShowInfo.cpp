#include "util/gui/ShowInfo.h"

#include "util/gui/MessageBox.h"

namespace util {

void ShowInfo(const std::string& message) {
    ShowInfo(message, std::string());
}

void ShowInfo(const std::string& message, const std::string& details) {
    ShowMessageBox({QMessageBox::Information, QString::fromUtf8(kShowInfoCaption),
                    QString::fromStdString(message), QString::fromStdString(details)});
}

}  // namespace util
