#include "Station.h"

#include "CountProcess.h"
#include "ImportedText.h"
#include "IntakeTestHelpers.h"
#include "PosTestInstallation.h"
#include "PseudoTerminalPair.h"
#include "SoakTally.h"
#include "ValidationFixture.h"

#include "scan/ResultGrids.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QThread>

#include <csignal>
#include <stdexcept>

namespace {

// The program ended, or stopped answering and was ended: start it again and carry on.
struct ProgramEnded
{
};

// Long enough for a database that does not answer (the bound, then the abort), after another
// station's upload held the tables for its whole wait.
constexpr std::chrono::seconds answerDeadline{150};
// A batch that cannot be finished in this long is stuck: the soak fails.
constexpr int batchMinutes = 10;
// A command that changed nothing (the database is away) is repeated after this pause.
constexpr int pauseWhenNothingChangedMs = 500;
constexpr std::chrono::seconds rendezvousPatience{60};

// The bay and the barcode (or the item number) a buffer line or a grid row starts with.
struct LineKey
{
    qint32 bay = 0;
    QString code;
};

LineKey keyOfBufferLine(const QString& line)
{
    return {line.left(5).trimmed().toInt(), line.mid(5, 14).trimmed()};
}

LineKey keyOfRow(const QString& row)
{
    const QStringList cells = row.split(u'|');
    return {cells.value(0).trimmed().toInt(), cells.value(1).trimmed()};
}

QStringList longLayoutLines(const QList<CountedLine>& lines)
{
    QStringList text;
    for (const CountedLine& line : lines)
        text << line.scannerText() + QStringLiteral(".00 07/03/2024 09:05:02");
    return text;
}

// Location in 3 characters, barcode in 12, quantity right-aligned in 5.
QStringList shortLayoutLines(const QList<CountedLine>& lines)
{
    QStringList text;
    for (const CountedLine& line : lines)
        text << QString::number(line.bay) + line.barcode() +
                    QString::number(line.quantity).rightJustified(5, u' ');
    return text;
}

bool sameCount(const CountPicture& first, const CountPicture& second)
{
    return first.buffer == second.buffer && first.errors == second.errors &&
           first.ready == second.ready && first.inDoubt == second.inDoubt;
}

bool isEmpty(const CountPicture& picture)
{
    return picture.buffer.isEmpty() && picture.errors.isEmpty() && picture.ready.isEmpty() &&
           !picture.inDoubt;
}

void throwWhenStuck(const Batch& batch, const QDeadlineTimer& deadline)
{
    if (deadline.hasExpired())
        throw std::runtime_error(QStringLiteral("batch %1 not finished in %2 minutes")
                                     .arg(batch.number)
                                     .arg(batchMinutes)
                                     .toStdString());
}

} // namespace

Station::Station(Setup setup, SoakPlan& plan, SoakTally& tally)
    : m_setup(std::move(setup)), m_plan(plan), m_tally(tally), m_random(m_setup.seed),
      m_log(m_setup.logPath)
{
    const QDir prefix(m_setup.prefix);
    prefix.mkpath(QStringLiteral("drive_c/Temp"));
    prefix.mkpath(QStringLiteral("stocktake"));
    PosTestInstallation::writeSettingsFileUnder(
        m_setup.prefix, QStringLiteral("Osterlane"),
        "[Database]\r\nDatabase_Name=" + m_setup.databaseName.toUtf8() +
            "\r\n[Settings]\r\nAllow_Stock_Take_Bay_Print=1\r\n");
    writeFileBytes(prefix.filePath(QStringLiteral("user.reg")),
                   "Windows Registry Editor Version 5.00\r\n\r\n"
                   "[HKEY_CURRENT_USER\\Software\\Osterlane\\Point of Sale]\r\n"
                   "\"Printer Port\"=\"" +
                       prefix.filePath(QStringLiteral("printer.txt")).toUtf8() + "\"\r\n");
    m_scanner = std::make_unique<PseudoTerminalPair>(
        PseudoTerminalPair::Options{.folder = m_setup.prefix, .name = QStringLiteral("scanner")});
    if (!m_scanner->start())
        throw std::runtime_error("the scanner's pseudo-terminal did not come up");
    // Listed as the scanner's port, which the program opens at its start.
    writeSerialPortRegistry(m_setup.prefix, {registryValueLine(m_scanner->programEnd(), "COM19")});
}

