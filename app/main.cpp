// The window program: one window, every value at its default, nothing read or saved.
#include <QIcon>

#include "app/GuardedApplication.h"
#include "app/PasswordPrompt.h"
#include "app/Skin.h"
#include "app/Unit_main.h"
#include "spreadsheet/application/SpreadsheetApplication.h"
#include "util/Translations.h"

int main(int argc, char** argv) {
    TGuardedApplication application(argc, argv);
    // The standard dialogs and buttons, and the reasons of a failure, in the system's language.
    const util::Translations translations(QLocale::system());
    QApplication::setApplicationVersion(QStringLiteral(EXCELMERGE_VERSION));
    // The desktop finds the menu entry and the icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("excelmerge"));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 72, 96, 128})
        icon.addFile(QStringLiteral(":/icons/excelmerge-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    // Typing in the source list finds an entry; keys less than half a second apart extend it.
    QApplication::setKeyboardInputInterval(500);
    ApplySkin(application);
    // The embedded spreadsheet application answers "Excel.Application" for the merge job.
    spreadsheet::ApplicationOptions options;
    options.notice = ShowApplicationNotice;  // a wait for another run shows in the window
    options.passwords = WindowPasswords();   // asked for when a workbook needs one
    spreadsheet::RegisterSpreadsheetApplication(automation::ClassRegistry::Global(), options);

    TForm_main window;
    window.show();
    return application.exec();
}
