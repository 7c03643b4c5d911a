/*
 * Chooses the engine's lock folder through the process environment, which is why it has to run
 * before the first attachment.
 */
#include "platform/EmbeddedEngine.h"

#include "platform/FixedPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

void prepareEmbeddedLockFolder()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    // If this folder does not exist yet, /tmp itself must be writable for it to be created.
    const QString defaultFolder = QStringLiteral("/tmp/firebird");
    const bool usable =
        QFileInfo::exists(defaultFolder)
            ? ::access(QFile::encodeName(defaultFolder).constData(), W_OK | X_OK) == 0
            : ::access("/tmp", W_OK | X_OK) == 0;
    if (usable)
        return;
    const QString privateFolder = posPrefix() + QStringLiteral("/firebird-lock");
    QDir().mkpath(privateFolder);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(privateFolder));
}
