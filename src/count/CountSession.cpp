#include "count/CountSession.h"

#include "data/DataModule.h"
#include "platform/AnsiTextFile.h"
#include "platform/Errors.h"
#include "platform/FixedPaths.h"
#include "platform/Integers.h"
#include "platform/SupportLog.h"
#include "scan/ClearedErrorsLog.h"
#include "scan/ResultGrids.h"
#include "scan/ScanBuffer.h"
#include "scan/ScanExaminer.h"
#include "upload/StockTakeUpload.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTextCursor>

#include <algorithm>
#include <exception>
#include <utility>

using namespace ResultGrids;

namespace {

const QString scannerDumpLogPath = QStringLiteral("c:\\Temp\\ScannerDump.log");
const QString clearedErrorsLogPath = QStringLiteral("c:\\ClearedErrors.log");
// Lines whose items a pass looks up together, ahead of examining them.
constexpr int linesLookedUpAhead = 256;

// How many rows below the heading row of `grid` hold.
int rowsWhere(const StringGrid& grid, const std::function<bool(int row)>& holds)
{
    int rows = 0;
    for (int row = 1; row < grid.rowCountValue(); ++row) {
        if (holds(row))
            ++rows;
    }
    return rows;
}

// The buffer's characters from `from` on, lines separated by '\n' as in CountState.
QString bufferText(const QTextDocument& buffer, int from, int count)
{
    QTextCursor cursor(const_cast<QTextDocument*>(&buffer));
    cursor.setPosition(from);
    cursor.setPosition(from + count, QTextCursor::KeepAnchor);
    return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

bool rowHoldsText(const StringGrid& grid, int row)
{
    const QStringList cells = grid.rowCells(row);
    return std::any_of(cells.cbegin(), cells.cend(),
                       [](const QString& cell) { return !cell.isEmpty(); });
}

int errorRowsIn(const StringGrid& errors)
{
    return rowsWhere(errors, [&errors](int row) { return rowHoldsText(errors, row); });
}

int readyRowsIn(const StringGrid& ready)
{
    return rowsWhere(ready, [&ready](int row) {
        return !ready.cell(ReadyColumn::ItemCode, row).isEmpty() && !isTotalRow(ready, row);
    });
}

// The support log's line for an upload that committed: its counts, and why printing stopped when
// it did.
QString uploadEvent(const UploadedRows& uploaded, const UploadReports& reports)
{
    const QString event =
        QStringLiteral(
            "Upload saved: %1 rows staged, %2 rows merged into Stock_take, %3 bays, %4 reports "
            "printed")
            .arg(uploaded.staged)
            .arg(uploaded.merged)
            .arg(uploaded.locations.size())
            .arg(reports.printed);
    return reports.failure ? event + QStringLiteral("; printing failed: ") + *reports.failure
                           : event;
}

const QString uploadSavedNothing =
    QStringLiteral("The upload saved nothing: its ready rows are kept for the next Upload.");

// As the scan buffer's document counts its lines: a last line without text is none.
int bufferLinesIn(const QString& text)
{
    return text.isEmpty() ? 0 : int(text.count(u'\n')) + (text.endsWith(u'\n') ? 0 : 1);
}

} // namespace

CountSession::CountSession(const PosSettingsFields& settings, QTextDocument& buffer)
    : m_settings(settings), m_buffer(buffer), m_errors(ErrorColumn::Count, 2),
      m_ready(ReadyColumn::Count, 2),
      m_writer{[this](const QString& text) { ScanBuffer::appendText(m_buffer, text); },
               [this](const QString& text, const std::function<void()>& betweenChanges) {
                   ScanBuffer::replaceText(m_buffer, text, betweenChanges);
               }},
      m_afterCommand([this](const QString& text) { m_writer.append(text); })
{
    m_buffer.setUndoRedoEnabled(false);
    m_errors.setEditable(true);
}

TDM1& CountSession::dataModule() const
{
    if (!m_dm)
        throw StockTakeError(QStringLiteral("Not connected to the database"));
    return *m_dm;
}

TDM1& CountSession::connectedDataModule()
{
    TDM1& dm = dataModule();
    dm.reconnectIfLost();
    if (const std::optional<OperatorMessage> settled = settleUploadInDoubt())
        m_afterCommand.run([this, told = *settled] {
            if (m_tell)
                m_tell(told);
        });
    return dm;
}

BayReportSettings CountSession::reportSettings() const
{
    BayReportSettings settings;
    settings.printerDevice = m_settings.Printer_COM;
    settings.scannedBy = m_scannerUser;
    settings.printTotalsDefault = m_settings.PrintTotalsDefault;
    return settings;
}

void CountSession::SetupGrids()
{
    ResultGrids::SetupGrids(m_errors, m_ready);
}

void CountSession::validate(const LineHook& beforeLine)
{
    TDM1& dm = connectedDataModule();
    const QScopedValueRollback commandRunning(m_commandRunning, true);
    const int lines = ScanBuffer::lineCount(m_buffer);
    AnsiTextFile dumpLog(mapWindowsPath(scannerDumpLogPath));
    dumpLog.openForAppend();
    dm.forgetCheckAnswers();
    ScanExaminer examiner(dm, m_settings, currentItem, m_errors, m_ready);
    const std::optional<QString> dumpedHeadLine = std::exchange(m_dumpedHeadLine, std::nullopt);
    int consumedLines = 0;
    int lastLineLength = 0;
    std::exception_ptr failure;
    for (int index = 0; index < lines; ++index) {
        if (beforeLine)
            beforeLine(index, lines);
        if (m_stopRequested)
            break;
        if (index % linesLookedUpAhead == 0)
            examiner.lookUpItemsAhead(
                ScanBuffer::lines(m_buffer, index, qMin(linesLookedUpAhead, lines - index)));
        const QString line = ScanBuffer::line(m_buffer, index);
        if (!line.isEmpty()) {
            // A line that the dump log cannot take, or whose check loses the connection, stops
            // the pass before it counts as examined: it stays in the buffer for the next pass,
            // which writes it to the dump log only if this pass did not.
            const bool dumpedBefore = index == 0 && dumpedHeadLine == line;
            bool dumped = false;
            try {
                if (!dumpedBefore)
                    dumpLog.writeLine(line);
                dumped = true;
                m_total = addQuantity(m_total, examiner.examineLine(line));
            } catch (const StockTakeError&) {
                if (dumped)
                    m_dumpedHeadLine = line;
                failure = std::current_exception();
                break;
            }
        }
        consumedLines = index + 1;
        lastLineLength = int(line.size());
    }
    try {
        dumpLog.close();
    } catch (const FileError&) {
        if (!failure)
            failure = std::current_exception();
    }
    writeTotalRow(m_ready, m_total);
    journalCommandResult(removeExaminedLines(consumedLines, lastLineLength));
    if (failure)
        std::rethrow_exception(failure);
}

void CountSession::recheck(const std::function<void()>& rowMoved)
{
    TDM1& dm = connectedDataModule();
    const QScopedValueRollback commandRunning(m_commandRunning, true);
    auto journalResult = qScopeGuard([this] { journalCommandResult(); });
    dm.forgetCheckAnswers();
    ScanExaminer examiner(dm, m_settings, currentItem, m_errors, m_ready);
    examiner.recheckErrors(
        m_total, rowMoved ? rowMoved : [] {});
}

void CountSession::clearErrors()
{
    appendToClearedErrorsLog(m_errors, mapWindowsPath(clearedErrorsLogPath));
    ClearGrid(m_errors);
    SetupGrids();
    journalCommandResult();
}

void CountSession::clear()
{
    ClearGrid(m_ready);
    SetupGrids();
    m_total = 0;
    journalCommandResult();
}

std::optional<QString> CountSession::upload()
{
    TDM1& dm = connectedDataModule();
    const QScopedValueRollback commandRunning(m_commandRunning, true);
    // The reports name the scanner user entered before the upload.
    const BayReportSettings settings = reportSettings();
    UploadedRows uploaded;
    try {
        uploaded = commitReadyRows(dm);
    } catch (const StockTakeError& failure) {
        logSupportEvent(m_uploadInDoubt
                            ? QStringLiteral("Upload in doubt (transaction %1): %2")
                                  .arg(*m_uploadInDoubt)
                                  .arg(failure.message())
                            : QStringLiteral("Upload saved nothing: %1").arg(failure.message()));
        // A connection lost before the commit was asked for took the upload's transaction with
        // it: unlike one lost during the commit, its outcome is known.
        if (!m_uploadInDoubt && dynamic_cast<const DatabaseConnectionLost*>(&failure))
            throw DatabaseConnectionLost(failure.message() + u' ' + uploadSavedNothing);
        throw;
    }
    const UploadReports reports = tryPrintUploadedBays(dm, slUploadedLocations, settings);
    logSupportEvent(uploadEvent(uploaded, reports));
    startAfreshAfterUpload();
    return reports.failure;
}

UploadedRows CountSession::commitReadyRows(TDM1& dm)
{
    UploadedRows sent;
    try {
        sent = uploadReadyRows(
            dm, m_ready, slUploadedLocations,
            [this](const QList<int>& rows) { takeBackRecountedRows(rows); },
            [&](qint64 transaction, const UploadedRows& uploaded) {
                m_uploadInDoubt = transaction;
                sent = uploaded;
                journalUploadInDoubt();
            });
    } catch (const StockTakeError& failure) {
        if (!m_uploadInDoubt || !settledAsCommitted(failure)) {
            journalCommandResult();
            throw;
        }
        slUploadedLocations = sent.locations;
    }
    m_uploadInDoubt.reset();
    return sent;
}

// A commit that raised may still have gone through: the connection can drop after the server
// committed and before its answer arrived. The rows decide, as at the next start after a kill.
bool CountSession::settledAsCommitted(const StockTakeError& commitFailure)
{
    try {
        return learnUploadOutcome();
    } catch (const StockTakeError& question) {
        throw DatabaseConnectionLost(
            QStringLiteral("The upload may or may not have been saved: the connection to the "
                           "database was lost before the database confirmed it (%1). The next "
                           "command that needs the database first checks whether it was saved, "
                           "and says what it found; the ready rows stay until then. (%2)")
                .arg(commitFailure.message(), question.message()));
    }
}

// Exactly once. The upload's transaction only inserts into Stock_take (the staging rows it wrote
// are deleted again before the commit), and Firebird stamps every record version with the number
// of the transaction that wrote it (RDB$RECORD_VERSION). A transaction is committed or not as a
// whole, and only committed versions are visible here. So the transaction committed exactly when a
// Stock_take row still carries its number: committed, it left at least one row (it had ready rows
// to merge); not committed (rolled back, or left active by a process that died, which the engine
// then treats as dead), none of its rows is visible. Comparing the rows' contents could not tell
// this apart: the merge sums rows, and another station may have uploaded identical ones. One case
// reads as "not committed" although it was: every row of the upload changed or deleted by another
// transaction before this question is asked; the question is asked at the next command, or at the
// next start, long before a store processes its stock-take.
//
// The transaction must have ended first: a server that stopped answering may still hold it, or
// still have its commit to read, and commit it once it goes on; until it has noticed that the
// connection is gone, the upload stays in doubt.
bool CountSession::learnUploadOutcome()
{
    TDM1& dm = dataModule();
    dm.reconnectIfLost();
    if (dm.transactionActive(*m_uploadInDoubt))
        throw DatabaseError(QStringLiteral("The database still holds the upload's transaction %1; "
                                           "it ends once the server notices that the connection "
                                           "that started it is gone.")
                                .arg(*m_uploadInDoubt));
    const bool committed = dm.stockTakeRowsWrittenBy(*m_uploadInDoubt) > 0;
    m_uploadInDoubt.reset();
    if (!committed)
        journalCommandResult();
    return committed;
}

std::optional<OperatorMessage> CountSession::settleUploadInDoubt()
{
    if (!m_uploadInDoubt)
        return std::nullopt;
    const qint64 transaction = *m_uploadInDoubt;
    bool committed = false;
    try {
        committed = learnUploadOutcome();
    } catch (const StockTakeError& failure) {
        throw DatabaseError(
            QStringLiteral("Whether the last upload was saved cannot be checked yet, so nothing "
                           "was done; the next command that needs the database checks again. (%1)")
                .arg(failure.message()));
    }
    const QString settled = QStringLiteral("Upload in doubt (transaction %1): ").arg(transaction);
    if (!committed) {
        logSupportEvent(settled + QStringLiteral("not saved; the ready rows are kept"));
        return notSavedAfterAll(readyRowsIn(m_ready));
    }
    const SavedUpload saved{readyRowsIn(m_ready), readyRowBays(m_ready)};
    QStringList printing = saved.bays;
    const UploadReports reports = tryPrintUploadedBays(dataModule(), printing, reportSettings());
    logSupportEvent(settled +
                    QStringLiteral("saved; %1 reports printed%2")
                        .arg(reports.printed)
                        .arg(reports.failure
                                 ? QStringLiteral(", then printing failed: ") + *reports.failure
                                 : QString()));
    slUploadedLocations.clear();
    startAfreshAfterUpload();
    return savedAfterAll(saved, reports);
}

OperatorMessage CountSession::savedAfterAll(const SavedUpload& saved,
                                            const UploadReports& reports) const
{
    const QString rowsSaved =
        QStringLiteral("Its %1 ready rows are in the stock-take table, so the count starts afresh.")
            .arg(saved.readyRows);
    const QString bays = saved.bays.join(QStringLiteral(", "));
    QString printing;
    if (!reports.failure)
        printing = QStringLiteral("The reports of its bays (%1) were printed.").arg(bays);
    else {
        printing = QStringLiteral("The reports of its bays (%1) were not printed: %2")
                       .arg(bays, *reports.failure);
        if (m_settings.AllowBayPrint)
            printing += QStringLiteral(" Print them with Print Bay.");
    }
    return {QStringLiteral("The last upload, which could not be confirmed, was saved."),
            rowsSaved + u' ' + printing};
}

OperatorMessage CountSession::notSavedAfterAll(int readyRows)
{
    return {QStringLiteral("The last upload, which could not be confirmed, was not saved."),
            QStringLiteral("Its %1 ready rows are kept, and go to the stock-take table with the "
                           "next upload.")
                .arg(readyRows)};
}

void CountSession::startAfreshAfterUpload()
{
    m_scannerUser.clear();
    clear();
}

void CountSession::takeBackRecountedRows(const QList<int>& rows)
{
    for (const int row : rows) {
        AddErrorRow(m_errors, m_ready.cell(ReadyColumn::Location, row),
                    readyRowOrigin(m_ready, row).barcode, m_ready.cell(ReadyColumn::Quantity, row),
                    bayAlreadyScanned);
        m_total = subtractQuantity(m_total, toInt32(m_ready.cell(ReadyColumn::Quantity, row)));
    }
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        DeleteGridRows(m_ready, *row, 1);
    writeTotalRow(m_ready, m_total);
}

std::optional<OperatorMessage> CountSession::importFile(const QString& path,
                                                        const ScanImportSink& sink,
                                                        const std::function<void()>& afterBlock)
{
    ScanFileImport file(path);
    // Declared first so that it ends last: the held text goes in after the import's end is
    // journaled, as a change of its own.
    const AfterCommand::Running importing(m_afterCommand, AfterCommand::Kind::Import);
    journalImportStarted(path);
    const auto finished = qScopeGuard([this] { journalImportFinished(); });
    importIntoSink(file, sink, [this, &afterBlock] {
        if (afterBlock)
            afterBlock();
        if (m_stopRequested)
            throw FileError(QStringLiteral("The import was stopped: the session is ending."));
    });
    return file.failureMessage();
}

void CountSession::addAtEnd(const QString& text)
{
    m_afterCommand.addText(text);
}

bool CountSession::removeFromEnd(const QString& text)
{
    if (m_afterCommand.holdsText())
        return m_afterCommand.takeBackHeldText(text);
    return ScanBuffer::removeTextAtEnd(m_buffer, text);
}

void CountSession::setScannerUser(const QString& name)
{
    if (name == m_scannerUser)
        return;
    m_scannerUser = name;
    if (m_journal)
        m_journal->record(JournalRecords::scannerUser(name),
                          CountJournal::Durability::WithinASecond);
}

ScanImportSink CountSession::bufferSink(const std::function<bool()>& mayReplaceHeldText,
                                        const std::function<void()>& betweenChanges)
{
    const QTextCursor importedFrom = ScanBuffer::markEnd(m_buffer);
    return {.mayReplaceText =
                [this, mayReplaceHeldText] { return m_buffer.isEmpty() || mayReplaceHeldText(); },
            .replaceText = [this, betweenChanges](
                               const QString& text) { m_writer.replace(text, betweenChanges); },
            .appendLines =
                [this](const QStringList& lines) {
                    m_writer.append(ScanBuffer::textAddingLines(m_buffer, lines));
                },
            .removeAppendedLines = [importedFrom] { ScanBuffer::removeFromMark(importedFrom); }};
}

bool CountSession::holdsUnsavedScans() const
{
    return !m_buffer.isEmpty() || errorRowsIn(m_errors) > 0 || readyRowsIn(m_ready) > 0;
}

QString CountSession::summary() const
{
    const CountHoldings held = holdings();
    return QStringLiteral("%1 lines in the buffer, %2 error rows, %3 ready rows, total %4%5")
        .arg(held.bufferLines)
        .arg(held.errorRows)
        .arg(held.readyRows)
        .arg(held.total)
        .arg(uploadInDoubt() ? QStringLiteral(", an upload in doubt") : QString());
}

CountHoldings CountSession::holdings() const
{
    return {ScanBuffer::lineCount(m_buffer), errorRowsIn(m_errors), readyRowsIn(m_ready), m_total};
}

namespace {

QString counted(int number, const QString& one, const QString& many)
{
    return QString::number(number) + u' ' + (number == 1 ? one : many);
}

} // namespace

QString holdingsText(const CountHoldings& holdings)
{
    return QStringLiteral("%1 in the scan buffer, %2, %3 and a total of %4")
        .arg(counted(holdings.bufferLines, QStringLiteral("line"), QStringLiteral("lines")),
             counted(holdings.errorRows, QStringLiteral("error row"), QStringLiteral("error rows")),
             counted(holdings.readyRows, QStringLiteral("ready row"), QStringLiteral("ready rows")))
        .arg(holdings.total);
}

CountHoldings holdingsOf(const CountState& state)
{
    StringGrid errors(ErrorColumn::Count, 2);
    errors.setContent(state.errors);
    StringGrid ready(ReadyColumn::Count, 2);
    ready.setContent(state.ready);
    return {bufferLinesIn(state.bufferText), errorRowsIn(errors), readyRowsIn(ready), state.total};
}

CountState CountSession::state() const
{
    CountState state = gridsAndTotal();
    state.bufferText = bufferText(m_buffer, 0, bufferLength());
    return state;
}

CountState CountSession::gridsAndTotal() const
{
    CountState state;
    state.errors = m_errors.content();
    state.ready = m_ready.content();
    state.total = m_total;
    state.scannerUser = m_scannerUser;
    state.uploadInDoubt = m_uploadInDoubt;
    return state;
}

void CountSession::restore(const CountState& state)
{
    m_buffer.setPlainText(state.bufferText);
    m_errors.setContent(state.errors);
    m_ready.setContent(state.ready);
    m_total = state.total;
    m_scannerUser = state.scannerUser;
    m_uploadInDoubt = state.uploadInDoubt;
}

void CountSession::keepJournal(CountJournal& journal)
{
    m_journal = &journal;
    // A journal that has gone is written afresh when the count is whole: not while a command's
    // grids are ahead of the journal, nor while an import fills the buffer.
    journal.setCheckpointWriter([this] {
        if (!m_commandRunning && !m_importRunning)
            journalCheckpoint();
    });
    QObject::connect(&m_buffer, &QTextDocument::contentsChange, &journal,
                     [this](int position, int removed, int added) {
                         journalBufferChange(position, removed, added);
                     });
    QObject::connect(&m_errors, &StringGrid::cellEdited, &journal,
                     [this](int column, int row, const QString& text) {
                         journalErrorCellEdit(column, row, text);
                     });
    journalCheckpoint();
}

int CountSession::bufferLength() const
{
    return m_buffer.characterCount() - 1;
}

// The document reports some changes with counts that include its final paragraph mark, and
// replacing its whole text in two notices of which the first already sees the end state. The
// change is taken as the journal can check it: counts cut to the text, and the whole text when
// the lengths still do not add up.
void CountSession::journalBufferChange(int position, int removed, int added)
{
    if (m_removingExaminedLines)
        return;
    const int length = bufferLength();
    removed = qBound(0, removed, m_journaledBufferLength - position);
    added = qBound(0, added, length - position);
    if (position > m_journaledBufferLength || m_journaledBufferLength - removed + added != length) {
        position = 0;
        removed = m_journaledBufferLength;
        added = length;
    }
    m_journaledBufferLength = length;
    m_journal->record(
        JournalRecords::bufferChange(position, removed, bufferText(m_buffer, position, added)),
        CountJournal::Durability::WithinASecond);
    if (!m_commandRunning)
        journalCheckpointWhenDue();
}

// Rows a running pass added are not in the journal yet; its result will hold them as edited.
void CountSession::journalErrorCellEdit(int column, int row, const QString& text)
{
    if (row < m_journaledErrorRows)
        m_journal->record(JournalRecords::errorCellEdit(column, row, text),
                          CountJournal::Durability::WithinASecond);
}

void CountSession::journalCommandResult(int removedFromBufferStart)
{
    if (!m_journal)
        return;
    if (m_journal->needsCheckpoint()) {
        journalCheckpoint();
        return;
    }
    const QByteArray result =
        JournalRecords::commandResult(gridsAndTotal(), removedFromBufferStart);
    m_journal->record(result, CountJournal::Durability::Now);
    m_journaledErrorRows = m_errors.rowCountValue();
    m_journaledGridsBytes = result.size();
    journalCheckpointWhenDue();
}

void CountSession::journalUploadInDoubt()
{
    journalCommandResult();
    if (m_journal && m_journal->hasFailed())
        m_journal->setAsideAsStale();
}

// The import's changes reach the buffer in parts, between which the window handles events; the
// journal restores them all or none. Other changes of the buffer meanwhile are journaled inside
// the import and go with it when it is cut off: the count holds the scanner's text and the
// operator's typed keys back until the import ends (addAtEnd), so only an edit by mouse (a paste,
// a drop) can be among them.
void CountSession::journalImportStarted(const QString& path)
{
    m_importRunning = true;
    if (m_journal)
        m_journal->record(JournalRecords::importStarted(path), CountJournal::Durability::Now);
}

void CountSession::journalImportFinished()
{
    m_importRunning = false;
    if (!m_journal)
        return;
    m_journal->record(JournalRecords::importFinished(), CountJournal::Durability::Now);
    journalCheckpointWhenDue();
}

// The state's size in the file is about the buffer's length (scan lines are mostly ASCII) and the
// size of the last result. A checkpoint during an import would write its half-filled buffer as
// the state, which no kill could then take back.
void CountSession::journalCheckpointWhenDue()
{
    if (!m_importRunning &&
        m_journal->checkpointDue(qint64(m_journaledBufferLength) + m_journaledGridsBytes))
        journalCheckpoint();
}

void CountSession::journalCheckpoint()
{
    m_journal->checkpoint(state());
    m_journaledBufferLength = bufferLength();
    m_journaledErrorRows = m_errors.rowCountValue();
}

int CountSession::removeExaminedLines(int count, int lastLineLength)
{
    const int before = bufferLength();
    {
        const QScopedValueRollback removing(m_removingExaminedLines, true);
        ScanBuffer::removeExaminedLines(m_buffer, count, lastLineLength);
    }
    const int removed = before - bufferLength();
    m_journaledBufferLength -= removed;
    return removed;
}
