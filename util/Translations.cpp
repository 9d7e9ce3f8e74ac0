#include "util/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace util {

namespace {

constexpr char kProgramCatalog[] = "excelmerge";
constexpr char kQtCatalog[] = "qtbase";

std::unique_ptr<QTranslator> Load(const QLocale& locale, const char* catalog,
                                  const QStringList& folders) {
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : folders) {
        if (translator->load(locale, QString::fromLatin1(catalog), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator.get()))
            return translator;
    }
    return nullptr;
}

}  // namespace

QStringList ProgramTranslationFolders() {
    QStringList folders;
    if (QCoreApplication::instance() != nullptr)
        folders << QDir(QCoreApplication::applicationDirPath())
                       .absoluteFilePath(QStringLiteral("../share/excelmerge/translations"));
    folders << QStringLiteral(EXCELMERGE_BUILD_TRANSLATIONS_DIR);
    return folders;
}

Translations::Translations(const QLocale& locale)
    : qt_(Load(locale, kQtCatalog, {QLibraryInfo::path(QLibraryInfo::TranslationsPath)})),
      program_(Load(locale, kProgramCatalog, ProgramTranslationFolders())) {}

Translations::~Translations() {
    if (QCoreApplication::instance() == nullptr)
        return;
    for (const auto* translator : {program_.get(), qt_.get()})
        if (translator != nullptr)
            QCoreApplication::removeTranslator(const_cast<QTranslator*>(translator));
}

}  // namespace util
