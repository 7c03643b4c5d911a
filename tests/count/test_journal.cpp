#include "FileSizeLimit.h"
#include "JournalFixture.h"
#include "PosTestInstallation.h"
#include "TestFiles.h"
#include "TillTransaction.h"
#include "ValidationFixture.h"

#include "count/CountJournal.h"
#include "count/CountSession.h"
#include "count/JournalRecords.h"
#include "data/DataModule.h"
#include "scan/ResultGrids.h"
#include "scan/ScanBuffer.h"

#include <QDir>
#include <QPlainTextDocumentLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <functional>
#include <memory>

using namespace ResultGrids;

// The journal on its own, then as a count session keeps it on a real embedded database.
class JournalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_installation.createDatabase(validationFixtureSql); }
    void init();
    void cleanup();

    void everyRecordKindReplays();
    void cutAtEveryOffsetOfTheLastRecordRestoresWhatIsWhole();
    void damagedRecordEndsTheReading_data();
    void damagedRecordEndsTheReading();
    void countEndedIsTheOnlyRecordOfItsJournal();
    void importRestoresWholeOrNotAtAllWhereverTheJournalEnds();
    void recordOutOfPlaceInAnImportEndsTheReading_data();
    void recordOutOfPlaceInAnImportEndsTheReading();
    void journalRestoresTheCountAfterEveryChange();
    void passCutShortRestoresAsNotBegun();
    void importCutOffRestoresTheBufferBeforeIt_data();
    void importCutOffRestoresTheBufferBeforeIt();
    void checkpointKeepsTheJournalSmallAfterALargeBuffer();
    void secondJournalOnTheSameInstallationIsRefused();
    void journalThatCannotBeWrittenIsReportedOnce();
    void uploadInDoubtSettlesByTheRowsItsTransactionWrote();
    void uploadInDoubtStaysWhileItsTransactionIsActive();

private:
    JournalRecords::Reading readJournalFile() const
    {
        return JournalRecords::read(readFileBytes(m_journalPath));
    }
    void startJournal()
    {
        m_journal = std::make_unique<CountJournal>(m_journalPath);
        m_count->keepJournal(*m_journal);
    }
    qint64 lastStockTakeTransaction()
    {
        m_dm->IBQuery1.open(
            QStringLiteral("select max(rdb$record_version) as version from stock_take"));
        const qint64 version = m_dm->IBQuery1.fieldAsInteger(QStringLiteral("version"));
        m_dm->IBQuery1.close();
        return version;
    }

    PosTestInstallation m_installation;
    QString m_journalPath;
    PosSettingsFields m_settings;
    QTextDocument m_buffer;
    std::unique_ptr<TDM1> m_dm;
    std::unique_ptr<CountSession> m_count;
    std::unique_ptr<CountJournal> m_journal;
};

void JournalTest::init()
{
    m_installation.writeDefaultSettings();
    QDir().mkpath(m_installation.prefix() + "/drive_c/Temp");
    m_journalPath = m_installation.prefix() + "/stocktake/count.journal";
    QFile::remove(m_journalPath);
    m_settings = PosSettingsFields{};
    m_settings.Printer_COM = m_installation.prefix() + "/printer.txt";
    // The layout the scan buffer's editor gives its document.
    m_buffer.setDocumentLayout(new QPlainTextDocumentLayout(&m_buffer));
    m_count = std::make_unique<CountSession>(m_settings, m_buffer);
    m_dm = std::make_unique<TDM1>(m_settings, m_count->currentItem);
    QVERIFY(!m_dm->connectionFailed());
    m_count->setDataModule(m_dm.get());
    m_count->SetupGrids();
}

void JournalTest::cleanup()
{
    m_journal.reset();
    m_count.reset();
    m_dm.reset();
    m_buffer.clear();
}

