#include "FailingJournalCalls.h"
#include "FileSizeLimit.h"
#include "JournalFixture.h"
#include "PosTestInstallation.h"
#include "SupportLogEvents.h"
#include "TestFiles.h"
#include "ValidationFixture.h"

#include "count/CountJournal.h"
#include "count/CountSession.h"
#include "count/JournalKeeper.h"
#include "count/JournalRecords.h"
#include "data/DataModule.h"
#include "platform/PosixFile.h"
#include "platform/SupportLog.h"
#include "scan/ResultGrids.h"
#include "scan/ScanBuffer.h"
#include "upload/StockTakeUpload.h"

#include <QDir>
#include <QPlainTextDocumentLayout>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

using namespace ResultGrids;

namespace {

const QString countRestored =
    QStringLiteral("The count that was open when the program last stopped has been restored.");
const QString countNotSaved = QStringLiteral("The count can no longer be saved as it goes.");
const QString savedAgain = QStringLiteral("The count is saved as it goes again.");

// One start of the count on the installation's journal, as the program makes it, without a
// window: what the start and the journal's failures tell is collected in `told`. Destroying it
// leaves the journal as a kill does.
class CountRun
{
public:
    CountRun(const QString& journalPath, const PosSettingsFields& settings,
             JournalFileCalls& calls = JournalFileCalls::system())
        : m_settings(settings), m_count(m_settings, m_buffer),
          m_dm(m_settings, m_count.currentItem), m_journal(journalPath, nullptr, calls),
          m_keeper(m_count, m_journal, [this](const OperatorMessage& message) { told << message; })
    {
        m_count.setDataModule(&m_dm);
        m_count.SetupGrids();
    }

    // The buffer has its editor's layout, as in the window.
    void resume() { resumption = m_keeper.resume(); }
    CountSession& count() { return m_count; }
    CountJournal& journal() { return m_journal; }
    JournalKeeper& keeper() { return m_keeper; }
    void scan(const QString& line) { ScanBuffer::appendText(m_buffer, line + u'\n'); }

    JournalKeeper::Resumption resumption;
    QList<OperatorMessage> told;

private:
    struct LaidOutDocument : QTextDocument
    {
        LaidOutDocument() { setDocumentLayout(new QPlainTextDocumentLayout(this)); }
    };

    PosSettingsFields m_settings;
    LaidOutDocument m_buffer;
    CountSession m_count;
    TDM1 m_dm;
    CountJournal m_journal;
    JournalKeeper m_keeper;
};

// The files beside the journal whose names say they were set aside as `kind`.
QStringList setAside(const QString& journalPath, const QString& kind)
{
    const QFileInfo journal(journalPath);
    const QRegularExpression stamped(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(journal.fileName()) + u'.' + kind + R"(-\d{8}-\d{6})"));
    QStringList found;
    for (const QFileInfo& file : QDir(journal.absolutePath()).entryInfoList(QDir::Files)) {
        if (stamped.match(file.fileName()).hasMatch())
            found << file.absoluteFilePath();
    }
    return found;
}

// What a count that restored nothing holds.
CountState emptyCount()
{
    PosSettingsFields settings;
    QTextDocument buffer;
    CountSession count(settings, buffer);
    count.SetupGrids();
    return count.state();
}

// A journal of four records whose third has a byte flipped: the first two read, the rest is
// damage.
BuiltJournal journalDamagedAtItsThirdRecord(QByteArray& damaged)
{
    const BuiltJournal journal =
        buildJournal(sampleState(), {JournalRecords::scannerUser(QStringLiteral("Bea")),
                                     JournalRecords::scannerUser(QStringLiteral("Cid")),
                                     JournalRecords::scannerUser(QStringLiteral("Dan"))});
    damaged = journal.bytes;
    const qsizetype third = journal.recordStarts[2];
    damaged[third + 9] = char(damaged[third + 9] ^ 0x20);
    return journal;
}

// Copies the files of one folder into another, which is made when missing.
void copyFiles(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::copy(file.absoluteFilePath(), to + u'/' + file.fileName());
}

QStringList texts(const QList<OperatorMessage>& messages)
{
    QStringList result;
    for (const OperatorMessage& message : messages)
        result << message.text;
    return result;
}

// A step of the journal whose file calls a test fails in turn.
enum class JournalStep
{
    StartWithoutAJournal,
    StartWithAJournal,
    StartWithADamagedJournal,
    SettlingAtTheStart,
    PassResult,
    Import,
    Upload,
    SettingAStaleJournalAside,
    Checkpoint,
    RewriteOfAVanishedJournal,
    EndKept,
    EndDiscarded,
};

} // namespace

Q_DECLARE_METATYPE(JournalStep)

