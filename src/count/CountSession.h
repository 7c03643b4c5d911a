#pragma once

#include "count/AfterCommand.h"
#include "count/CountJournal.h"
#include "count/CountState.h"
#include "data/MainFormFields.h"
#include "intake/ScanImport.h"
#include "platform/Errors.h"
#include "platform/OperatorMessage.h"
#include "scan/StringGrid.h"
#include "upload/StockTakeUpload.h"

#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <functional>
#include <optional>

class TDM1;

// What a count holds, in numbers only (no scanned value).
struct CountHoldings
{
    int bufferLines = 0;
    int errorRows = 0;
    int readyRows = 0;
    qint32 total = 0;
};
CountHoldings holdingsOf(const CountState& state);
// "3 lines in the scan buffer, 1 error row, 2 ready rows and a total of 12".
QString holdingsText(const CountHoldings& holdings);

// One count at one station, without a window: the scan buffer, the error and ready grids, the
// running total, the bays of the upload in progress, the scanner user as the upload reads it and
// the current item that the checks leave behind. One method per command. Each raises the
// program's own failure types and shows nothing: the window shows what they raise. Lives on the
// user-interface thread.
class CountSession
{
public:
    // Called before each line of a validation pass with the line's index and the number of
    // lines the pass examines; the window handles events and shows progress there.
    using LineHook = std::function<void(int line, int lines)>;

    // The settings are read when a command runs: the data module fills them after this. The
    // scan buffer's document belongs to whoever shows it (the main window's editor) and outlives
    // the count.
    CountSession(const PosSettingsFields& settings, QTextDocument& buffer);
    CountSession(const CountSession&) = delete;
    CountSession& operator=(const CountSession&) = delete;

    // The data module is created after the count and handed over here; commands that need the
    // database raise "Not connected to the database" without one.
    void setDataModule(TDM1* dm) { m_dm = dm; }
    // The data module handed over, if any.
    TDM1* dataModuleIfAny() const { return m_dm; }
    TDM1& dataModule() const;
    // The data module for a command that needs the database, attached again first when its
    // connection was lost (TDM1::reconnectIfLost), and an upload in doubt settled: raises
    // DatabaseUnreachable, before the command has changed anything, when the database cannot be
    // reached.
    TDM1& connectedDataModule();

    // The scan buffer: each block of the document a scan line.
    QTextDocument& buffer() { return m_buffer; }
    // How text reaches the buffer through whatever shows it: the window's editor keeps the
    // operator's place in it. Without one, text goes straight into the document.
    struct BufferWriter
    {
        // Adds the text at the very end, as it is.
        std::function<void(const QString& text)> append;
        // Replaces the whole text, calling betweenChanges between the parts of a long one.
        std::function<void(const QString& text, const std::function<void()>& betweenChanges)>
            replace;
    };
    void setBufferWriter(BufferWriter writer) { m_writer = std::move(writer); }
    // Text that arrives at the end of the buffer: scanner data, keys typed while a pass or an
    // import runs. Added at once; while an import runs or the window waits for the database,
    // held and added once the command has returned (afterCommand), so that it cannot cut into
    // the imported lines or land in the middle of a database call.
    void addAtEnd(const QString& text);
    // Takes scanner text that turned out to be wrong (the start of a line whose rest never came)
    // out of the buffer's end again; the journal follows, as with every change of the buffer.
    // False, and nothing changed, when the buffer no longer ends with it.
    bool removeFromEnd(const QString& text);
    // What waits for the running command to return.
    AfterCommand& afterCommand() { return m_afterCommand; }
    StringGrid& errors() { return m_errors; }
    StringGrid& ready() { return m_ready; }
    // What the total counter shows.
    qint32 total() const { return m_total; }
    const QString& scannerUser() const { return m_scannerUser; }
    void setScannerUser(const QString& name);
    // What the bay reports take from the settings and the count.
    BayReportSettings reportSettings() const;