void JournalTest::everyRecordKindReplays()
{
    CountState afterResult = sampleState();
    afterResult.errors.cells[1][2] = QStringLiteral("123456789974");
    afterResult.total = 5;
    afterResult.uploadInDoubt = 4711;
    const BuiltJournal journal = buildJournal(
        sampleState(), {JournalRecords::bufferChange(4, 1, QStringLiteral("é\n€")),
                        JournalRecords::errorCellEdit(2, 1, QStringLiteral("scanned again")),
                        JournalRecords::scannerUser(QStringLiteral("Bea")),
                        JournalRecords::commandResult(afterResult, 6)});

    const JournalRecords::Reading reading = JournalRecords::read(journal.bytes);
    QVERIFY(reading.valid);
    QCOMPARE(reading.records, 5);
    QCOMPARE(reading.droppedBytes, qsizetype(0));
    QCOMPARE(reading.cutImport, std::nullopt);
    // The result replaces the grids, the total, the user and the upload in doubt, and takes the
    // examined characters from the start of the buffer as the edits left it.
    CountState expected = afterResult;
    expected.bufferText = QStringLiteral("€123456789974  00001.00 \nunfinis");
    QCOMPARE(reading.state, expected);
}

void JournalTest::cutAtEveryOffsetOfTheLastRecordRestoresWhatIsWhole()
{
    const BuiltJournal journal = buildJournal(
        sampleState(), {JournalRecords::bufferChange(0, 0, QStringLiteral("first\n")),
                        JournalRecords::bufferChange(6, 0, QStringLiteral("second\n"))});
    CountState beforeLast = sampleState();
    beforeLast.bufferText.prepend(QStringLiteral("first\n"));
    const qsizetype lastStart = journal.recordStarts.constLast();

    for (qsizetype cut = lastStart; cut < journal.bytes.size(); ++cut) {
        const JournalRecords::Reading reading = JournalRecords::read(journal.bytes.first(cut));
        QVERIFY2(reading.valid && reading.state == beforeLast, qPrintable(QString::number(cut)));
        QCOMPARE(reading.records, 2);
        QCOMPARE(reading.wholeBytes, lastStart);
        QCOMPARE(reading.droppedBytes, cut - lastStart);
    }
    QCOMPARE(JournalRecords::read(journal.bytes).state.bufferText,
             QStringLiteral("first\nsecond\n") + sampleState().bufferText);
    // Without a whole checkpoint there is nothing to restore.
    for (const qsizetype cut : {qsizetype(0), journal.recordStarts[1] - 1})
        QVERIFY(!JournalRecords::read(journal.bytes.first(cut)).valid);
}

void JournalTest::damagedRecordEndsTheReading_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("recordsRead");
    QTest::addColumn<bool>("damaged");

    const QList<QByteArray> payloads{JournalRecords::scannerUser(QStringLiteral("Bea")),
                                     JournalRecords::scannerUser(QStringLiteral("Cid"))};
    const BuiltJournal journal = buildJournal(sampleState(), payloads);
    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = journal.bytes;
        bytes[at] = char(bytes[at] ^ 0x20);
        return bytes;
    };
    const qsizetype second = journal.recordStarts[1];
    QTest::newRow("payload byte") << flipped(second + 8 + 3) << 1 << true;
    QTest::newRow("checksum byte") << flipped(second + 5) << 1 << true;
    // A length that grows past the end cannot be told from a record torn by a kill.
    QTest::newRow("length byte") << flipped(second) << 1 << false;
    QTest::newRow("checkpoint byte") << flipped(journal.recordStarts[0] + 20) << 0 << true;
    QTest::newRow("header byte") << flipped(0) << 0 << true;
    // A record that verifies only in another journal: its checksum chains from another salt.
    const BuiltJournal other = buildJournal(sampleState(), payloads, 0xbad);
    QTest::newRow("record of another journal")
        << journal.bytes.first(second) + other.bytes.sliced(other.recordStarts[1]) << 1 << true;
    // A record that verifies but does not fit the state: text removed past the buffer's end.
    JournalRecords::Framer framer(0x5eed);
    QByteArray unfitting =
        JournalRecords::header(0x5eed) + framer.frame(JournalRecords::checkpoint(sampleState()));
    unfitting += framer.frame(JournalRecords::bufferChange(0, 1000, {}));
    QTest::newRow("change beyond the buffer") << unfitting << 1 << true;
    QTest::newRow("last record torn") << journal.bytes.chopped(1) << 2 << false;
}

void JournalTest::damagedRecordEndsTheReading()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, recordsRead);
    QFETCH(bool, damaged);

    const JournalRecords::Reading reading = JournalRecords::read(bytes);
    QCOMPARE(reading.records, recordsRead);
    QCOMPARE(reading.damaged, damaged);
    QCOMPARE(reading.valid, recordsRead > 0);
    QCOMPARE(reading.wholeBytes + reading.droppedBytes, bytes.size());
    if (recordsRead == 1)
        QCOMPARE(reading.state, sampleState());
}