// What the count's journal meets on a real file system, and what the operator and the next start
// make of it, through the keeper the program starts the count with.
class JournalFailuresTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_installation.createDatabase(validationFixtureSql); }
    void init();
    void cleanup();

    void failureIsToldOnceAndTheCountProtectedAgain_data();
    void failureIsToldOnceAndTheCountProtectedAgain();
    void restoreNamesWhatCameBackAndWhen();
    void restoreTellsTheCountAsItStandsOnceAnUploadInDoubtIsSettled_data();
    void restoreTellsTheCountAsItStandsOnceAnUploadInDoubtIsSettled();
    void damagedJournalIsKeptAsideAndNamed_data();
    void damagedJournalIsKeptAsideAndNamed();
    void journalGoneWhileRunningIsWrittenAfresh_data();
    void journalGoneWhileRunningIsWrittenAfresh();
    void uploadWhileTheJournalFailsLeavesNoUploadedRowToComeBack();
    void eachFileCallOfAStepFailedInTurn_data();
    void eachFileCallOfAStepFailedInTurn();
    void staleJournalThatCannotBeSetAsideIsTold();
    void endThatCanNeitherMarkNorRemoveTheJournalIsTold();

private:
    std::unique_ptr<CountRun> start()
    {
        auto run = std::make_unique<CountRun>(m_journalPath, m_settings);
        run->resume();
        return run;
    }
    // A count left by a run stopped while the commit of its upload, which went through, was in
    // doubt: one ready row of the bay.
    CountState uploadLeftInDoubt(const QString& bay)
    {
        const std::unique_ptr<CountRun> run = start();
        run->scan(scanLine(bay, "123456789974", "00003"));
        run->count().validate();
        CountState inDoubt = run->count().state();
        QStringList locations;
        uploadReadyRows(
            run->count().connectedDataModule(), run->count().ready(), locations,
            [](const QList<int>&) {},
            [&](qint64 transaction, const UploadedRows&) { inDoubt.uploadInDoubt = transaction; });
        return inDoubt;
    }
    bool supportLogHas(const QString& start) const
    {
        return !supportLogEvents(m_supportLogPath)
                    .filter(QRegularExpression(u'^' + QRegularExpression::escape(start)))
                    .isEmpty();
    }

    PosTestInstallation m_installation;
    QString m_journalPath;
    QString m_supportLogPath;
    PosSettingsFields m_settings;
    std::optional<SupportLog> m_supportLog;
};

void JournalFailuresTest::init()
{
    m_installation.writeDefaultSettings();
    QDir().mkpath(m_installation.prefix() + "/drive_c/Temp");
    const QString folder = m_installation.prefix() + "/stocktake";
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    m_journalPath = folder + "/count.journal";
    m_supportLogPath = m_installation.prefix() + "/support.log";
    QFile::remove(m_supportLogPath);
    m_supportLog.emplace(m_supportLogPath);
    m_settings = PosSettingsFields{};
    m_settings.Printer_COM = m_installation.prefix() + "/printer.txt";
}

void JournalFailuresTest::cleanup()
{
    m_supportLog.reset();
}

namespace {

enum class Condition
{
    FileSizeLimit,
    FolderInPlaceOfTheJournal,
    FolderWhereTheCheckpointIsWrittenAside,
};

} // namespace

void JournalFailuresTest::failureIsToldOnceAndTheCountProtectedAgain_data()
{
    QTest::addColumn<int>("condition");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QString>("reason");

    QTest::newRow("file size limit at the start")
        << int(Condition::FileSizeLimit) << true << QStringLiteral("File too large");
    QTest::newRow("file size limit while counting")
        << int(Condition::FileSizeLimit) << false << QStringLiteral("File too large");
    QTest::newRow("journal replaced by a folder while counting")
        << int(Condition::FolderInPlaceOfTheJournal) << false << QStringLiteral("Is a directory");
    QTest::newRow("folder where the checkpoint is written aside, at the start")
        << int(Condition::FolderWhereTheCheckpointIsWrittenAside) << true
        << QStringLiteral("Is a directory");
}

