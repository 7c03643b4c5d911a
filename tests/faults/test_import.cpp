#include "DialogAnswers.h"
#include "ImportedText.h"
#include "LocaleText.h"
#include "PosTestInstallation.h"
#include "ProcessCommandLineFile.h"
#include "ProcessMemory.h"
#include "ProgressBetweenTurns.h"
#include "TestFiles.h"

#include "intake/ScanImport.h"
#include "platform/DateTimeText.h"
#include "ui/FormMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <cerrno>
#include <memory>
#include <optional>

// Shown by QCOMPARE when two imports differ.
char* toString(const ScanImport& import)
{
    return qstrdup(QStringLiteral("change %1, failure \"%2\", lines \"%3\", text \"%4\"")
                       .arg(int(import.change))
                       .arg(import.failure, import.linesToAppend.join(QStringLiteral("|")),
                            import.replacementText)
                       .toUtf8()
                       .constData());
}

namespace {

const QDateTime importTime(QDate(2024, 3, 7), QTime(9, 5, 2));
const QByteArray shortLine = "000003456789001   12\r\n";
const QByteArray longLine = "00000  123456789001  00012.00 07/03/2024 09:05:02\r\n";
const QString replaceQuestion = QStringLiteral(
    "The scan buffer holds lines that have not been validated. Replace them with the file?");

ScanImport importInBlocksOf(const QString& path, qsizetype blockBytes)
{
    return importScanFile(
        path, [] { return importTime.toMSecsSinceEpoch(); }, blockBytes);
}

// Line `number` made from `line`: the number, five digits, written over its first five characters.
QByteArray numberedLine(const QByteArray& line, qsizetype number)
{
    return QByteArray::number(number % 100000).rightJustified(5, '0') + line.sliced(5);
}

QByteArray numberedLines(const QByteArray& line, qsizetype count)
{
    QByteArray lines;
    lines.reserve(line.size() * count);
    for (qsizetype number = 0; number < count; ++number)
        lines += numberedLine(line, number);
    return lines;
}

// A converted short-layout line up to its date and time, which the window takes from the clock:
// location, two blanks, barcode, two blanks, the quantity in five digits and ".00 ".
QString convertedWithoutStamp(const QByteArray& shortLine, const QString& quantity)
{
    return QString::fromLatin1(shortLine.left(3) + "  " + shortLine.mid(3, 12) + "  ") + quantity +
           QStringLiteral(".00 ");
}

// The buffer's lines, converted lines without their date and time.
QStringList bufferLinesWithoutStamps(const QPlainTextEdit& buffer)
{
    return withoutImportStamps(buffer.toPlainText()).split(u'\n');
}

} // namespace

// Importing scan files: a file read a block at a time gives what the whole file gives, a file
// that fails to read part-way leaves the buffer as it was, and a large import leaves the window
// responsive and the other commands refused meanwhile.
class ImportFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_installation = std::make_unique<PosTestInstallation>();
        m_window = std::make_unique<TfrmMain>();
        m_window->setMessagePresenter(
            [this](const OperatorMessage& message) { m_messages << message.text; });
        m_window->FormShow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        m_installation.reset();
        m_messages.clear();
    }

    void blockBoundariesChangeNothing_data();
    void blockBoundariesChangeNothing();
    void windowAppliesEveryBlock_data();
    void windowAppliesEveryBlock();
    void longLayoutReplacesTheBufferInOneChange();
    void readFailurePartWayLeavesTheBuffer_data();
    void readFailurePartWayLeavesTheBuffer();
    void largeImportKeepsTheWindowResponsive_data();
    void largeImportKeepsTheWindowResponsive();

private:
    QString fileWith(const QByteArray& bytes)
    {
        const QString path = m_files.filePath(QStringLiteral("scan-%1.txt").arg(++m_fileCount));
        writeFileBytes(path, bytes);
        return path;
    }

    std::unique_ptr<PosTestInstallation> m_installation;
    std::unique_ptr<TfrmMain> m_window;
    QStringList m_messages;
    QTemporaryDir m_files;
    int m_fileCount = 0;
};