// A journal marked as ended restores nothing; the mark anywhere but alone is damage.
void JournalTest::countEndedIsTheOnlyRecordOfItsJournal()
{
    const QByteArray ended = JournalRecords::countEnded();
    JournalRecords::Framer framer(0x5eed);
    const QByteArray alone = JournalRecords::header(0x5eed) + framer.frame(ended);
    const JournalRecords::Reading endedAlone = JournalRecords::read(alone);
    QVERIFY(endedAlone.countEnded);
    QVERIFY(endedAlone.valid);
    QVERIFY(!endedAlone.damaged);

    const QByteArray followed = alone + framer.frame(JournalRecords::scannerUser("Bea"));
    const JournalRecords::Reading endedFollowed = JournalRecords::read(followed);
    QCOMPARE(endedFollowed.records, 1);
    QVERIFY(endedFollowed.damaged);

    const JournalRecords::Reading endedAfterACheckpoint =
        JournalRecords::read(buildJournal(sampleState(), {ended}).bytes);
    QVERIFY(!endedAfterACheckpoint.countEnded);
    QCOMPARE(endedAfterACheckpoint.records, 1);
    QVERIFY(endedAfterACheckpoint.damaged);
    QCOMPARE(endedAfterACheckpoint.state, sampleState());
}

// A long-layout import as the window journals it: parts of the file ahead of the old text, the
// scanner user typed meanwhile, the last part with the removal of the old text; then text that
// was held back during the import. Wherever the journal ends, the buffer is the old one, the
// import then named as cut off once it began, or the new one.
void JournalTest::importRestoresWholeOrNotAtAllWhereverTheJournalEnds()
{
    const QString path = QStringLiteral("/media/scanner/bay 12.txt");
    const QString old = QStringLiteral("held\n") + sampleState().bufferText;
    const QString imported = QStringLiteral("first part\nsecond part\nlast part\n");
    const BuiltJournal journal = buildJournal(
        sampleState(),
        {JournalRecords::bufferChange(0, 0, QStringLiteral("held\n")),
         JournalRecords::importStarted(path),
         JournalRecords::bufferChange(0, 0, QStringLiteral("first part\n")),
         JournalRecords::bufferChange(11, 0, QStringLiteral("second part\n")),
         JournalRecords::scannerUser(QStringLiteral("Bea")),
         JournalRecords::bufferChange(23, int(old.size()), QStringLiteral("last part\n")),
         JournalRecords::importFinished(),
         JournalRecords::bufferChange(int(imported.size()), 0, QStringLiteral("late"))});
    for (qsizetype cut = journal.recordStarts[2]; cut <= journal.bytes.size(); ++cut) {
        const JournalRecords::Reading reading = JournalRecords::read(journal.bytes.first(cut));
        const bool begun = cut >= journal.recordStarts[3];
        const bool ended = cut >= journal.recordStarts[8];
        const QString expected = !ended                       ? old
                                 : cut < journal.bytes.size() ? imported
                                                              : imported + QStringLiteral("late");
        QVERIFY2(reading.state.bufferText == expected, qPrintable(QString::number(cut)));
        QVERIFY2(reading.cutImport == (begun && !ended ? std::optional(path) : std::nullopt),
                 qPrintable(QString::number(cut)));
        // What is not the buffer's applies at once, in an import or not.
        QCOMPARE(reading.state.scannerUser,
                 cut >= journal.recordStarts[6] ? QStringLiteral("Bea") : QStringLiteral("Ann"));
    }
}