Station::~Station() = default;

void Station::run(const std::atomic<bool>& faultsGoing)
{
    Batch batch;
    try {
        start();
        for (int number = 1; faultsGoing; ++number) {
            batch = m_plan.nextBatch(m_setup.index, number, m_random);
            log(QStringLiteral("batch %1: %2 lines by %3")
                    .arg(number)
                    .arg(batch.lines.size())
                    .arg(intakeName(batch.intake)));
            count(batch);
            m_tally.add(Counted::batches);
        }
        endOfSoak(batch);
    } catch (const std::exception& failure) {
        m_failure = QString::fromUtf8(failure.what());
        log(QStringLiteral("FAILED: ") + *m_failure);
    }
}

bool Station::signalIfSafe(int signalNumber)
{
    const std::lock_guard lock(m_mutex);
    const qint64 process = m_processId;
    if (process == 0 || m_serialIntake || m_journalFault != JournalFault::None)
        return false;
    return ::kill(pid_t(process), signalNumber) == 0;
}

void Station::killAtNextCommit(bool afterItLeft)
{
    const std::lock_guard lock(m_mutex);
    m_killAtCommitAfterItLeft = afterItLeft;
}

void Station::journalDiskFault(bool started)
{
    const std::lock_guard lock(m_mutex);
    m_journalFault = started ? JournalFault::Active : JournalFault::Ended;
}

// Until the batch is finished, whatever ends the program: the lines go in once, then the count
// goes on from what the program restored.
void Station::count(const Batch& batch)
{
    const QDeadlineTimer deadline{std::chrono::minutes(batchMinutes)};
    bool takenIn = false;
    for (;;) {
        try {
            if (!takenIn) {
                takeIn(batch);
                takenIn = true;
            }
            finishCount(batch, deadline);
            return;
        } catch (const ProgramEnded&) {
            throwWhenStuck(batch, deadline);
            restart();
        }
    }
}

// The batch's lines into the buffer, each once: after a restart, only those the program did not
// keep.
void Station::takeIn(const Batch& batch)
{
    QList<CountedLine> missing = batch.lines;
    for (const QString& line : picture().buffer) {
        const LineKey key = keyOfBufferLine(line);
        missing.removeIf([&key](const CountedLine& counted) {
            return counted.bay == key.bay && counted.barcode() == key.code;
        });
    }
    if (missing.size() == batch.lines.size())
        sendInOneGo(batch);
    else if (!missing.isEmpty())
        scanEach(batch, missing);
}

void Station::sendInOneGo(const Batch& batch)
{
    const QString file = m_setup.prefix + QStringLiteral("/batch-%1.txt").arg(batch.number);
    switch (batch.intake) {
    case Intake::Buffer:
        scanEach(batch, batch.lines);
        return;
    case Intake::Serial:
        sendBySerialPort(batch);
        return;
    case Intake::LongImport:
        writeFileBytes(file, scanFileBytes(longLayoutLines(batch.lines)));
        break;
    case Intake::ShortImport:
        writeFileBytes(file, scanFileBytes(shortLayoutLines(batch.lines)));
        break;
    }
    const QString answer = command(QStringLiteral("import ") + file);
    if (answer != QStringLiteral("ok"))
        throw std::runtime_error("the import was refused: " + answer.toStdString());
}

void Station::scanEach(const Batch& batch, const QList<CountedLine>& lines)
{
    for (const CountedLine& line : lines) {
        const bool spoiled = batch.spoiled.contains(int(batch.lines.indexOf(line)));
        command(QStringLiteral("scan ") + line.scannerText(spoiled));
    }
}

