#include "intake/ScanImport.h"

#include "platform/DateTimeText.h"
#include "platform/Integers.h"
#include "platform/TextFileLines.h"
#include "platform/TextRules.h"

#include <QFile>
#include <utility>

namespace {

constexpr qsizetype longestShortLayoutLine = 45;

FileError cannotOpen(const QString& path, const QString& reason)
{
    return FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
}

// Whether these bytes may end a line: every line end holds a CR or LF byte. Lets a line longer than
// a block grow without being cut into lines again for every block.
bool mayEndALine(QByteArrayView bytes)
{
    return bytes.contains('\n') || bytes.contains('\r');
}

QString withoutNuls(const QString& line)
{
    return line.contains(QChar(u'\0')) ? QString(line).remove(QChar(u'\0')) : line;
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
    const QString field = trimBlanks(line.mid(15, 5));
    const std::optional<qint32> quantity = tryToInt32(field);
    const std::optional<QString> quantityText =
        quantity ? fiveCharacterQuantity(*quantity) : std::nullopt;
    if (!quantityText)
        throw notAnInteger(field);
    const QString blanks = QStringLiteral("  ");
    return line.left(3) + blanks + line.mid(3, 12) + blanks + *quantityText +
           QStringLiteral(".00 ") + stamp;
}

ScanFileImport::ScanFileImport(const QString& path, ClockFunction now, qsizetype blockBytes)
    : m_path(path), m_file(path), m_now(std::move(now)), m_blockBytes(blockBytes)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw cannotOpen(path, m_file.errorString());
}

bool ScanFileImport::atEnd() const
{
    return !m_failure.isEmpty() || (m_endOfFile && m_unfinished.isEmpty());
}

QStringList ScanFileImport::nextLines()
{
    if (atEnd())
        return {};
    QStringList lines = readLines();
    if (m_layout == Layout::Undecided && !lines.isEmpty())
        m_layout = lines.first().size() > longestShortLayoutLine ? Layout::Long : Layout::Short;
    return m_layout == Layout::Short ? convertLines(lines) : lines;
}

// The whole lines of the bytes read so far and one more block. The last line waits for the next
// block when it may not be whole yet: it has no line end, or its CR may be followed by an LF.
QStringList ScanFileImport::readLines()
{
    const QByteArray block = m_file.read(m_blockBytes);
    if (m_file.error() != QFileDevice::NoError)
        throw cannotOpen(m_path, m_file.errorString());
    m_endOfFile = block.isEmpty();
    m_unfinished += block;
    if (!m_endOfFile && !mayEndALine(block))
        return {};

    const auto position =
        m_atFileStart ? TextFileLines::Position::FileStart : TextFileLines::Position::FileContinued;
    const TextFileLines file(m_unfinished, m_encoding, position);
    // Less than one code unit after a line end may be the start of an LF that turns a CR into a
    // CR LF: in UTF-16 a block can end inside a character.
    const bool utf16 =
        file.encoding() == TextEncoding::Utf16LE || file.encoding() == TextEncoding::Utf16BE;
    const qsizetype unitBytes = utf16 ? 2 : 1;
    QStringList lines;
    qsizetype wholeLinesEnd = 0;
    for (const TextFileLines::Line& line : file.lines()) {
        const bool mayContinue = !line.hasLineEnd() || m_unfinished.size() - line.end < unitBytes;
        if (mayContinue && !m_endOfFile)
            break;
        lines.append(withoutNuls(line.text));
        wholeLinesEnd = line.end;
    }
    if (m_endOfFile) {
        m_unfinished.clear();
    } else if (!lines.isEmpty()) {
        m_unfinished.remove(0, wholeLinesEnd);
        m_encoding = file.encoding();
        m_atFileStart = false;
    }
    return lines;
}

QStringList ScanFileImport::convertLines(const QStringList& lines)
{
    QStringList converted;
    converted.reserve(lines.size());
    for (const QString& line : lines) {
        ++m_fileLinesRead;
        if (line.isEmpty())
            continue;
        try {
            converted.append(convertShortLine(line, stamp()));
        } catch (const ConversionError& failure) {
            m_failure = failure.message();
            m_failedLine = line;
            break;
        }
    }
    m_linesConverted += converted.size();
    return converted;
}