void JournalTest::recordOutOfPlaceInAnImportEndsTheReading_data()
{
    QTest::addColumn<QByteArrayList>("payloads");
    QTest::addColumn<int>("recordsRead");
    QTest::addColumn<QString>("cutImport"); // empty: none

    const QString path = QStringLiteral("scans.txt");
    const QByteArray started = JournalRecords::importStarted(path);
    const QByteArray change = JournalRecords::bufferChange(0, 0, QStringLiteral("imported\n"));
    const QByteArray finished = JournalRecords::importFinished();
    QTest::newRow("command result inside an import")
        << QByteArrayList{started, change, JournalRecords::commandResult(sampleState(), 0),
                          finished}
        << 3 << path;
    QTest::newRow("checkpoint inside an import")
        << QByteArrayList{started, change, JournalRecords::checkpoint(sampleState()), finished} << 3
        << path;
    QTest::newRow("second import inside an import")
        << QByteArrayList{started, change, JournalRecords::importStarted(QStringLiteral("other")),
                          finished}
        << 3 << path;
    QTest::newRow("import end without an import") << QByteArrayList{finished} << 1 << QString();
    QTest::newRow("import end with more in it")
        << QByteArrayList{started, change, finished + 'x'} << 3 << path;
}

// A record the program never writes where it stands ends the reading, as damage does.
void JournalTest::recordOutOfPlaceInAnImportEndsTheReading()
{
    QFETCH(QByteArrayList, payloads);
    QFETCH(int, recordsRead);
    QFETCH(QString, cutImport);

    const BuiltJournal journal = buildJournal(sampleState(), payloads);
    const JournalRecords::Reading reading = JournalRecords::read(journal.bytes);
    QCOMPARE(reading.records, recordsRead);
    QCOMPARE(reading.wholeBytes, journal.recordStarts[recordsRead]);
    QCOMPARE(reading.state, sampleState());
    QCOMPARE(reading.cutImport.value_or(QString()), cutImport);
}

// After each change of the count, what the journal file restores is the count as it stands.
void JournalTest::journalRestoresTheCountAfterEveryChange()
{
    CountSession& count = *m_count;
    count.buffer().setPlainText(scanLine("401", "123456789974", "00003"));
    startJournal();
    QTextCursor operatorCursor(&count.buffer());
    const QList<std::pair<const char*, std::function<void()>>> steps{
        {"scanner text with an unfinished line",
         [&] {
             ScanBuffer::appendText(count.buffer(),
                                    '\n' + scanLine("402", "12345678", "0000x") + "\n403");
         }},
        {"scanner text finishing it",
         [&] {
             ScanBuffer::appendText(count.buffer(), QStringLiteral("  12345678      00002\n"));
         }},
        {"scanner text cut short and taken out again",
         [&] {
             ScanBuffer::appendText(count.buffer(), QStringLiteral("405  1234"));
             QVERIFY(count.removeFromEnd(QStringLiteral("405  1234")));
         }},
        {"operator types in the middle",
         [&] {
             operatorCursor.setPosition(3);
             operatorCursor.insertText(QStringLiteral("9"));
             operatorCursor.deletePreviousChar();
         }},
        {"operator replaces a selection across lines",
         [&] {
             operatorCursor.setPosition(10);
             operatorCursor.setPosition(70, QTextCursor::KeepAnchor);
             operatorCursor.insertText(QStringLiteral("1\n2"));
             count.buffer().undo();
         }},
        {"scanner user", [&] { count.setScannerUser(QStringLiteral("Ann")); }},
        {"pass with text arriving during it",
         [&] {
             count.validate([&](int line, int) {
                 if (line == 1)
                     ScanBuffer::appendText(count.buffer(), QStringLiteral("late"));
             });
         }},
        {"error cell edited",
         [&] {
             StringGrid& errors = count.errors();
             errors.setData(errors.index(1, ErrorColumn::Quantity), QStringLiteral("00002"),
                            Qt::EditRole);
         }},
        {"recheck", [&] { count.recheck(); }},
        {"another pass and clear errors",
         [&] {
             ScanBuffer::appendText(count.buffer(), '\n' + scanLine("404", "NOSUCH", "00001"));
             count.validate();
             count.clearErrors();
         }},
        {"upload", [&] { count.upload(); }},
        {"buffer replaced whole", [&] { count.buffer().setPlainText(QStringLiteral("a\nb")); }},
        {"buffer emptied", [&] { count.buffer().clear(); }},
        {"clear", [&] { count.clear(); }},
    };
    for (const auto& [step, change] : steps) {
        change();
        const JournalRecords::Reading reading = readJournalFile();
        QVERIFY2(reading.valid && reading.droppedBytes == 0, step);
        QVERIFY2(reading.state == count.state(), step);
    }
    QCOMPARE(count.total(), 0);
    QCOMPARE(count.buffer().toPlainText(), QString());
}