// The scanner sends the whole batch; the station waits until the buffer holds every line.
void Station::sendBySerialPort(const Batch& batch)
{
    QStringList text;
    for (int index = 0; index < batch.lines.size(); ++index)
        text << batch.lines[index].scannerText(batch.spoiled.contains(index));
    {
        const std::lock_guard lock(m_mutex);
        m_serialIntake = true;
    }
    const auto intakeOver = qScopeGuard([this] {
        const std::lock_guard lock(m_mutex);
        m_serialIntake = false;
    });
    if (!m_scanner->send(scanFileBytes(text)))
        throw std::runtime_error("the scanner's pseudo-terminal took not all of the batch");
    const QDeadlineTimer deadline{std::chrono::minutes(1)};
    while (picture().buffer.size() < batch.lines.size()) {
        if (deadline.hasExpired())
            throw std::runtime_error("the batch sent by the scanner did not reach the buffer");
        QThread::msleep(100);
    }
}

// Validate, correct, recheck, upload, until nothing of the batch is left on the station.
void Station::finishCount(const Batch& batch, const QDeadlineTimer& deadline)
{
    std::optional<CountPicture> previous;
    for (;;) {
        throwWhenStuck(batch, deadline);
        const CountPicture now = picture();
        if (previous && sameCount(*previous, now))
            QThread::msleep(pauseWhenNothingChangedMs);
        previous = now;
        if (!now.buffer.isEmpty())
            command(QStringLiteral("validate"));
        else if (!now.errors.isEmpty())
            correctErrors(batch, now);
        else if (!now.ready.isEmpty())
            upload(batch, now);
        else if (now.inDoubt)
            command(QStringLiteral("recheck")); // a command that needs the database settles it
        else
            return;
    }
}

// Rows of bays that another station counted first, and rows that are none of the batch's lines,
// are cleared; the batch's other rows get their quantity and are rechecked. As a recheck would
// also pass a "Bay Already Scanned" row, rows to correct beside rows to clear are cleared too
// and scanned again.
void Station::correctErrors(const Batch& batch, const CountPicture& picture)
{
    QList<std::pair<int, const CountedLine*>> toCorrect;
    bool toClear = false;
    for (int index = 0; index < picture.errors.size(); ++index) {
        const QString& row = picture.errors[index];
        const LineKey key = keyOfRow(row);
        const CountedLine* line = batch.find(key.bay, key.code);
        if (!line || row.section(u'|', 3) == ResultGrids::bayAlreadyScanned)
            toClear = true;
        else
            toCorrect.append({index + 1, line});
    }
    if (toClear) {
        command(QStringLiteral("clear-errors"));
        for (const auto& [row, line] : toCorrect)
            command(QStringLiteral("scan ") + line->scannerText());
        return;
    }
    for (const auto& [row, line] : toCorrect)
        command(QStringLiteral("fix %1 3 %2").arg(row).arg(line->quantity));
    command(QStringLiteral("recheck"));
}

void Station::upload(const Batch& batch, const CountPicture& before)
{
    if (batch.rendezvous && batch.rendezvous->arriveAndWait(m_setup.index, rendezvousPatience))
        m_tally.add(Counted::collisionsMet);
    std::optional<bool> killAtCommitAfterItLeft;
    {
        const std::lock_guard lock(m_mutex);
        if (m_journalFault == JournalFault::None)
            killAtCommitAfterItLeft = std::exchange(m_killAtCommitAfterItLeft, std::nullopt);
    }
    if (killAtCommitAfterItLeft)
        command(QStringLiteral("kill-at-commit ") +
                (*killAtCommitAfterItLeft ? QStringLiteral("after") : QStringLiteral("before")));
    command(QStringLiteral("upload"));
    const CountPicture after = picture();
    if (!after.ready.isEmpty() || after.inDoubt) {
        m_tally.add(Counted::uploadsRefused);
        return;
    }
    m_tally.add(Counted::uploads);
    if (after.errors.size() > before.errors.size())
        m_tally.add(Counted::rowsTakenBack);
    if (std::bernoulli_distribution(0.25)(m_random)) {
        const QString row = before.ready.value(
            std::uniform_int_distribution<int>(0, int(before.ready.size()) - 1)(m_random));
        command(QStringLiteral("print-bay ") + row.section(u'|', 0, 0).trimmed());
        m_tally.add(Counted::bayPrints);
    }
}