    // The current item, which the data module's checks write.
    CurrentItem currentItem;

    // Lays out the columns and headings of both grids.
    void SetupGrids();
    // Validate: every line of the buffer once, in order, into the grids; the examined lines leave
    // the buffer, text that arrived behind them stays. The ready grid ends with the Total row. A
    // line that the scanner dump log cannot take, or whose check loses the connection to the
    // database, stops the pass: the failure is raised after the examined lines have left, and
    // that line and the ones after it stay in the buffer, unexamined.
    void validate(const LineHook& beforeLine = {});
    // The session is ending: a running pass stops before its next line, as if the buffer ended
    // there, and a running import between two blocks of its file, as if it could not be read
    // further (nothing of it stays); for this run.
    void stopCommand() { m_stopRequested = true; }
    // Recheck Errors: the corrected error rows through the item and size checks; rowMoved is
    // called for each row that leaves its place. A lost connection stops it and is raised: the
    // rows not yet rechecked stay where they were, with their texts, and the total holds the
    // rows that moved.
    void recheck(const std::function<void()>& rowMoved = {});
    // Clear Errors: the error grid into the cleared-errors log, then emptied.
    void clearErrors();
    // Clear: the ready grid emptied and the total back to 0.
    void clear();
    // Upload: the ready rows into Stock_take and committed, then one report per bay; then the
    // ready grid, the total and the scanner user start afresh. Rows of a bay that another station
    // uploaded since they were checked go back to the error grid first, and the rest goes on. A
    // failure before the commit is raised and leaves everything else as it was. Returns why
    // printing failed, nothing when the reports came out. The support log gets one line: how
    // many rows were staged and merged, bays and reports printed; or that nothing was saved; or
    // that the upload is in doubt, and later whether it was saved.
    std::optional<QString> upload();
    // Import File: the scan file into the sink (bufferSink(), or a test's own), afterBlock called
    // after each block. Returns the message of the line that stopped the import, the lines before
    // it imported; nothing when none did. Raises FileError when the file cannot be read, or the
    // import was stopped (stopCommand), the buffer then as it was. Text that arrives meanwhile
    // (addAtEnd) follows the imported lines. The journal keeps the import's changes of the buffer
    // as one: a stop during it restores the buffer as it was before, and names the file.
    std::optional<OperatorMessage> importFile(const QString& path, const ScanImportSink& sink,
                                              const std::function<void()>& afterBlock = {});
    // A sink that puts imported text into the buffer through the buffer writer. Text the buffer
    // holds is scanned lines that have not been validated, so a long-layout file replaces it only
    // when mayReplaceHeldText() says yes; an empty buffer is replaced without asking; a long
    // replacement calls betweenChanges between its parts. A short-layout file that fails to read
    // part-way takes its lines out again.
    ScanImportSink bufferSink(const std::function<bool()>& mayReplaceHeldText,
                              const std::function<void()>& betweenChanges = {});

    // Scan lines, error rows or ready rows that closing the count would drop.
    bool holdsUnsavedScans() const;
    // What a run that ends without the operator's say (a signal, a logout) leaves for the next
    // start: scans that would be dropped, or an upload whose outcome is not known yet.
    bool keepsSomethingForNextStart() const { return holdsUnsavedScans() || uploadInDoubt(); }
    CountHoldings holdings() const;
    // How much the count holds, in numbers only (no scanned value), for the support log.
    QString summary() const;

    // The journal is kept and holds the whole count: a run that ends now leaves it for the next
    // start.
    bool journalHoldsTheCount() const { return m_journal && !m_journal->hasFailed(); }
    // The count as it stands, and the count put back as it stood (before the journal is kept).
    CountState state() const;
    void restore(const CountState& state);
    // From now on every change of the count goes into the journal, starting from the count as it
    // stands. The buffer's document must have its editor's layout by then: a document without a
    // layout does not tell its changes.
    void keepJournal(CountJournal& journal);