// The operator hears of the failure once, with the journal's path, the system's reason and what it
// means, however many changes and commands meet it; once the cause is gone the next command's
// result protects the count again and says so; and the next start restores the whole count.
void JournalFailuresTest::failureIsToldOnceAndTheCountProtectedAgain()
{
    QFETCH(int, condition);
    QFETCH(bool, atStart);
    QFETCH(QString, reason);

    std::unique_ptr<CountRun> run = start();
    for (int line = 0; line < 100; ++line)
        run->scan(scanLine(QString::number(500 + line), "NOSUCH", "00001"));
    std::optional<FileSizeLimit> limit;
    const auto makeCondition = [&] {
        switch (Condition(condition)) {
        case Condition::FileSizeLimit:
            // Below the journal and its checkpoint, above the support log's few lines.
            limit.emplace(2048);
            break;
        case Condition::FolderInPlaceOfTheJournal:
            QVERIFY(QFile::remove(m_journalPath));
            QVERIFY(QDir().mkdir(m_journalPath));
            break;
        case Condition::FolderWhereTheCheckpointIsWrittenAside:
            QVERIFY(QDir().mkdir(m_journalPath + ".new"));
            break;
        }
    };
    if (atStart) {
        run.reset();
        // Connected to the database before the condition, which the engine's files would meet.
        run = std::make_unique<CountRun>(m_journalPath, m_settings);
        makeCondition();
        run->resume();
        QCOMPARE(texts(run->resumption.messages), QStringList{countRestored});
    } else {
        makeCondition();
    }
    for (int line = 0; line < 5; ++line)
        run->scan(scanLine("560", "NOSUCH", "00001"));
    run->count().clearErrors();
    QTRY_COMPARE(texts(run->told), QStringList{countNotSaved});
    const OperatorMessage& failure = run->told.constFirst();
    QVERIFY2(failure.informativeText.contains(m_journalPath) &&
                 failure.informativeText.contains(reason) &&
                 failure.informativeText.contains(QStringLiteral("what is not uploaded would be "
                                                                 "lost if the program stopped")),
             qPrintable(failure.informativeText));
    QVERIFY2(supportLogHas(QStringLiteral("The journal failed: Cannot write \"%1\". %2")
                               .arg(m_journalPath, reason)),
             qPrintable(supportLogEvents(m_supportLogPath).join(u'\n')));

    // Lifted: the next command's result writes the whole count afresh.
    limit.reset();
    QDir().rmdir(m_journalPath);
    QDir().rmdir(m_journalPath + ".new");
    run->count().clearErrors();
    QTRY_COMPARE(texts(run->told), QStringList({countNotSaved, savedAgain}));
    QVERIFY(run->told.constLast().informativeText.contains(m_journalPath));
    QVERIFY(supportLogHas(
        QStringLiteral("The journal \"%1\" holds the whole count again").arg(m_journalPath)));
    run->scan(scanLine("561", "NOSUCH", "00001"));
    run->journal().sync();
    const CountState counted = run->count().state();
    QCOMPARE(holdingsOf(counted).bufferLines, 106);

    run.reset();
    run = start();
    QCOMPARE(run->count().state(), counted);
    QCOMPARE(texts(run->told), QStringList());
}

// The message names what came back and the time of the last change the journal holds.
void JournalFailuresTest::restoreNamesWhatCameBackAndWhen()
{
    writeFileBytes(m_journalPath, buildJournal(sampleState(), {}).bytes);
    QFile journal(m_journalPath);
    QVERIFY(journal.open(QIODevice::ReadWrite));
    QVERIFY(journal.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)),
                                QFileDevice::FileModificationTime));
    journal.close();

    const std::unique_ptr<CountRun> run = start();
    QCOMPARE(run->count().state(), sampleState());
    QCOMPARE(run->resumption.messages.size(), 1);
    QCOMPARE(run->resumption.messages.constFirst().text, countRestored);
    QCOMPARE(run->resumption.messages.constFirst().informativeText,
             QStringLiteral("Restored: 2 lines in the scan buffer, 1 error row, 1 ready row and a "
                            "total of 2, as last changed at 2026-03-05 14:07:09."));
}

void JournalFailuresTest::restoreTellsTheCountAsItStandsOnceAnUploadInDoubtIsSettled_data()
{
    QTest::addColumn<bool>("committed");
    QTest::addColumn<QString>("bay");
    QTest::newRow("saved") << true << "610";
    QTest::newRow("not saved") << false << "611";
}

