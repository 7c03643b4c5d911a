// Scan file import on any file bytes: the file is decoded and cut into lines as a plain model
// says (byte order mark, CR LF / LF / CR, no NULs), the first line chooses the layout, a long
// file comes back line for line with CR LF ends, and every converted short line is a 47-character
// scan line whose location, barcode and quantity read back through the scan line layout as the
// short line gave them, stamped with the local time of its own clock reading. A line that cannot
// be converted stops the import with the operator's message and keeps the lines before it.
// Reading the same file in blocks of 1 to 64 bytes gives exactly the same import.

#include "FuzzSupport.h"
#include "ReferenceIntegers.h"
#include "intake/ScanImport.h"
#include "platform/Errors.h"
#include "platform/Windows1252.h"
#include "scan/ScanLine.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

QString decodeUtf16(QByteArrayView bytes, bool littleEndian)
{
    QString text;
    for (qsizetype at = 0; at + 1 < bytes.size(); at += 2) {
        const uchar first = uchar(bytes[at]);
        const uchar second = uchar(bytes[at + 1]);
        text += QChar(littleEndian ? char16_t(second << 8 | first) : char16_t(first << 8 | second));
    }
    return text;
}

// The file's lines: decoded whole by its byte order mark, cut at CR LF, LF and lone CR, a break
// at the very end adding no line, then NULs dropped from each line (a line of NULs is empty).
QStringList expectedLines(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        // A second mark is the character U+FEFF; an unfinished sequence at the end is U+FFFD.
        text = QStringDecoder(QStringDecoder::Utf8,
                              QStringDecoder::Flag::ConvertInitialBom |
                                  QStringDecoder::Flag::Stateless)(QByteArrayView(bytes).sliced(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = decodeUtf16(QByteArrayView(bytes).sliced(2), true);
    else if (bytes.startsWith("\xFE\xFF"))
        text = decodeUtf16(QByteArrayView(bytes).sliced(2), false);
    else
        text = fromWindows1252(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        line.remove(QChar(u'\0'));
    return lines;
}

QString quantityFieldOf(const QString& shortLine)
{
    QStringView field = QStringView(shortLine).mid(15, 5);
    while (!field.isEmpty() && field.front() <= u' ')
        field = field.sliced(1);
    while (!field.isEmpty() && field.back() <= u' ')
        field.chop(1);
    return field.toString();
}

// "DD/MM/YYYY HH:MM:SS" with any separators, giving the local time of `reading` to the second.
bool isStampOf(const QString& stamp, qint64 reading)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d\\d)\\D(\\d\\d)\\D(\\d{4}) (\\d\\d)\\D(\\d\\d)\\D(\\d\\d)\\z"));
    const QRegularExpressionMatch match = form.match(stamp);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(reading);
    return match.hasMatch() && match.captured(1).toInt() == local.date().day() &&
           match.captured(2).toInt() == local.date().month() &&
           match.captured(3).toInt() == local.date().year() &&
           match.captured(4).toInt() == local.time().hour() &&
           match.captured(5).toInt() == local.time().minute() &&
           match.captured(6).toInt() == local.time().second();
}

void checkConvertedLine(const QString& converted, const QString& shortLine, qint32 quantity,
                        qint64 reading, const QString& context)
{
    const QString detail = context + QStringLiteral(": ") + fuzz::shown(shortLine) +
                           QStringLiteral(" became ") + fuzz::shown(converted);
    FUZZ_CHECK(converted.size() == 47, detail);
    const ScanLine cut = ScanLine::cut(converted);
    FUZZ_CHECK(cut.location == shortLine.left(3) + QStringLiteral("  "), detail);
    FUZZ_CHECK(cut.barcode == shortLine.mid(3, 12) + QStringLiteral("  "), detail);
    static const QRegularExpression fiveCharacters(QStringLiteral("^(\\d{5}|-\\d{4})\\z"));
    FUZZ_CHECK(fiveCharacters.match(cut.quantityField).hasMatch(), detail);
    FUZZ_CHECK(cut.quantity() == quantity, detail);
    FUZZ_CHECK(converted.mid(24, 4) == QStringLiteral(".00 "), detail);
    FUZZ_CHECK(isStampOf(converted.mid(28), reading), detail);
}

// The import of `file` as the plain model says it must be; `readings` are the clock's readings
// during the import, in order.
void checkAgainstModel(const ScanImport& import, const QByteArray& file,
                       const QList<qint64>& readings)
{
    const QString context = fuzz::shown(file);
    const QStringList lines = expectedLines(file);
    if (!lines.isEmpty() && lines.first().size() > 45) {
        FUZZ_CHECK(import.change == ScanImport::Change::ReplaceText, context);
        FUZZ_CHECK(import.replacementText == lines.join(QStringLiteral("\r\n")) + "\r\n",
                   context + QStringLiteral(" replaced by ") + fuzz::shown(import.replacementText));
        FUZZ_CHECK(import.linesToAppend.isEmpty() && import.failure.isEmpty() && readings.isEmpty(),
                   context);
        return;
    }
    FUZZ_CHECK(import.replacementText.isEmpty(), context);

    qsizetype converted = 0;
    QString failure;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        const QString field = quantityFieldOf(line);
        const std::optional<qint32> quantity = fuzz::referenceInt32(field);
        if (!quantity || *quantity > 99999 || *quantity < -9999) {
            failure = QStringLiteral("'%1' is not a valid integer value").arg(field);
            break;
        }
        FUZZ_CHECK(converted < import.linesToAppend.size(),
                   context + QStringLiteral(" lost ") + fuzz::shown(line));
        FUZZ_CHECK(converted < readings.size(), context);
        checkConvertedLine(import.linesToAppend[converted], line, *quantity, readings[converted],
                           context);
        ++converted;
    }
    FUZZ_CHECK(import.linesToAppend.size() == converted,
               context + QStringLiteral(" gave %1 lines").arg(import.linesToAppend.size()));
    FUZZ_CHECK(import.failure == failure,
               context + QStringLiteral(" failed with ") + fuzz::shown(import.failure));
    const bool changed = converted > 0 || !failure.isEmpty();
    FUZZ_CHECK(import.change ==
                   (changed ? ScanImport::Change::AppendLines : ScanImport::Change::None),
               context);
}

