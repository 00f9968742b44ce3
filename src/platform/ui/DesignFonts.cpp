/*
 * Adds the font files present in a folder to Qt's application fonts and returns their family
 * names, remembering by absolute file path what was added so that a repeated call reuses the
 * earlier result.
 */
#include "platform/ui/DesignFonts.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>

QStringList registerDesignFonts(const QString &folder)
{
    static QHash<QString, QStringList> registered; // file path -> its families
    QStringList families;
    for (const char *name : {"tahoma.ttf", "tahomabd.ttf", "ms_sans_serif.ttf"}) {
        const QString path = QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).absoluteFilePath();
        if (!registered.contains(path)) {
            if (!QFileInfo(path).isFile())
                continue;
            const int id = QFontDatabase::addApplicationFont(path);
            // A file Qt cannot load is not remembered, so a later call tries it again.
            if (id < 0)
                continue;
            registered.insert(path, QFontDatabase::applicationFontFamilies(id));
        }
        for (const QString &family : registered.value(path))
            if (!families.contains(family))
                families << family;
    }
    return families;
}