// A run stopped while its upload's commit was in doubt. The next start learns whether the upload
// was saved, says what it restored as the count stands after that, then what became of the
// upload; a saved upload's bay report is printed then.
void JournalFailuresTest::restoreTellsTheCountAsItStandsOnceAnUploadInDoubtIsSettled()
{
    QFETCH(bool, committed);
    QFETCH(QString, bay);
    CountState inDoubt;
    {
        const std::unique_ptr<CountRun> run = start();
        run->scan(scanLine(bay, "123456789974", "00003"));
        run->count().validate();
        run->count().setScannerUser(QStringLiteral("Ann"));
        inDoubt = run->count().state();
        QStringList locations;
        uploadReadyRows(
            run->count().connectedDataModule(), run->count().ready(), locations,
            [](const QList<int>&) {},
            [&](qint64 transaction, const UploadedRows&) { inDoubt.uploadInDoubt = transaction; });
        if (!committed)
            *inDoubt.uploadInDoubt += 1000; // a transaction that never committed
    }
    writeFileBytes(m_journalPath, buildJournal(inDoubt, {}).bytes);
    QFile::remove(m_settings.Printer_COM);

    const std::unique_ptr<CountRun> run = start();
    const QList<OperatorMessage>& told = run->resumption.messages;
    QCOMPARE(
        texts(told),
        QStringList(
            {countRestored,
             committed ? QStringLiteral("The last upload, which could not be confirmed, was saved.")
                       : QStringLiteral("The last upload, which could not be confirmed, "
                                        "was not saved.")}));
    const QString restored = committed ? QStringLiteral("0 ready rows and a total of 0")
                                       : QStringLiteral("1 ready row and a total of 3");
    QVERIFY2(told.first().informativeText.contains(restored),
             qPrintable(told.first().informativeText));
    QCOMPARE(QFile::exists(m_settings.Printer_COM), committed);
    if (committed)
        QVERIFY(readFileBytes(m_settings.Printer_COM).contains("Location   :" + bay.toLatin1()));
}

void JournalFailuresTest::damagedJournalIsKeptAsideAndNamed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<std::optional<CountState>>("restored");
    QTest::addColumn<qsizetype>("droppedBytes");

    CountState withUser = sampleState();
    withUser.scannerUser = QStringLiteral("Bea");
    CountState withTwoUsers = withUser;
    withTwoUsers.scannerUser = QStringLiteral("Cid");
    QByteArray flipped;
    const BuiltJournal journal = journalDamagedAtItsThirdRecord(flipped);
    const qsizetype third = journal.recordStarts[2];
    const QByteArray halfCheckpoint = journal.bytes.first(journal.recordStarts[1] / 2);

    QTest::newRow("last record torn by a kill")
        << journal.bytes.chopped(2) << false << std::optional(withTwoUsers)
        << journal.bytes.size() - 2 - journal.recordStarts[3];
    QTest::newRow("byte flipped in a record with more after it")
        << flipped << true << std::optional(withUser) << journal.bytes.size() - third;
    QTest::newRow("cut inside the checkpoint")
        << halfCheckpoint << true << std::optional<CountState>() << halfCheckpoint.size();
    QTest::newRow("garbage") << QByteArray(300, '\x5a') << true << std::optional<CountState>()
                             << qsizetype(300);
}

// What can be read comes back; a damaged journal is renamed aside before anything new is written,
// and the message says that the rest could not be read and where it is kept. A torn last record
// is what a kill leaves, not damage. The support log has the bytes dropped.
void JournalFailuresTest::damagedJournalIsKeptAsideAndNamed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, damaged);
    QFETCH(std::optional<CountState>, restored);
    QFETCH(qsizetype, droppedBytes);

    writeFileBytes(m_journalPath, bytes);
    const std::unique_ptr<CountRun> run = start();
    QVERIFY(run->resumption.goesOn);
    QCOMPARE(run->count().state(), restored.value_or(emptyCount()));
    QCOMPARE(run->resumption.messages.size(), 1);
    const OperatorMessage& message = run->resumption.messages.constFirst();
    QCOMPARE(message.text, restored ? countRestored
                                    : QStringLiteral("The count that was open when the program "
                                                     "last stopped could not be read, so nothing "
                                                     "was restored."));

    const QStringList kept = setAside(m_journalPath, QStringLiteral("damaged"));
    if (damaged) {
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFileBytes(kept.constFirst()), bytes);
        QVERIFY2(message.informativeText.endsWith(
                     (restored ? QStringLiteral("The rest of the saved count could not be read. ")
                               : QString()) +
                     QStringLiteral("It is kept as \"%1\" for support.").arg(kept.constFirst())),
                 qPrintable(message.informativeText));
    } else {
        QCOMPARE(kept, QStringList());
        QVERIFY(!message.informativeText.contains(QStringLiteral("could not be read")));
    }
    // The journal goes on from what came back.
    QCOMPARE(JournalRecords::read(readFileBytes(m_journalPath)).state, run->count().state());
    QVERIFY(supportLogHas(QStringLiteral("The journal left behind: ") +
                          QStringLiteral("%1 records read, %2 bytes dropped")
                              .arg(restored ? (damaged ? 2 : 3) : 0)
                              .arg(droppedBytes)));
}

void JournalFailuresTest::journalGoneWhileRunningIsWrittenAfresh_data()
{
    QTest::addColumn<bool>("replacedByAnOlderCopy");
    QTest::addColumn<bool>("lineScanned");

    QTest::newRow("deleted, the count idle") << false << false;
    QTest::newRow("deleted, then a line scanned") << false << true;
    QTest::newRow("replaced by an older copy, then a line scanned") << true << true;
}

