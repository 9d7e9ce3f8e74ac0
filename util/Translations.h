#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <memory>

class QTranslator;

namespace util {

// The translations of one language, installed into the running application while the object
// lives: Qt's own (the dialogs' buttons and labels, the message boxes' OK) and the program's
// (the reasons of a failure, the batch command's texts). A language without translations
// leaves the texts as they are in the code.
class Translations {
  public:
    explicit Translations(const QLocale& locale);
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    bool qtLoaded() const { return qt_ != nullptr; }
    bool programLoaded() const { return program_ != nullptr; }

  private:
    std::unique_ptr<QTranslator> qt_;
    std::unique_ptr<QTranslator> program_;
};

// The folders searched for the program's translations, in order: the installed place beside
// the program (<prefix>/share/excelmerge/translations for <prefix>/bin), then the build tree's.
QStringList ProgramTranslationFolders();

}  // namespace util
