#include "platform/Registry.h"

#include "platform/Errors.h"
#include "platform/FixedPaths.h"
#include "platform/TextFileLines.h"
#include "platform/Utf16.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace {

const QString headerLine = QStringLiteral("Windows Registry Editor Version 5.00");

// Registry files written by hand or by scripts here are UTF-8; exports from Windows carry the
// UTF-16LE byte order mark.
constexpr TextEncoding encodingWithoutBom = TextEncoding::Utf8;

QString rootName(RegistryRoot root)
{
    return root == RegistryRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                             : QStringLiteral("HKEY_LOCAL_MACHINE");
}

QString hiveFile(RegistryRoot root)
{
    return root == RegistryRoot::CurrentUser ? userRegistryPath() : systemRegistryPath();
}

std::optional<QByteArray> readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QStringList textOf(const TextFileLines& file)
{
    QStringList lines;
    for (const TextFileLines::Line& line : file.lines())
        lines.append(line.text);
    return lines;
}

bool sameName(const QString& left, const QString& right)
{
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

QString textUpToNul(const QByteArray& utf16LittleEndian)
{
    const QString text = decodeUtf16(utf16LittleEndian, true);
    return text.left(text.indexOf(QChar(u'\0')));
}

// Lines that put a new key at the end of a file: a blank line apart from the key before it, as
// exports do, and the header first in a new file.
QStringList linesForNewKey(const TextFileLines& file, const QString& path)
{
    const QString keyLine = u'[' + path + u']';
    if (file.lines().isEmpty())
        return {headerLine, QString(), keyLine};
    if (file.lines().last().text.trimmed().isEmpty())
        return {keyLine};
    return {QString(), keyLine};
}

// A later line for a name replaces the earlier value where it stood; a removal takes it away.
void applyValueLine(QList<RegistryValue>& values, const RegistryValue& line)
{
    const auto earlier =
        std::find_if(values.begin(), values.end(),
                     [&](const RegistryValue& value) { return sameName(value.name, line.name); });
    if (earlier == values.end() && !line.removed)
        values.append(line);
    else if (earlier != values.end() && line.removed)
        values.erase(earlier);
    else if (earlier != values.end())
        *earlier = line;
}

} // namespace

RegistryKeyCursor::RegistryKeyCursor(RegistryRoot root) : m_root(root), m_filePath(hiveFile(root))
{
    if (const std::optional<QByteArray> bytes = readBytes(m_filePath))
        m_blocks = parseRegistryText(textOf(TextFileLines(*bytes, encodingWithoutBom)));
}

bool RegistryKeyCursor::openKey(const QString& name, bool canCreate)
{
    QStringList target = name.startsWith(u'\\') ? QStringList() : m_currentKeyNames;
    target += name.split(u'\\', Qt::SkipEmptyParts);
    const QString path = pathOf(target);
    if (!keyExists(path) && !(canCreate && createKey(path)))
        return false;
    m_currentKeyNames = target;
    return true;
}

QString RegistryKeyCursor::currentPath() const
{
    return pathOf(m_currentKeyNames);
}

bool RegistryKeyCursor::valueExists(const QString& name) const
{
    return findValue(name).has_value();
}

QString RegistryKeyCursor::readString(const QString& name) const
{
    const std::optional<RegistryValue> value = findValue(name);
    if (!value || value->data.isEmpty())
        return {};
    if (value->type != RegistryString && value->type != RegistryExpandString)
        throw RegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
    return textUpToNul(value->data);
}

QStringList RegistryKeyCursor::valueNames() const
{
    QStringList names;
    for (const RegistryValue& value : currentValues())
        names.append(value.name);
    return names;
}

void RegistryKeyCursor::closeKey()
{
    m_currentKeyNames.clear();
}

QString RegistryKeyCursor::pathOf(const QStringList& keyNames) const
{
    return (QStringList{rootName(m_root)} + keyNames).join(u'\\');
}

bool RegistryKeyCursor::keyExists(const QString& path) const
{
    if (sameName(path, rootName(m_root)))
        return true;
    const QString descendantPrefix = path + u'\\';
    for (const RegistryKeyBlock& block : m_blocks) {
        if (sameName(block.path, path) ||
            block.path.startsWith(descendantPrefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool RegistryKeyCursor::createKey(const QString& path)
{
    // Read again rather than reuse what the cursor read, so that a change made by someone else in
    // the meantime is kept.
    const bool fileExists = QFileInfo::exists(m_filePath);
    const std::optional<QByteArray> bytes = fileExists ? readBytes(m_filePath) : QByteArray();
    if (!bytes || !QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return false;
    const TextFileLines file(*bytes, encodingWithoutBom);
    if (!saveThroughTemporaryFile(m_filePath, file.withLinesAppended(linesForNewKey(file, path))))
        return false;
    m_blocks.append({path, {}});
    return true;
}

// The values the current key holds after every line of the file is applied in order.
QList<RegistryValue> RegistryKeyCursor::currentValues() const
{
    const QString path = currentPath();
    QList<RegistryValue> values;
    for (const RegistryKeyBlock& block : m_blocks) {
        if (!sameName(block.path, path))
            continue;
        for (const RegistryValue& value : block.values)
            applyValueLine(values, value);
    }
    return values;
}

std::optional<RegistryValue> RegistryKeyCursor::findValue(const QString& name) const
{
    for (const RegistryValue& value : currentValues()) {
        if (sameName(value.name, name))
            return value;
    }
    return std::nullopt;
}