// A cleanup script deletes or replaces the journal: the count notices, at the next sync or on its
// idle check, and writes the whole count afresh; the support log says so, the operator need not.
void JournalFailuresTest::journalGoneWhileRunningIsWrittenAfresh()
{
    QFETCH(bool, replacedByAnOlderCopy);
    QFETCH(bool, lineScanned);

    const std::unique_ptr<CountRun> run = start();
    run->scan(scanLine("600", "NOSUCH", "00001"));
    run->journal().sync();
    const QByteArray older = readFileBytes(m_journalPath);
    run->scan(scanLine("601", "NOSUCH", "00001"));
    run->journal().sync();
    if (replacedByAnOlderCopy) {
        writeFileBytes(m_journalPath + ".copy", older);
        QCOMPARE(std::rename(QFile::encodeName(m_journalPath + ".copy").constData(),
                             QFile::encodeName(m_journalPath).constData()),
                 0);
    } else {
        QVERIFY(QFile::remove(m_journalPath));
    }
    if (lineScanned)
        run->scan(scanLine("602", "NOSUCH", "00001"));

    QTRY_VERIFY_WITH_TIMEOUT(
        JournalRecords::read(readFileBytes(m_journalPath)).state == run->count().state(), 10000);
    QVERIFY(supportLogHas(QStringLiteral("The journal \"%1\" was deleted or replaced while the "
                                         "count ran; it was written afresh from the whole count")
                              .arg(m_journalPath)));
    QCOMPARE(texts(run->told), QStringList());
}

// An upload that commits while the journal cannot be written sets the journal aside as stale:
// the next start restores nothing from it, names it, and no uploaded row comes back as ready.
void JournalFailuresTest::uploadWhileTheJournalFailsLeavesNoUploadedRowToComeBack()
{
    std::unique_ptr<CountRun> run = start();
    run->scan(scanLine("620", "123456789974", "00003"));
    run->scan(scanLine("621", "123456789974", "00004"));
    run->count().validate();
    QCOMPARE(holdingsOf(run->count().state()).readyRows, 2);
    {
        const FileSizeLimit limit(QFileInfo(m_journalPath).size() + 20);
        run->scan(scanLine("622", "NOSUCH", "00001"));
    }
    // Checkpoints keep failing: the file they are written into first is a folder.
    QVERIFY(QDir().mkdir(m_journalPath + ".new"));
    run->count().upload();
    QCOMPARE(holdingsOf(run->count().state()).readyRows, 0);
    QTRY_COMPARE(texts(run->told), QStringList{countNotSaved});
    const QStringList stale = setAside(m_journalPath, QStringLiteral("stale"));
    QCOMPARE(stale.size(), 1);
    QVERIFY(!QFileInfo::exists(m_journalPath));

    run.reset();
    QVERIFY(QDir().rmdir(m_journalPath + ".new"));
    run = start();
    const CountHoldings restored = holdingsOf(run->count().state());
    QCOMPARE(restored.readyRows, 0);
    QCOMPARE(restored.total, 0);
    QCOMPARE(run->resumption.messages.size(), 1);
    const OperatorMessage& message = run->resumption.messages.constFirst();
    QCOMPARE(message.text, QStringLiteral("A saved count older than the count it belonged to was "
                                          "found and was not restored: rows it holds may have "
                                          "been uploaded since."));
    QVERIFY2(message.informativeText.startsWith(
                 QStringLiteral("The file \"%1\", last changed at ").arg(stale.constFirst())) &&
                 message.informativeText.contains(
                     QStringLiteral("holds 0 lines in the scan buffer, 0 error rows, 2 ready rows "
                                    "and a total of 7.")),
             qPrintable(message.informativeText));
    // Left for support.
    QCOMPARE(setAside(m_journalPath, QStringLiteral("stale")), stale);
}

// The stale journal's new name is too long for the file system, and the disk fails its removal:
// the operator is told that a restart may bring back rows that were uploaded.
void JournalFailuresTest::staleJournalThatCannotBeSetAsideIsTold()
{
    // Room for ".lock" and ".new", none for ".stale-YYYYMMDD-HHMMSS" (255 bytes a name).
    m_journalPath = QFileInfo(m_journalPath).absolutePath() + u'/' + QString(240, u'j');
    FailingJournalCalls calls;
    calls.failEvery(JournalFileCalls::Call::Remove, EIO);
    auto run = std::make_unique<CountRun>(m_journalPath, m_settings, calls);
    run->resume();
    run->scan(scanLine("630", "123456789974", "00003"));
    run->count().validate();
    {
        const FileSizeLimit limit(QFileInfo(m_journalPath).size() + 20);
        run->scan(scanLine("631", "NOSUCH", "00001"));
    }
    QVERIFY(QDir().mkdir(m_journalPath + ".new"));
    run->count().upload();
    QTRY_COMPARE(texts(run->told),
                 QStringList({countNotSaved, QStringLiteral("The saved count is older than the "
                                                            "count and could not be set aside.")}));
    const QString informative = run->told.constLast().informativeText;
    QVERIFY2(informative.contains(QStringLiteral("File name too long")) &&
                 informative.contains(QStringLiteral("If the program is started again, it may "
                                                     "bring back rows that were uploaded since")),
             qPrintable(informative));
    QVERIFY(QFileInfo::exists(m_journalPath));
}

