/*
 * Builds file names under the prefix by joining text, without checking that a result exists. The
 * prefix is worked out again on each call, so a changed POS_PREFIX shows in the next name
 * returned.
 */
#include "platform/FixedPaths.h"

#include <QDir>

namespace {

bool isAsciiLetter(QChar character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z');
}

bool isPathSeparator(QChar character)
{
    return character == u'\\' || character == u'/';
}

// "c:" or "c:\..." but not "c:name", which is relative to the drive's current folder.
bool isAbsoluteDrivePath(const QString& path)
{
    // The size tests come first, so that at() never reads past the end of a short text.
    return path.size() >= 2 && isAsciiLetter(path.at(0)) && path.at(1) == u':' &&
           (path.size() == 2 || isPathSeparator(path.at(2)));
}

QString withoutTrailingSlashes(QString path)
{
    // Stopping at one character keeps a prefix of "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

QString posPrefix()
{
    const QString configured = qEnvironmentVariable("POS_PREFIX");
    if (!configured.isEmpty())
        return withoutTrailingSlashes(configured);
    return QDir::homePath() + QStringLiteral("/.pos");
}

QString programFolder()
{
    return posPrefix() + QStringLiteral("/stocktake");
}

QString mapWindowsPath(const QString& windowsPath)
{
    if (!isAbsoluteDrivePath(windowsPath))
        return windowsPath;
    // Drops the letter and the colon: "C:\a\b" leaves "/a/b" and ends as "<prefix>/drive_c/a/b",
    // while a bare "c:" leaves nothing and gives "<prefix>/drive_c".
    QString rest = windowsPath.mid(2);
    rest.replace(u'\\', u'/');
    return posPrefix() + QStringLiteral("/drive_") + windowsPath.at(0).toLower() + rest;
}

QString userRegistryPath()
{
    return posPrefix() + QStringLiteral("/user.reg");
}

QString systemRegistryPath()
{
    return posPrefix() + QStringLiteral("/system.reg");
}
