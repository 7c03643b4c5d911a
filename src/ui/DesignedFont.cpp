/*
 * Registers the regular and the bold file separately, so that one that is missing or that Qt
 * rejects with id -1 does not keep the other from loading.
 */
#include "DesignedFont.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

QList<int> loadDesignedFont()
{
    const QString folder = QStringLiteral("/usr/share/wine/fonts/");
    QList<int> ids;
    for (const QString& file : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")}) {
        if (!QFile::exists(folder + file))
            continue;
        const int id = QFontDatabase::addApplicationFont(folder + file);
        if (id >= 0)
            ids << id;
    }
    return ids;
}
