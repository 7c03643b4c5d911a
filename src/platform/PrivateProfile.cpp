/*
 * Reads and sets single keys of an INI file by scanning its lines afresh on each call; only the
 * path is kept between calls. Reading and writing share findKey(), which gives line indexes, and
 * keyLineOf() then splits the found line again to tell where its value starts. A read passes that
 * line to valueOf(), while a write builds the whole new file in memory before
 * saveThroughTemporaryFile() puts it in place.
 */
#include "platform/PrivateProfile.h"

#include "platform/Errors.h"
#include "platform/Integers.h"
#include "platform/TextFileLines.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

using Lines = QList<TextFileLines::Line>;

bool isBlank(QChar character)
{
    return character == u' ' || character == u'\t';
}

QStringView withoutBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool sameName(QStringView left, QStringView right)
{
    // Both sides are trimmed here, so callers may pass raw slices, such as the "Port " before an
    // '='.
    return withoutBlanks(left).compare(withoutBlanks(right), Qt::CaseInsensitive) == 0;
}

// "[name]" with blanks allowed around the line and the name; a header without its closing
// bracket names the rest of the line.
std::optional<QStringView> sectionNameOf(QStringView line)
{
    const QStringView trimmed = withoutBlanks(line);
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype closing = trimmed.indexOf(u']');
    // The length leaves out the opening bracket: "[ab]" has its closing bracket at 3 and "[ab" has
    // size 3, so both give two characters, "ab".
    return trimmed.sliced(1, (closing < 0 ? trimmed.size() : closing) - 1);
}

struct KeyLine
{
    QStringView key;
    qsizetype valueStart = 0; // just past the '=' and the blanks after it
};

std::optional<KeyLine> keyLineOf(QStringView line)
{
    const qsizetype equals = line.indexOf(u'=');
    // The header test matters for a line such as "[a=b]", which has an '=' but starts a section.
    if (equals < 0 || withoutBlanks(line).startsWith(u';') || sectionNameOf(line))
        return std::nullopt;
    qsizetype valueStart = equals + 1;
    while (valueStart < line.size() && isBlank(line.at(valueStart)))
        ++valueStart;
    // Only the first '=' divides the line: "a=b=c" has the key "a" and the value "b=c". The key
    // keeps its blanks, and it is a view that must not outlive the line.
    return KeyLine{line.first(equals), valueStart};
}

QString valueOf(QStringView line, const KeyLine& keyLine)
{
    QStringView value = withoutBlanks(line.sliced(keyLine.valueStart));
    // At least two characters are needed, since a lone quote would otherwise match itself as both
    // front and back.
    const bool quoted = value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
                        value.back() == value.front();
    if (quoted)
        value = value.sliced(1, value.size() - 2);
    return value.left(PrivateProfile::maximumValueLength).toString();
}

// Where a key is, or would go, in a file.
struct KeyPlace
{
    qsizetype sectionLine = -1;
    // Tells withKeySet() where a new key goes, so that blank or comment lines closing the section
    // stay below it.
    qsizetype lastLineOfKeys = -1; // the section's last key line, or its header when it has none
    qsizetype keyLine = -1;
};

KeyPlace findKey(const Lines& lines, const QString& section, const QString& key)
{
    KeyPlace place;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QStringView text = lines.at(index).text;
        if (const std::optional<QStringView> name = sectionNameOf(text)) {
            // The next header of any name ends the search, so a second section of the same name is
            // not looked at.
            if (place.sectionLine >= 0)
                break;
            if (sameName(*name, section))
                place.sectionLine = place.lastLineOfKeys = index;
            continue;
        }
        const std::optional<KeyLine> keyLine = keyLineOf(text);
        if (place.sectionLine < 0 || !keyLine)
            continue;
        place.lastLineOfKeys = index;
        // The first match is kept, but the scan goes on because lastLineOfKeys must still reach
        // the section's last key.
        if (place.keyLine < 0 && sameName(keyLine->key, key))
            place.keyLine = index;
    }
    return place;
}

std::optional<QByteArray> readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QByteArray withKeySet(const TextFileLines& file, const QString& section, const QString& key,
                      const QString& value)
{
    const KeyPlace place = findKey(file.lines(), section, key);
    if (place.keyLine >= 0) {
        const QString& line = file.lines().at(place.keyLine).text;
        // keyLineOf() has a value here because findKey() picks only lines it accepts. For "Port =
        // 5" the value starts at 7, so setting "7" keeps "Port = " and gives "Port = 7"; old
        // quotes and trailing blanks go with the old value.
        return file.withLineReplaced(place.keyLine,
                                     line.first(keyLineOf(line)->valueStart) + value);
    }
    const QString newKeyLine = withoutBlanks(key).toString() + u'=' + value;
    if (place.sectionLine >= 0)
        return file.withLinesInserted(place.lastLineOfKeys, {newKeyLine});
    const QString header = u'[' + withoutBlanks(section).toString() + u']';
    return file.withLinesAppended({header, newKeyLine});
}

} // namespace

PrivateProfile::PrivateProfile(const QString& path) : m_path(path) {}

QString PrivateProfile::readString(const QString& section, const QString& key,
                                   const QString& defaultValue) const
{
    const std::optional<QByteArray> bytes = readBytes(m_path);
    if (!bytes)
        return defaultValue;
    const TextFileLines file(*bytes, TextEncoding::Windows1252);
    const KeyPlace place = findKey(file.lines(), section, key);
    if (place.keyLine < 0)
        return defaultValue;
    const QString& line = file.lines().at(place.keyLine).text;
    return valueOf(line, *keyLineOf(line));
}

bool PrivateProfile::readBool(const QString& section, const QString& key) const
{
    return profileBoolean(readString(section, key, QString()));
}

void PrivateProfile::writeString(const QString& section, const QString& key, const QString& value)
{
    const FileError failure(QStringLiteral("Unable to write to %1").arg(m_path));
    // A missing file counts as empty and will be created, but one that exists and cannot be opened
    // gives no bytes and throws, so its content is not replaced by a single key.
    const std::optional<QByteArray> existing =
        QFileInfo::exists(m_path) ? readBytes(m_path) : QByteArray();
    if (!existing)
        throw failure;
    const TextFileLines file(*existing, TextEncoding::Windows1252);
    if (!saveThroughTemporaryFile(m_path, withKeySet(file, section, key, value)))
        throw failure;
}