std::optional<OperatorMessage> ScanFileImport::failureMessage() const
{
    if (m_failure.isEmpty())
        return std::nullopt;
    const QString added =
        m_linesConverted == 0 ? QStringLiteral("No line of the file was added to the scan buffer.")
        : m_linesConverted == 1
            ? QStringLiteral("The 1 line before it was added to the scan buffer.")
            : QStringLiteral("The %1 lines before it were added to the scan buffer.")
                  .arg(m_linesConverted);
    return OperatorMessage(
        m_failure,
        QStringLiteral("Line %1 of the file stopped the import:\n\"%2\"\n\n%3 The rest of the "
                       "file, from this line on, was not imported: correct the line, then import "
                       "only the lines from it on, so that none is added twice.")
            .arg(m_fileLinesRead)
            .arg(m_failedLine, added));
}

// The clock is read for every line; turning a time into local time and text is slow enough to
// count in a large file, so it is done once per second of time.
QString ScanFileImport::stamp()
{
    const qint64 second = m_now() / 1000;
    if (second != m_stampSecond) {
        m_stampSecond = second;
        m_stampText = formatScanDateTime(QDateTime::fromMSecsSinceEpoch(second * 1000));
    }
    return m_stampText;
}

namespace {

using LinesTaker = std::function<void(const QStringList& lines)>;

// The lines of the first block that holds a whole line, which decides the layout; none when the
// file holds no line. afterBlock is called after each block read before it.
QStringList readFirstLines(ScanFileImport& file, const std::function<void()>& afterBlock)
{
    QStringList lines = file.nextLines();
    while (file.layout() == ScanFileImport::Layout::Undecided && !file.atEnd()) {
        if (afterBlock)
            afterBlock();
        lines = file.nextLines();
    }
    return lines;
}

// Hands `lines`, then the lines of every later block, to take, calling afterBlock after each.
void takeEveryBlock(ScanFileImport& file, QStringList lines, const LinesTaker& take,
                    const std::function<void()>& afterBlock)
{
    for (;;) {
        take(lines);
        if (afterBlock)
            afterBlock();
        if (file.atEnd())
            return;
        lines = file.nextLines();
    }
}

void addLongLayoutLines(QString& text, const QStringList& lines)
{
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
}

// A long-layout text is gathered aside and replaces the sink's only once the whole file has
// been read.
void importLongLayout(ScanFileImport& file, QStringList firstLines, const ScanImportSink& sink,
                      const std::function<void()>& afterBlock)
{
    if (!sink.mayReplaceText())
        return;
    // A single-byte file with CR LF line ends gives a character per byte: room for that at once
    // spares the copies of a text that grows as it is read.
    QString text;
    text.reserve(file.sizeBytes());
    takeEveryBlock(
        file, std::move(firstLines),
        [&text](const QStringList& lines) { addLongLayoutLines(text, lines); }, afterBlock);
    sink.replaceText(text);
}

// Short-layout lines reach the sink block by block, and go again when reading fails part-way.
void importShortLayout(ScanFileImport& file, QStringList firstLines, const ScanImportSink& sink,
                       const std::function<void()>& afterBlock)
{
    const LinesTaker append = [&sink](const QStringList& lines) {
        if (!lines.isEmpty())
            sink.appendLines(lines);
    };
    try {
        takeEveryBlock(file, std::move(firstLines), append, afterBlock);
    } catch (const FileError&) {
        sink.removeAppendedLines();
        throw;
    }
}

} // namespace

QString importIntoSink(ScanFileImport& file, const ScanImportSink& sink,
                       const std::function<void()>& afterBlock)
{
    QStringList firstLines = readFirstLines(file, afterBlock);
    if (file.layout() == ScanFileImport::Layout::Long)
        importLongLayout(file, std::move(firstLines), sink, afterBlock);
    else if (file.layout() == ScanFileImport::Layout::Short)
        importShortLayout(file, std::move(firstLines), sink, afterBlock);
    return file.failure();
}

ScanImport importScanFile(const QString& path, const ClockFunction& now, qsizetype blockBytes,
                          const std::function<void()>& afterBlock)
{
    ScanFileImport file(path, now, blockBytes);
    ScanImport import;
    const ScanImportSink collect{
        .mayReplaceText = [] { return true; },
        .replaceText =
            [&import](const QString& text) {
                import.change = ScanImport::Change::ReplaceText;
                import.replacementText = text;
            },
        .appendLines = [&import](const QStringList& lines) { import.linesToAppend += lines; },
        .removeAppendedLines = [&import] { import.linesToAppend.clear(); }};
    import.failure = importIntoSink(file, collect, afterBlock);
    if (import.change == ScanImport::Change::None &&
        (!import.linesToAppend.isEmpty() || !import.failure.isEmpty()))
        import.change = ScanImport::Change::AppendLines;
    return import;
}
