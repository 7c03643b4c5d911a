#include "intake/ScanImport.h"

#include "platform/DateTimeText.h"
#include "platform/Integers.h"
#include "platform/TextFileLines.h"

#include <QFile>
#include <QLocale>

namespace {

constexpr qsizetype longestShortLayoutLine = 45;

FileError cannotOpen(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotOpen(path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw cannotOpen(path, file.errorString());
    return bytes;
}

QStringList readLines(const QString& path)
{
    const TextFileLines file(readFileBytes(path), TextEncoding::Windows1252);
    QStringList lines;
    lines.reserve(file.lines().size());
    for (const TextFileLines::Line& line : file.lines()) {
        const bool hasNul = line.text.contains(QChar(u'\0'));
        lines.append(hasNul ? QString(line.text).remove(QChar(u'\0')) : line.text);
    }
    return lines;
}

QString withCrLfLineEnds(const QStringList& lines)
{
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Blanks and control characters, as a quantity field loses them at both ends.
QString withoutBlanksAndControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1) <= u' ')
        --end;
    return text.sliced(begin, end - begin);
}

// The stamp of a converted line. The clock is read for every line; turning a time into local
// time and text is slow enough to count in a large file, so it is done once per second of time.
class ScanStamp
{
public:
    explicit ScanStamp(const ClockFunction& now) : m_now(now) {}

    QString take()
    {
        const qint64 second = m_now() / 1000;
        if (second != m_second) {
            m_second = second;
            m_text = formatScanDateTime(QDateTime::fromMSecsSinceEpoch(second * 1000),
                                        m_dateSeparator, m_timeSeparator);
        }
        return m_text;
    }

private:
    const ClockFunction& m_now;
    const QChar m_dateSeparator =
        separatorInFormat(QLocale::system().dateFormat(QLocale::ShortFormat), u'/');
    const QChar m_timeSeparator =
        separatorInFormat(QLocale::system().timeFormat(QLocale::ShortFormat), u':');
    qint64 m_second = -1;
    QString m_text;
};

void convertShortLayout(const QStringList& lines, const ClockFunction& now, ScanImport& import)
{
    ScanStamp stamp(now);
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        try {
            import.linesToAppend.append(convertShortLine(line, stamp.take()));
        } catch (const ConversionError& failure) {
            import.failure = failure.message();
            return;
        }
    }
}

} // namespace

std::optional<QString> fiveCharacterQuantity(qint32 quantity)
{
    if (quantity > 99999 || quantity < -9999)
        return std::nullopt;
    if (quantity < 0)
        return u'-' + QStringLiteral("%1").arg(-quantity, 4, 10, QChar(u'0'));
    return QStringLiteral("%1").arg(quantity, 5, 10, QChar(u'0'));
}

QString convertShortLine(const QString& line, const QString& stamp)
{
    const QString field = withoutBlanksAndControls(line.mid(15, 5));
    const std::optional<qint32> quantity = tryToInt32(field);
    const std::optional<QString> quantityText =
        quantity ? fiveCharacterQuantity(*quantity) : std::nullopt;
    if (!quantityText)
        throw ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(field));
    const QString blanks = QStringLiteral("  ");
    return line.left(3) + blanks + line.mid(3, 12) + blanks + *quantityText +
           QStringLiteral(".00 ") + stamp;
}

ScanImport importScanFile(const QString& path, const ClockFunction& now)
{
    const QStringList lines = readLines(path);
    ScanImport import;
    if (lines.isEmpty())
        return import;
    if (lines.first().size() > longestShortLayoutLine) {
        import.change = ScanImport::Change::ReplaceText;
        import.replacementText = withCrLfLineEnds(lines);
        return import;
    }
    convertShortLayout(lines, now, import);
    if (!import.linesToAppend.isEmpty() || !import.failure.isEmpty())
        import.change = ScanImport::Change::AppendLines;
    return import;
}