// A pass that has not ended is not in the journal: its lines are still in the buffer there, with
// the text that arrived meanwhile, so a kill during it loses and doubles nothing.
void JournalTest::passCutShortRestoresAsNotBegun()
{
    CountSession& count = *m_count;
    const QString lines = scanLine("405", "123456789974", "00001") + '\n' +
                          scanLine("406", "NOSUCH", "00001") + '\n' +
                          scanLine("407", "12345678", "00002");
    count.buffer().setPlainText(lines);
    startJournal();
    const CountState before = count.state();
    JournalRecords::Reading duringPass;
    count.validate([&](int line, int) {
        if (line == 1)
            ScanBuffer::appendText(count.buffer(), QStringLiteral("\nlate"));
        if (line == 2)
            duringPass = readJournalFile();
    });
    QVERIFY(count.errors().rowCountValue() > 2 && count.ready().rowCountValue() > 2);
    CountState expected = before;
    expected.bufferText += QStringLiteral("\nlate");
    QCOMPARE(duringPass.state, expected);
    QCOMPARE(readJournalFile().state, count.state());
    QCOMPARE(count.buffer().toPlainText(), QStringLiteral("late"));
}

void JournalTest::importCutOffRestoresTheBufferBeforeIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("checkpointDueDuringTheImport");

    // Many blocks of the file (ScanFileImport::defaultBlockBytes).
    const QByteArray shortLayout = QByteArray("101123456789974    1\r\n").repeated(2000);
    // Two parts of a replacement (ScanBuffer::replacementPartLength).
    const QByteArray longLayout =
        (scanLine("101", "123456789974", "00001").toLatin1() + ".00 07/03/2024 09:05:02\r\n")
            .repeated(3000);
    QTest::newRow("short layout, added block by block") << shortLayout << false;
    QTest::newRow("long layout, replacing the buffer in parts") << longLayout << false;
    QTest::newRow("short layout, the journal due for a checkpoint during it")
        << shortLayout << true;
}

// While an import is changing the buffer, the journal restores the count as it was before it and
// names the file; once it ended, the count with the whole import. The window handles events
// between the changes, where a kill may come.
void JournalTest::importCutOffRestoresTheBufferBeforeIt()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, checkpointDueDuringTheImport);
    // The size from which CountJournal writes a checkpoint when the state is small.
    constexpr qsizetype checkpointsFrom = 8 * 1024 * 1024;
    const QString path = m_installation.prefix() + "/scans.txt";
    writeFileBytes(path, file);
    startJournal();
    if (checkpointDueDuringTheImport) {
        // Text the buffer held and lost: the file stays just below the size of a checkpoint.
        ScanBuffer::appendText(m_buffer, QString(checkpointsFrom - 16 * 1024, u'x'));
        m_buffer.clear();
    }
    ScanBuffer::appendText(m_buffer, scanLine("411", "123456789974", "00001") + "\nunfinished");
    const CountState before = m_count->state();

    QStringList readingsNotBefore;
    const std::function<void()> readJournal = [&] {
        const JournalRecords::Reading reading = readJournalFile();
        if (reading.state != before || reading.cutImport != path)
            readingsNotBefore << QStringLiteral("buffer of %1 lines, cut import %2")
                                     .arg(reading.state.bufferText.count(u'\n'))
                                     .arg(reading.cutImport.value_or(QStringLiteral("none")));
    };
    ScanImportSink sink = m_count->bufferSink([] { return true; });
    // As the window does: its events handled between the parts of a replacement.
    sink.replaceText = [&](const QString& text) {
        ScanBuffer::replaceText(m_buffer, text, readJournal);
    };
    QCOMPARE(m_count->importFile(path, sink, readJournal).value_or(QString()).text, QString());

    QCOMPARE(readingsNotBefore, QStringList());
    QVERIFY(m_count->state() != before);
    const JournalRecords::Reading after = readJournalFile();
    QCOMPARE(after.state, m_count->state());
    QCOMPARE(after.cutImport, std::nullopt);
    // The checkpoint held off during the import comes once it ended.
    if (checkpointDueDuringTheImport)
        QVERIFY(QFileInfo(m_journalPath).size() < checkpointsFrom / 2);
}