// The same import read a few bytes at a time. Every block read is one call more, so the file's
// size bounds the calls.
ScanImport importInBlocks(const QString& path, const ClockFunction& now, qsizetype blockBytes,
                          const QString& context)
{
    const qsizetype callBound = QFileInfo(path).size() / blockBytes + 2;
    qsizetype calls = 0;
    return importScanFile(path, now, blockBytes,
                          [&] { FUZZ_CHECK(++calls <= callBound, context); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // A clock between the years 2000 and 2100 that moves on by 0 to 1.2 seconds at each reading,
    // so that some lines share a second and some do not.
    const qint64 start = data.ConsumeIntegralInRange<qint64>(946'684'800'000, 4'102'444'800'000);
    const quint32 steps = data.ConsumeIntegral<quint32>();
    qint64 clock = start;
    QList<qint64> readings;
    const ClockFunction now = [&] {
        clock += qint64((steps >> (2 * (readings.size() % 16))) & 3) * 400;
        readings.append(clock);
        return clock;
    };
    const qsizetype blockBytes = data.ConsumeIntegralInRange<qsizetype>(1, 64);
    const std::string rest = data.ConsumeRemainingBytesAsString();
    const QByteArray file(rest.data(), qsizetype(rest.size()));
    const QString context = fuzz::shown(file);

    const QString path = fuzz::privateFolder() + QStringLiteral("/scan.txt");
    {
        QFile out(path);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       out.write(file) == file.size(),
                   path);
    }
    ScanImport whole;
    ScanImport inBlocks;
    QList<qint64> wholeReadings;
    try {
        whole = importScanFile(path, now);
        wholeReadings = readings;
        clock = start;
        readings.clear();
        inBlocks = importInBlocks(path, now, blockBytes, context);
    } catch (const StockTakeError& error) {
        fuzz::fail(__FILE__, __LINE__, "import", context + u' ' + error.message());
    }
    checkAgainstModel(whole, file, wholeReadings);

    // Small blocks change nothing: no line is cut in two, none is lost or read twice.
    const QString blocks = context + QStringLiteral(" in blocks of %1").arg(blockBytes);
    FUZZ_CHECK(inBlocks.change == whole.change, blocks);
    FUZZ_CHECK(inBlocks.linesToAppend == whole.linesToAppend,
               blocks + QStringLiteral(": ") + fuzz::shown(inBlocks.linesToAppend.join(u'|')));
    FUZZ_CHECK(inBlocks.replacementText == whole.replacementText,
               blocks + QStringLiteral(": ") + fuzz::shown(inBlocks.replacementText));
    FUZZ_CHECK(inBlocks.failure == whole.failure, blocks + u' ' + fuzz::shown(inBlocks.failure));
    FUZZ_CHECK(readings == wholeReadings, blocks);
    return 0;
}
