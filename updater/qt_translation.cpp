// SPDX-License-Identifier: MIT
#include "updater/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace lanxing {

bool installQtChineseTranslation(QCoreApplication& app)
{
    // The translator is parented to app, so once installed it lives as long as the application.
    auto* translator = new QTranslator(&app);
    const QString name = QStringLiteral("qtbase_zh_CN");
    for (const QString& folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))}) {
        // The first folder holding the file wins, with Qt's own folder tried first.
        if (translator->load(name, folder))
            return QCoreApplication::installTranslator(translator);
    }
    // When nothing loaded, the translator is deleted now instead of lingering until app is
    // destroyed.
    delete translator;
    return false;
}

} // namespace lanxing