// At the end of a discarded count the disk fails both the journal's mark as ended and its removal:
// the operator hears, before the program ends, that the next start brings the count back, and it
// does.
void JournalFailuresTest::endThatCanNeitherMarkNorRemoveTheJournalIsTold()
{
    FailingJournalCalls calls;
    auto run = std::make_unique<CountRun>(m_journalPath, m_settings, calls);
    run->resume();
    run->scan(scanLine("640", "123456789974", "00003"));
    const CountState discarded = run->count().state();
    calls.failEvery(JournalFileCalls::Call::Rename, EIO);
    calls.failEvery(JournalFileCalls::Call::Remove, EIO);

    const std::optional<OperatorMessage> told = run->keeper().finish(false);
    QVERIFY(told);
    QCOMPARE(told->text,
             QStringLiteral("The count has ended, but its saved copy could not be removed."));
    QVERIFY2(told->informativeText.contains(PosixFile::systemReason(EIO)) &&
                 told->informativeText.contains(
                     QStringLiteral("The next start would bring the count back: delete the file "
                                    "\"%1\" before the program starts again.")
                         .arg(m_journalPath)),
             qPrintable(told->informativeText));

    run.reset();
    run = start();
    QCOMPARE(run->count().state(), discarded);
    QCOMPARE(texts(run->resumption.messages), QStringList{countRestored});
}

void JournalFailuresTest::eachFileCallOfAStepFailedInTurn_data()
{
    QTest::addColumn<JournalStep>("step");
    QTest::addColumn<int>("errorNumber");
    QTest::newRow("the start, no journal left behind, EIO")
        << JournalStep::StartWithoutAJournal << EIO;
    QTest::newRow("the start, a journal left behind, ENOSPC")
        << JournalStep::StartWithAJournal << ENOSPC;
    QTest::newRow("the start, a damaged journal, EIO")
        << JournalStep::StartWithADamagedJournal << EIO;
    QTest::newRow("the start, settling an upload in doubt, EIO")
        << JournalStep::SettlingAtTheStart << EIO;
    QTest::newRow("a pass's result, EIO") << JournalStep::PassResult << EIO;
    QTest::newRow("an import, EIO") << JournalStep::Import << EIO;
    QTest::newRow("an upload, EIO") << JournalStep::Upload << EIO;
    QTest::newRow("an upload setting a stale journal aside, EIO")
        << JournalStep::SettingAStaleJournalAside << EIO;
    QTest::newRow("a checkpoint, ENOSPC") << JournalStep::Checkpoint << ENOSPC;
    QTest::newRow("the rewrite of a vanished journal, EACCES")
        << JournalStep::RewriteOfAVanishedJournal << EACCES;
    QTest::newRow("the end, the count kept, EIO") << JournalStep::EndKept << EIO;
    QTest::newRow("the end, the count discarded, EACCES") << JournalStep::EndDiscarded << EACCES;
}

