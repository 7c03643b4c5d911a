// The pos.ini reader and its one-key writer, on any file bytes. A write changes at most the bytes
// of one line's value (or only inserts lines), keeps every other key's value, leaves no temporary
// file behind, and reading the key back gives the written value as the reader's rules present it:
// blanks at both ends dropped, then one pair of matching quotes, then cut to 2047 characters.

#include "FuzzSupport.h"
#include "platform/Errors.h"
#include "platform/PrivateProfile.h"

#include <QFile>

namespace {

// Blanks, quotes and the characters that make a line a section, a key or a comment, beside plain
// letters of both cases and two letters that Windows-1252 holds above ASCII.
const QString nameAlphabet = QStringLiteral(" \t=;[]\"'aAb\u00E9\u20AC");
const QString valueAlphabet = QStringLiteral(" \t=;[]\"'aAb\u00E9\u20AC\\#");
const QString defaultValue = QStringLiteral("\n(default)");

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
    return withoutBlanks(left).compare(withoutBlanks(right), Qt::CaseInsensitive) == 0;
}

// What the reader makes of a value written after "key=".
QString asRead(const QString& written)
{
    QStringView value = withoutBlanks(written);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.left(PrivateProfile::maximumValueLength).toString();
}

// A key the file can hold under these names: the section name cannot hold ']' (it would end the
// header), the key cannot hold '=' (it would end the key), nor start like a section header or a
// comment.
bool canBeWrittenAndFound(const QString& section, const QString& key)
{
    const QStringView trimmedKey = withoutBlanks(key);
    return !section.contains(u']') && !key.contains(u'=') && !trimmedKey.startsWith(u';') &&
           !trimmedKey.startsWith(u'[');
}

// The characters of a file as code units with their byte offsets, read in the encoding its byte
// order mark gives (one byte per unit without one).
struct FileUnits
{
    qsizetype unitSize = 1;
    QList<std::pair<qsizetype, char16_t>> units;
};

FileUnits unitsOf(const QByteArray& bytes)
{
    FileUnits file;
    qsizetype start = 0;
    bool bigEndian = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        start = 3;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        file.unitSize = 2;
        start = 2;
        bigEndian = bytes.startsWith("\xFE\xFF");
    }
    for (qsizetype at = start; at + file.unitSize <= bytes.size(); at += file.unitSize) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        char16_t code = first;
        if (file.unitSize == 2) {
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            code = bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first);
        }
        file.units.append({at, code});
    }
    return file;
}

// The bytes [begin, end) that a write replaced in the old file lie in one line, after its '=':
// no line end among them, and an '=' of the same line before them.
bool replacedOnlyAValue(const QByteArray& old, qsizetype begin, qsizetype end)
{
    const FileUnits file = unitsOf(old);
    bool equalsSignBefore = false;
    for (const auto& [offset, code] : file.units) {
        const bool lineEnd = code == u'\r' || code == u'\n';
        if (lineEnd && offset + file.unitSize > begin && offset < end)
            return false;
        if (offset + file.unitSize <= begin) {
            if (lineEnd)
                equalsSignBefore = false;
            else if (code == u'=')
                equalsSignBefore = true;
        }
    }
    return begin == end || equalsSignBefore;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const bool fileMissing = data.ConsumeIntegralInRange(0, 7) == 0;
    const QString section = fuzz::consumeTextFrom(data, nameAlphabet, 8);
    const QString key = fuzz::consumeTextFrom(data, nameAlphabet, 8);
    QString value = fuzz::consumeTextFrom(data, valueAlphabet, 12);
    if (data.ConsumeIntegralInRange(0, 15) == 0) // now and then past the reader's 2047
        value = value.repeated(1 + 2100 / std::max<qsizetype>(1, value.size()));
    struct Probe
    {
        QString section, key, before;
    };
    QList<Probe> probes;
    for (int index = 0; index < 3; ++index)
        probes.append({fuzz::consumeTextFrom(data, nameAlphabet, 6),
                       fuzz::consumeTextFrom(data, nameAlphabet, 6), QString()});
    const std::string rest = data.ConsumeRemainingBytesAsString();
    const QByteArray before(rest.data(), qsizetype(rest.size()));

    const QString path = fuzz::privateFolder() + QStringLiteral("/pos.ini");
    QFile::remove(path);
    if (!fileMissing) {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(before) == before.size(), path);
    }
    PrivateProfile profile(path);
    for (Probe& probe : probes)
        probe.before = profile.readString(probe.section, probe.key, defaultValue);

    const QString written = QStringLiteral("[%1] %2 = %3 in ")
                                .arg(fuzz::shown(section), fuzz::shown(key), fuzz::shown(value)) +
                            fuzz::shown(before);
    try {
        profile.writeString(section, key, value);
    } catch (const FileError& error) {
        fuzz::fail(__FILE__, __LINE__, "write", written + u' ' + error.message());
    }
    const QByteArray after = fileBytes(path);

    // Only the bytes between a common beginning and a common end differ: the write inserted
    // lines, or replaced bytes of one value.
    const QByteArray old = fileMissing ? QByteArray() : before;
    qsizetype same = 0;
    while (same < old.size() && same < after.size() && old[same] == after[same])
        ++same;
    qsizetype sameAtEnd = 0;
    while (sameAtEnd < old.size() - same && sameAtEnd < after.size() - same &&
           old[old.size() - 1 - sameAtEnd] == after[after.size() - 1 - sameAtEnd])
        ++sameAtEnd;
    FUZZ_CHECK(replacedOnlyAValue(old, same, old.size() - sameAtEnd),
               written + QStringLiteral(" became ") + fuzz::shown(after));

    const QStringList left = QDir(fuzz::privateFolder()).entryList(QDir::Files | QDir::Hidden);
    FUZZ_CHECK(left == QStringList{QStringLiteral("pos.ini")}, left.join(u' '));

    if (!canBeWrittenAndFound(section, key))
        return 0;
    const QString readBack = profile.readString(section, key, defaultValue);
    FUZZ_CHECK(readBack == asRead(value), written + QStringLiteral(" read back ") +
                                              fuzz::shown(readBack) + QStringLiteral(" from ") +
                                              fuzz::shown(after));
    for (const Probe& probe : probes) {
        if (sameName(probe.section, section) && sameName(probe.key, key))
            continue;
        const QString now = profile.readString(probe.section, probe.key, defaultValue);
        FUZZ_CHECK(now == probe.before,
                   written + QStringLiteral(" changed [%1] %2 from %3 to %4")
                                 .arg(fuzz::shown(probe.section), fuzz::shown(probe.key),
                                      fuzz::shown(probe.before), fuzz::shown(now)));
    }
    return 0;
}