// A buffer of many megabytes, once examined or removed, does not stay in the file: the next
// checkpoint rewrites it with the state alone.
void JournalTest::checkpointKeepsTheJournalSmallAfterALargeBuffer()
{
    startJournal();
    const QString line = scanLine("408", "NOSUCH", "00001") + '\n';
    const int lines = 10 * 1024 * 1024 / int(line.size());
    QString text;
    text.reserve(line.size() * lines);
    for (int index = 0; index < lines; ++index)
        text += line;
    ScanBuffer::appendText(m_count->buffer(), text);
    QVERIFY(QFileInfo(m_journalPath).size() > 10 * 1000 * 1000);
    m_count->buffer().clear();
    m_count->setScannerUser(QStringLiteral("Ann"));
    QVERIFY2(QFileInfo(m_journalPath).size() < 4096,
             qPrintable(QString::number(QFileInfo(m_journalPath).size())));
    QCOMPARE(readJournalFile().state, m_count->state());
}

void JournalTest::secondJournalOnTheSameInstallationIsRefused()
{
    CountJournal first(m_journalPath);
    QVERIFY_THROWS_EXCEPTION(FileLocked, CountJournal{m_journalPath});
}

// The count goes on when its journal cannot grow; the operator hears of it once.
void JournalTest::journalThatCannotBeWrittenIsReportedOnce()
{
    startJournal();
    QSignalSpy failures(m_journal.get(), &CountJournal::failed);
    {
        const FileSizeLimit limit(QFileInfo(m_journalPath).size() + 100);
        for (int line = 0; line < 5; ++line)
            ScanBuffer::appendText(m_count->buffer(), scanLine("409", "12345678", "00001") + '\n');
    }
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().first().toString().contains(QStringLiteral("File too large")));
    m_count->validate();
    QCOMPARE(m_count->total(), 5);
    QCOMPARE(failures.size(), 1);
}

// The question that settles an upload in doubt: did a Stock_take row survive with the number of
// its transaction?
void JournalTest::uploadInDoubtSettlesByTheRowsItsTransactionWrote()
{
    m_count->buffer().setPlainText(scanLine("410", "123456789974", "00003"));
    m_count->setScannerUser(QStringLiteral("Ann"));
    m_count->validate();
    const CountState beforeUpload = m_count->state();
    m_count->upload();
    const qint64 committed = lastStockTakeTransaction();

    CountState inDoubt = beforeUpload;
    inDoubt.uploadInDoubt = committed + 1000; // never committed
    m_count->restore(inDoubt);
    m_count->settleUploadInDoubt();
    QVERIFY(!m_count->uploadInDoubt());
    CountState kept = beforeUpload;
    QCOMPARE(m_count->state(), kept);

    inDoubt.uploadInDoubt = committed;
    m_count->restore(inDoubt);
    startJournal();
    m_count->settleUploadInDoubt();
    QVERIFY(!m_count->uploadInDoubt());
    QCOMPARE(m_count->total(), 0);
    QCOMPARE(m_count->scannerUser(), QString());
    QCOMPARE(filledRows(m_count->ready()), QStringList({"|||||"}));
    QCOMPARE(readJournalFile().state, m_count->state());
}

// A server that stopped answering may still hold the upload's transaction, or have its commit
// still to read: while the transaction is active, no Stock_take row carries its number yet, and
// that must not read as "not saved", or the rows would be uploaded again and then saved twice.
void JournalTest::uploadInDoubtStaysWhileItsTransactionIsActive()
{
    m_count->buffer().setPlainText(scanLine("420", "123456789974", "00003"));
    m_count->setScannerUser(QStringLiteral("Ann"));
    m_count->validate();
    TillTransaction upload(m_dm->IBDatabase1);
    upload.execute(QStringLiteral("insert into stock_take (location, item_number, sise, qty, "
                                  "department) values (420, 123456789, 'M', 3, 1234)"));
    CountState inDoubt = m_count->state();
    inDoubt.uploadInDoubt = upload.number();
    m_count->restore(inDoubt);

    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_count->settleUploadInDoubt());
    QCOMPARE(m_count->state(), inDoubt);

    upload.commit();
    m_count->settleUploadInDoubt();
    QVERIFY(!m_count->uploadInDoubt());
    QCOMPARE(filledRows(m_count->ready()), QStringList({"|||||"}));
}

QTEST_MAIN(JournalTest)
#include "test_journal.moc"