// The faults have stopped: killed once more, started again, everything settled and uploaded,
// then closed as the operator closes it.
void Station::endOfSoak(const Batch& lastBatch)
{
    m_processId = 0;
    m_process->signal(SIGKILL);
    m_process->waitForEnd();
    restart();
    count(lastBatch);
    const CountPicture last = picture();
    if (!isEmpty(last))
        throw std::runtime_error(
            QStringLiteral("the count did not end empty: buffer %1, errors %2, ready %3")
                .arg(last.buffer.join(u';'), last.errors.join(u';'), last.ready.join(u';'))
                .toStdString());
    m_process->post(QStringLiteral("close keep"));
    const bool clean = m_process->endedCleanly();
    noteNewMessages();
    if (!clean)
        throw std::runtime_error("the program did not end cleanly when closed");
}

QString Station::command(const QString& text)
{
    log(QStringLiteral("> ") + text);
    QString answer;
    try {
        answer = m_process->send(text);
    } catch (const std::runtime_error& ended) {
        noteNewMessages();
        log(QStringLiteral("ended: ") + QString::fromUtf8(ended.what()));
        throw ProgramEnded{};
    }
    noteNewMessages();
    log(QStringLiteral("< ") + answer);
    {
        const std::lock_guard lock(m_mutex);
        if (m_journalFault == JournalFault::Ended && !m_journalFailing)
            m_journalFault = JournalFault::None;
    }
    return answer;
}

CountPicture Station::picture()
{
    return CountPicture::of(command(QStringLiteral("state")));
}

void Station::start()
{
    m_journalFailing = false;
    // Signals wait for its first answer: the handlers are in place by then.
    for (;;) {
        m_process = newProcess();
        m_messagesSeen = 0;
        try {
            picture();
            break;
        } catch (const ProgramEnded&) {
            // It started without the database, which is away for now.
            QThread::msleep(1000);
        }
    }
    m_processId = m_process->processId();
    log(QStringLiteral("started: process %1").arg(m_processId));
}

// Qt's warnings go to a file beside the station's log.
std::unique_ptr<CountProcess> Station::newProcess() const
{
    auto process = std::make_unique<CountProcess>(m_setup.prefix, m_setup.serverPort, QString(),
                                                  m_setup.logPath + QStringLiteral(".stderr"));
    process->setAnswerDeadline(answerDeadline);
    return process;
}

void Station::restart()
{
    m_processId = 0;
    if (m_process->processId() != 0) {
        // Still running: it stopped answering.
        m_tally.add(Counted::unanswered);
        log(QStringLiteral("no answer: killed"));
        ::kill(pid_t(m_process->processId()), SIGKILL);
    }
    int exitCode = 0;
    const QProcess::ExitStatus status = m_process->waitForEnd(&exitCode);
    noteNewMessages();
    log(QStringLiteral("ended: %1, exit code %2")
            .arg(status == QProcess::CrashExit ? QStringLiteral("crashed or killed")
                                               : QStringLiteral("exited"))
            .arg(exitCode));
    m_tally.add(Counted::restarts);
    start();
}

void Station::noteNewMessages()
{
    const QStringList& messages = m_process->messages();
    for (; m_messagesSeen < messages.size(); ++m_messagesSeen) {
        const QString& message = messages[m_messagesSeen];
        log(QStringLiteral("message: ") + message);
        if (message.contains(QStringLiteral("The upload may or may not have been saved")))
            m_tally.add(Counted::uploadsToldInDoubt);
        else if (message.startsWith(
                     QStringLiteral("The last upload, which could not be confirmed, was saved.")))
            m_tally.add(Counted::settledSaved);
        else if (message.startsWith(QStringLiteral(
                     "The last upload, which could not be confirmed, was not saved.")))
            m_tally.add(Counted::settledNotSaved);
        else if (message.startsWith(QStringLiteral("Unable to connect to database")))
            m_tally.add(Counted::startsWithoutDatabase);
        else if (message.startsWith(
                     QStringLiteral("The count can no longer be saved as it goes.")) ||
                 message.startsWith(QStringLiteral("The count cannot be saved as it goes."))) {
            m_journalFailing = true;
            m_tally.add(Counted::journalFailuresTold);
        } else if (message.startsWith(QStringLiteral("The count is saved as it goes again.")))
            m_journalFailing = false;
    }
}

void Station::log(const QString& text)
{
    m_log.write(text);
}