void ImportFaultsTest::blockBoundariesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    const QByteArray first = "101123456789001   12";
    const QByteArray second = "102123456789001    7";

    QTest::newRow("CR LF line ends") << first + "\r\n" + second + "\r\n" + first + "\r\n";
    QTest::newRow("lone CR line ends, none after the last line")
        << first + "\r" + second + "\r\r" + first;
    QTest::newRow("mixed line ends and empty lines") << "\n\r\n" + first + "\r\r\n\n" + second;
    QTest::newRow("UTF-8 mark and characters of two, three and four bytes")
        << "\xEF\xBB\xBF" + QByteArray("d\xC3\xA9p") + "1234567\xE2\x82\xAC\xF0\x9F\x98\x80" +
               "   12\r\n" + second;
    QTest::newRow("UTF-8 mark, a later line beginning with U+FEFF")
        << "\xEF\xBB\xBF" + first + "\r\n\xEF\xBB\xBF" + second;
    QTest::newRow("Windows-1252 lines that begin like a byte order mark")
        << first + "\r\n\xEF\xBB\xBF" + second.sliced(3) + "\n\xFF\xFE" + first.sliced(2);
    QTest::newRow("broken UTF-8 next to line ends")
        << "\xEF\xBB\xBF" + first + "\xC3\r\n\xA9" + second + "\n\xE2\x82";
    QTest::newRow("UTF-16LE with an odd last byte")
        << utf16File(QString::fromLatin1(first + "\r\n" + second + "\r"), true) + "x";
    QTest::newRow("UTF-16BE") << utf16File(QString::fromLatin1(first + "\n" + second), false);
    QTest::newRow("long layout") << QByteArray(46, 'L') + "\r\nnot a scan line\r" + first;
    // The long layout gives the lines as they are, empty ones included: a block boundary that
    // added or lost a line break would show.
    QTest::newRow("long layout, CR LF, lone CR and LF, empty lines")
        << QByteArray(46, 'L') + "\r\n\r\r\n\n" + first + "\r" + second + "\r\n";
    QTest::newRow("long layout, UTF-8 characters of several bytes")
        << "\xEF\xBB\xBF" + QByteArray(46, 'L') + "\r\n\xC3\xA9\xE2\x82\xAC\r\n\r\n";
    QTest::newRow("long layout, UTF-16LE with CR LF")
        << utf16File(QString(46, u'L') + "\r\n\r\n" + QString::fromLatin1(first) + "\r", true);
    QTest::newRow("first line far longer than a block")
        << QByteArray(300, 'L') + "\n" + QByteArray(200, 'M') + "\r\n";
    QTest::newRow("NUL characters") << QByteArray("101123456789001\0   12\r\n\0", 24) + second;
    QTest::newRow("bad quantity stops the import in a later line")
        << first + "\r\n" + second + "\r\n102123456789001 1x2 \r\n" + first;
}

void ImportFaultsTest::blockBoundariesChangeNothing()
{
    QFETCH(QByteArray, file);
    const QString path = fileWith(file);
    const ScanImport whole = importInBlocksOf(path, 1 << 20);
    QVERIFY(whole.change != ScanImport::Change::None);
    for (const qsizetype blockBytes : {1, 2, 3, 4, 5, 7, 8, 13, 64}) {
        QCOMPARE(importInBlocksOf(path, blockBytes), whole);
    }
}

void ImportFaultsTest::windowAppliesEveryBlock_data()
{
    QTest::addColumn<QString>("bufferBefore");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("bufferAfter");
    QTest::addColumn<QStringList>("messages");

    // Enough lines for many blocks of the import.
    const qsizetype lineCount = 2000;
    const QByteArray longFile = numberedLines(longLine, lineCount);
    const QStringList longLines = QString::fromLatin1(longFile).split(QStringLiteral("\r\n"));
    const QByteArray shortFile = numberedLines(shortLine, lineCount);
    QStringList converted;
    for (qsizetype number = 0; number < lineCount; ++number)
        converted << convertedWithoutStamp(numberedLine(shortLine, number), "00012");

    QTest::newRow("long layout replaces the buffer, received lines included")
        << "101  received\n102  part" << longFile << longLines << QStringList();
    QTest::newRow("short layout follows an unfinished last line")
        << "101  typed" << shortFile << QStringList{"101  typed"} + converted + QStringList{""}
        << QStringList();
    QTest::newRow("bad quantity late in the file keeps the lines before it")
        << QString() << shortFile + "000003456789001 1x2 \r\n" + shortFile
        << converted + QStringList{""} << QStringList{"'1x2' is not a valid integer value"};
}