// A step of the journal with its 1st, 2nd, 3rd... file call failed in turn, until the step makes
// fewer calls than that and completes; and the files as a kill just before each call leaves them.
// After each: a failure is told once, with the system's reason and the journal's path, unless the
// step has a second way to its end (the end of a discarded count, a stale journal set aside); the
// count in memory is what the step leaves without a failure; no file written aside is left behind;
// and the next start (after a kill) restores the count as it was before the step or after it, never
// a count discarded and never rows uploaded.
void JournalFailuresTest::eachFileCallOfAStepFailedInTurn()
{
    QFETCH(JournalStep, step);
    QFETCH(int, errorNumber);
    const bool atStart =
        step == JournalStep::StartWithoutAJournal || step == JournalStep::StartWithAJournal ||
        step == JournalStep::StartWithADamagedJournal || step == JournalStep::SettlingAtTheStart;
    const QString scanFile = m_installation.prefix() + QStringLiteral("/scans.txt");
    writeFileBytes(scanFile, "00710123456789974  00001.00 07/03/2024 09:05:02\r\n"
                             "00711123456789974  00001.00 07/03/2024 09:05:02\r\n");
    QByteArray damaged;
    journalDamagedAtItsThirdRecord(damaged);
    const CountState readable = JournalRecords::read(damaged).state;
    // What a start step brings back when it goes on, and what any start after it restores.
    std::optional<CountState> startCount;
    if (step == JournalStep::StartWithoutAJournal)
        startCount = emptyCount();
    if (step == JournalStep::StartWithAJournal)
        startCount = sampleState();
    if (step == JournalStep::StartWithADamagedJournal)
        startCount = readable;
    const QStringList failureTexts{
        countNotSaved,
        QStringLiteral("The count that was open when the program last stopped cannot be read, so "
                       "the program ends and leaves it as it is."),
        QStringLiteral("The count could not be saved for the next start."),
        QStringLiteral("The saved count is older than the count and could not be set aside."),
        QStringLiteral("The count has ended, but its saved copy could not be removed.")};

    bool completed = false;
    for (int call = 1; !completed; ++call) {
        QVERIFY2(call < 50, "the step never completes");
        const QString context = QStringLiteral("call %1").arg(call);
        const QString folder = QFileInfo(m_journalPath).absolutePath();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (step == JournalStep::StartWithAJournal)
            writeFileBytes(m_journalPath, buildJournal(sampleState(), {}).bytes);
        if (step == JournalStep::StartWithADamagedJournal)
            writeFileBytes(m_journalPath, damaged);
        // Bays of their own for each step and call, as the uploads stay in the database.
        const QString bay = QString::number(8000 + 100 * int(step) + call);
        if (step == JournalStep::SettlingAtTheStart)
            writeFileBytes(m_journalPath, buildJournal(uploadLeftInDoubt(bay), {}).bytes);

        FailingJournalCalls calls;
        auto run = std::make_unique<CountRun>(m_journalPath, m_settings, calls);
        if (!atStart) {
            run->resume();
            for (int line = 0; line < 3; ++line)
                run->scan(scanLine(QString::number(700 + line), "NOSUCH", "00001"));
        }
        if (step == JournalStep::Upload || step == JournalStep::SettingAStaleJournalAside) {
            run->scan(scanLine(bay, "123456789974", "00002"));
            run->count().validate();
        }
        if (step == JournalStep::SettingAStaleJournalAside) {
            // The journal fails, and every checkpoint that would mend it fails too: the file it
            // is written into first is a folder.
            calls.failAt(1, errorNumber);
            run->scan(scanLine("709", "NOSUCH", "00001"));
            QVERIFY(QDir().mkdir(m_journalPath + ".new"));
            QCoreApplication::processEvents();
            QCOMPARE(texts(std::exchange(run->told, {})), QStringList{countNotSaved});
        }
        if (step == JournalStep::RewriteOfAVanishedJournal)
            QVERIFY(QFile::remove(m_journalPath));
        const CountState before = run->count().state();
        // The folder as a kill just before this call would leave it.
        QTemporaryDir killedBefore;
        calls.setBeforeEachCall([&](int made) {
            if (made == call)
                copyFiles(folder, killedBefore.path());
        });
        calls.failAt(call, errorNumber);
        QList<OperatorMessage> told;
        switch (step) {
        case JournalStep::StartWithoutAJournal:
        case JournalStep::StartWithAJournal:
        case JournalStep::StartWithADamagedJournal:
        case JournalStep::SettlingAtTheStart:
            run->resume();
            told = run->resumption.messages;
            break;
        case JournalStep::PassResult:
            run->count().validate();
            break;
        case JournalStep::Import:
            QCOMPARE(
                run->count().importFile(scanFile, run->count().bufferSink([] { return true; })),
                std::nullopt);
            break;
        case JournalStep::Upload:
        case JournalStep::SettingAStaleJournalAside:
            QCOMPARE(run->count().upload(), std::nullopt);
            QDir().rmdir(m_journalPath + ".new");
            break;
        case JournalStep::Checkpoint:
            run->journal().checkpoint(before);
            break;
        case JournalStep::RewriteOfAVanishedJournal:
            run->journal().sync();
            break;
        case JournalStep::EndKept:
        case JournalStep::EndDiscarded:
            if (const auto failure = run->keeper().finish(step == JournalStep::EndKept))
                told << *failure;
            break;
        }
        // The journal's own failures are told once the handler that met them has returned.
        QCoreApplication::processEvents();
        told += run->told;
        completed = !calls.failed();
        if (completed)
            qInfo("the step completed with %d file calls, each failed in turn before", call - 1);

        const bool toldAFailure = !completed && step != JournalStep::EndDiscarded &&
                                  step != JournalStep::SettingAStaleJournalAside;
        QList<OperatorMessage> failures = told;
        failures.removeIf(
            [&](const OperatorMessage& message) { return !failureTexts.contains(message.text); });
        QVERIFY2(failures.size() == (toldAFailure ? 1 : 0),
                 qPrintable(context + u'\n' + texts(told).join(u'\n')));
        if (toldAFailure)
            QVERIFY2(
                failures.first().informativeText.contains(m_journalPath) &&
                    failures.first().informativeText.contains(PosixFile::systemReason(errorNumber)),
                qPrintable(context + u'\n' + failures.first().informativeText));
        QVERIFY2(!QFileInfo::exists(m_journalPath + ".new"), qPrintable(context));

        const CountState inMemory = run->count().state();
        switch (step) {
        case JournalStep::StartWithoutAJournal:
        case JournalStep::StartWithAJournal:
        case JournalStep::StartWithADamagedJournal:
            QCOMPARE(inMemory, run->resumption.goesOn ? *startCount : emptyCount());
            break;
        case JournalStep::SettlingAtTheStart:
        case JournalStep::Upload:
        case JournalStep::SettingAStaleJournalAside:
            QCOMPARE(holdingsOf(inMemory).readyRows, 0);
            QVERIFY(!inMemory.uploadInDoubt);
            break;
        case JournalStep::PassResult:
            QCOMPARE(holdingsOf(inMemory).errorRows, 3);
            QCOMPARE(holdingsOf(inMemory).bufferLines, 0);
            break;
        case JournalStep::Import:
            QCOMPARE(holdingsOf(inMemory).bufferLines, 2);
            break;
        default:
            QCOMPARE(inMemory, before);
        }

        run.reset(); // as a kill would end it
        std::unique_ptr<CountRun> next = start();
        const CountState restored = next->count().state();
        switch (step) {
        case JournalStep::StartWithoutAJournal:
        case JournalStep::StartWithAJournal:
        case JournalStep::StartWithADamagedJournal:
            QCOMPARE(restored, *startCount);
            break;
        case JournalStep::SettlingAtTheStart:
        case JournalStep::Upload:
        case JournalStep::SettingAStaleJournalAside:
            // Never an uploaded row as ready: settled, or settled again by this start.
            QVERIFY2(holdingsOf(restored).readyRows == 0, qPrintable(context));
            break;
        case JournalStep::PassResult:
        case JournalStep::Import:
            QVERIFY2(restored == before || restored == inMemory, qPrintable(context));
            break;
        case JournalStep::RewriteOfAVanishedJournal:
            QVERIFY2(restored == before || (!completed && restored == emptyCount()),
                     qPrintable(context));
            break;
        case JournalStep::Checkpoint:
        case JournalStep::EndKept:
            QCOMPARE(restored, before);
            break;
        case JournalStep::EndDiscarded:
            QVERIFY2(restored == emptyCount(), qPrintable(context));
            QVERIFY2(next->resumption.messages.isEmpty(), qPrintable(context));
            break;
        }

        // A kill just before the call: the start after it finds the count before the step or
        // after it. (An upload's journal calls before its commit would leave a count whose rows
        // this test then commits anyway: the durability tests kill it around its commit.)
        next.reset();
        if (completed || step == JournalStep::Upload ||
            step == JournalStep::SettingAStaleJournalAside)
            continue;
        QDir(folder).removeRecursively();
        copyFiles(killedBefore.path(), folder);
        next = start();
        const CountState afterAKill = next->count().state();
        const auto either = [&](const CountState& one, const CountState& other) {
            return afterAKill == one || afterAKill == other;
        };
        bool acceptable = false;
        switch (step) {
        case JournalStep::StartWithoutAJournal:
        case JournalStep::StartWithAJournal:
        case JournalStep::StartWithADamagedJournal:
            acceptable = afterAKill == *startCount;
            break;
        case JournalStep::SettlingAtTheStart:
            acceptable = holdingsOf(afterAKill).readyRows == 0;
            break;
        case JournalStep::PassResult:
        case JournalStep::Import:
            acceptable = either(before, inMemory);
            break;
        case JournalStep::Checkpoint:
        case JournalStep::EndKept:
            acceptable = afterAKill == before;
            break;
        case JournalStep::RewriteOfAVanishedJournal:
        case JournalStep::EndDiscarded:
            acceptable = either(before, emptyCount());
            break;
        case JournalStep::Upload:
        case JournalStep::SettingAStaleJournalAside:
            break;
        }
        QVERIFY2(acceptable, qPrintable(context + QStringLiteral(", killed before it: ") +
                                        holdingsText(holdingsOf(afterAKill))));
    }
}

QTEST_MAIN(JournalFailuresTest)
#include "test_journalfailures.moc"