    // An upload whose commit was asked for and whose outcome is not known: the connection was lost
    // during the commit, or the program stopped. settleUploadInDoubt asks the database. A
    // committed upload's bay reports are printed then, and the ready grid, the total and the
    // scanner user start afresh, as after any upload; an upload that was not saved leaves its
    // ready rows for the next. Returns what the operator is told of it, nothing when no upload
    // was in doubt. Every command that needs the database settles it first and tells the
    // operator what it found once it has returned (setTell). Raises when the database cannot
    // tell yet.
    bool uploadInDoubt() const { return m_uploadInDoubt.has_value(); }
    std::optional<OperatorMessage> settleUploadInDoubt();
    // How the count tells the operator what it learnt by itself.
    void setTell(std::function<void(const OperatorMessage&)> tell) { m_tell = std::move(tell); }

private:
    // Ready rows whose bays another station uploaded since they were checked go back to the error
    // grid as a pass would have put them there, and their quantities leave the total.
    void takeBackRecountedRows(const QList<int>& rows);
    // The ready rows uploaded, committed or settled as committed; the upload's failure raised
    // otherwise, the upload then in doubt or having saved nothing.
    UploadedRows commitReadyRows(TDM1& dm);
    bool settledAsCommitted(const StockTakeError& commitFailure);
    // An upload in doubt that the database says was saved: its ready rows and their bays.
    struct SavedUpload
    {
        int readyRows = 0;
        QStringList bays;
    };
    OperatorMessage savedAfterAll(const SavedUpload& saved, const UploadReports& reports) const;
    static OperatorMessage notSavedAfterAll(int readyRows);
    bool learnUploadOutcome();
    void startAfreshAfterUpload();
    // The count without the buffer's text.
    CountState gridsAndTotal() const;

    void journalBufferChange(int position, int removed, int added);
    void journalErrorCellEdit(int column, int row, const QString& text);
    // The grids, the total, the scanner user and the upload in doubt as a command left them, and
    // the characters it took from the start of the buffer; then a checkpoint when one is due.
    void journalCommandResult(int removedFromBufferStart = 0);
    // The upload in doubt, just before its commit. A journal that has failed holds a count older
    // than this one, whose ready rows are about to be uploaded: it is set aside, so that no start
    // restores them as ready.
    void journalUploadInDoubt();
    void journalImportStarted(const QString& path);
    void journalImportFinished();
    void journalCheckpoint();
    void journalCheckpointWhenDue();
    int bufferLength() const;
    // Removes the lines a pass examined; the pass's result record tells the journal. Returns how
    // many characters went.
    int removeExaminedLines(int count, int lastLineLength);

    const PosSettingsFields& m_settings;
    TDM1* m_dm = nullptr;
    QTextDocument& m_buffer;
    StringGrid m_errors;
    StringGrid m_ready;
    qint32 m_total = 0;
    QString m_scannerUser;
    // Bays of the upload in progress.
    QStringList slUploadedLocations;
    std::optional<qint64> m_uploadInDoubt;

    CountJournal* m_journal = nullptr;
    // The buffer's length and the error grid's rows as the journal has them.
    int m_journaledBufferLength = 0;
    int m_journaledErrorRows = 0;
    qsizetype m_journaledGridsBytes = 0;
    // A pass is taking its lines out of the buffer: its result record says so.
    bool m_removingExaminedLines = false;
    // The grids are changing in memory ahead of the journal: no checkpoint until the result.
    bool m_commandRunning = false;
    // An import is changing the buffer: no checkpoint until it ends.
    bool m_importRunning = false;
    bool m_stopRequested = false;
    // The buffer's first line when the last pass wrote it to the dump log and then stopped
    // before it counted as examined (a lost connection).
    std::optional<QString> m_dumpedHeadLine;
    BufferWriter m_writer;
    std::function<void(const OperatorMessage&)> m_tell;
    // Declared after the writer, which it uses.
    AfterCommand m_afterCommand;
};