void ImportFaultsTest::windowAppliesEveryBlock()
{
    QFETCH(QString, bufferBefore);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, bufferAfter);
    QFETCH(QStringList, messages);

    m_window->Memo1->setPlainText(bufferBefore);
    const MessageBoxAnswers answers(QMessageBox::Yes);
    m_window->importScanFile(fileWith(file));
    QCOMPARE(bufferLinesWithoutStamps(*m_window->Memo1), bufferAfter);
    QCOMPARE(m_messages, messages);
}

// A file read in many blocks, its text within one change's length (ScanBuffer.h), replaces the
// buffer's text in a single change: whoever follows the changes sees the old go and the new come
// at once.
void ImportFaultsTest::longLayoutReplacesTheBufferInOneChange()
{
    const QByteArray file = numberedLines(longLine, 2000);
    QTextDocument& buffer = *m_window->Memo1->document();
    m_window->Memo1->setPlainText(QStringLiteral("101  received\n102  part"));
    // Text, without the paragraph separator that closes every document.
    const int charactersBefore = buffer.characterCount() - 1;
    QList<QList<int>> changes;
    connect(&buffer, &QTextDocument::contentsChange, this,
            [&](int position, int removed, int added) {
                changes.append({position, removed, added});
            });
    const MessageBoxAnswers answers(QMessageBox::Yes);
    m_window->importScanFile(fileWith(file));

    QCOMPARE(buffer.toPlainText(), QString::fromLatin1(file).replace("\r\n", "\n"));
    QCOMPARE(changes, (QList<QList<int>>{{0, charactersBefore, buffer.characterCount() - 1}}));
}

void ImportFaultsTest::readFailurePartWayLeavesTheBuffer_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("questions");
    QTest::newRow("short layout takes back the lines it added") << shortLine << QStringList();
    QTest::newRow("long layout, allowed to replace, keeps the buffer")
        << longLine << QStringList{replaceQuestion};
}

// The file stops reading after the import has begun: for the short layout once its first lines
// are in the buffer, for the long layout once the operator has let it replace the buffer. The
// scanner sends the rest of the buffer's unfinished line meanwhile; it is held, and joins its
// line after the import as if the import had never been.
void ImportFaultsTest::readFailurePartWayLeavesTheBuffer()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, questions);
    // Several blocks more than the file reads ahead.
    ProcessCommandLineFile file(numberedLines(line, 64 * 1024 / line.size()));
    QVERIFY(file.holdsText());
    // Chosen through a link elsewhere: in /proc/<pid> the file dialog would read the files beside
    // it, some of which never answer.
    const QString path = m_files.filePath(QStringLiteral("failing-%1.txt").arg(++m_fileCount));
    QVERIFY(QFile::link(file.path(), path));
    TfrmMain& window = *m_window;
    window.Memo1->setPlainText(QStringLiteral("101  scanned\n102  unfin"));

    bool readsFailed = false;
    const auto failReadsAndReceive = [&] {
        if (std::exchange(readsFailed, true))
            return;
        file.failReads();
        window.ComPort1RxChar(QStringLiteral("ished\r\n"));
    };
    connect(window.Memo1->document(), &QTextDocument::contentsChange, this, failReadsAndReceive);
    const MessageBoxAnswers answers(QMessageBox::Yes, failReadsAndReceive);
    answerFileDialog([&](QFileDialog* dialog) {
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept(); // public as a QDialog slot
    });
    window.Button7->click();

    QVERIFY(readsFailed);
    QCOMPARE(answers.texts(), questions);
    QCOMPARE(m_messages,
             QStringList{
                 QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemErrorText(ESRCH))});
    QCOMPARE(window.Memo1->toPlainText(), QStringLiteral("101  scanned\n102  unfinished\n"));
}

void ImportFaultsTest::largeImportKeepsTheWindowResponsive_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("converted");
    QTest::newRow("long layout") << longLine << false;
    QTest::newRow("short layout") << shortLine << true;
}

// The import handles events between blocks of the file and between the parts of a long-layout
// text: the buffer never takes in more than a few megabytes of a 50 MB file between two turns of
// the event loop (the window yields every few milliseconds, and no machine lays out megabytes of
// lines that fast), while an import that does not yield shows the whole file in one step. Meanwhile
// the other commands are refused and a scan that arrives waits for the import's lines. The import
// holds the text once: beyond what the buffer keeps it needs the long layout's text gathered aside,
// and less than the file's size again, where a file read whole, its lines gathered before they
// reach the buffer or a text held twice need the file's size again at least.
void ImportFaultsTest::largeImportKeepsTheWindowResponsive()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, converted);
    constexpr qsizetype fileBytes = 50 << 20;
    constexpr qsizetype mostCharactersBetweenTurns = 4 << 20;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator copies the document's text whenever it grows, old and new
    // both resident for a moment, and keeps freed blocks a while.
    constexpr qint64 mostNeededBeyondTextAside = 4 * qint64(fileBytes);
#else
    constexpr qint64 mostNeededBeyondTextAside = fileBytes;
#endif
    const qsizetype lineCount = fileBytes / line.size();
    const QString path = fileWith(numberedLines(line, lineCount));
    TfrmMain& window = *m_window;
    window.Memo1->setPlainText(QStringLiteral("101  before"));
    QTextDocument& buffer = *window.Memo1->document();

    ProgressBetweenTurns bufferGrowth([&] { return qint64(buffer.characterCount()); });
    std::optional<bool> commandsRefused;
    QTimer duringImport;
    duringImport.setSingleShot(true);
    connect(&duringImport, &QTimer::timeout, this, [&] {
        // Nothing is disabled; the clicked command does nothing.
        commandsRefused = window.longCommandRunning() && window.Button7->isEnabled() &&
                          window.Button4->isEnabled() && window.Button1->isEnabled();
        QTest::mouseClick(window.Button4, Qt::LeftButton); // no data module: would show a message
        window.ComPort1RxChar(QStringLiteral("201  received during the import\r\n"));
    });
    const auto importBegins = [&] {
        bufferGrowth.start();
        duringImport.start(0);
    };
    // A long-layout file asks before it replaces the buffer's line, and goes on once answered.
    const MessageBoxAnswers answers(QMessageBox::Yes, importBegins);
    if (converted)
        importBegins();
    QVERIFY(ProcessMemory::resetPeak());
    window.importScanFile(path);
    bufferGrowth.stop();
    const qint64 neededBeyondBuffer = ProcessMemory::peakResident() - ProcessMemory::resident();
    const qint64 textAside = converted ? 0 : lineCount * line.size() * qint64(sizeof(QChar));

    QCOMPARE(answers.texts(), converted ? QStringList() : QStringList{replaceQuestion});
    QVERIFY2(bufferGrowth.largestStep() < mostCharactersBetweenTurns,
             qPrintable(QStringLiteral("%1 characters between two turns of the event loop")
                            .arg(bufferGrowth.largestStep())));
    QVERIFY2(neededBeyondBuffer < textAside + mostNeededBeyondTextAside,
             qPrintable(QStringLiteral("%1 MB beyond the buffer").arg(neededBeyondBuffer >> 20)));
    QVERIFY(commandsRefused.value_or(false));
    QCOMPARE(m_messages, QStringList());
    QVERIFY(!window.longCommandRunning());

    // Every line arrived once, in order, and the line received meanwhile came after them all.
    const auto lineInBuffer = [&](qsizetype number) {
        const QByteArray fileLine = numberedLine(line, number);
        return converted ? convertedWithoutStamp(fileLine, "00012")
                         : QString::fromLatin1(fileLine.chopped(2));
    };
    const int firstImported = converted ? 1 : 0; // a long-layout file replaces what was there
    QCOMPARE(buffer.blockCount(), firstImported + lineCount + 2);
    QVERIFY(buffer.findBlockByNumber(firstImported).text().startsWith(lineInBuffer(0)));
    QVERIFY(buffer.findBlockByNumber(firstImported + lineCount - 1)
                .text()
                .startsWith(lineInBuffer(lineCount - 1)));
    QCOMPARE(buffer.findBlockByNumber(firstImported + lineCount).text(),
             QStringLiteral("201  received during the import"));
}

QTEST_MAIN(ImportFaultsTest)
#include "test_import.moc"
