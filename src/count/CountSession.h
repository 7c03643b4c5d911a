#pragma once

#include "data/MainFormFields.h"
#include "intake/ScanImport.h"
#include "scan/StringGrid.h"
#include "upload/BayReportPrinting.h"

#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <functional>
#include <optional>

class TDM1;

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
    TDM1& dataModule() const;

    // The scan buffer: each block of the document a scan line.
    QTextDocument& buffer() { return m_buffer; }
    StringGrid& errors() { return m_errors; }
    StringGrid& ready() { return m_ready; }
    // What the total counter shows.
    qint32 total() const { return m_total; }
    const QString& scannerUser() const { return m_scannerUser; }
    void setScannerUser(const QString& name) { m_scannerUser = name; }
    // What the bay reports take from the settings and the count.
    BayReportSettings reportSettings() const;

    // The current item, which the data module's checks write.
    CurrentItem currentItem;

    // Lays out the columns and headings of both grids.
    void SetupGrids();
    // Validate: every line of the buffer once, in order, into the grids; the examined lines leave
    // the buffer, text that arrived behind them stays. The ready grid ends with the Total row.
    void validate(const LineHook& beforeLine = {});
    // Recheck Errors: the corrected error rows through the item and size checks; rowMoved is
    // called for each row that leaves its place.
    void recheck(const std::function<void()>& rowMoved = {});
    // Clear Errors: the error grid into the cleared-errors log, then emptied.
    void clearErrors();
    // Clear: the ready grid emptied and the total back to 0.
    void clear();
    // Upload: the ready rows into Stock_take and committed, then one report per bay; then the
    // ready grid, the total and the scanner user start afresh. Rows of a bay that another station
    // uploaded since they were checked go back to the error grid first, and the rest goes on. A
    // failure before the commit is raised and leaves everything else as it was. Returns why
    // printing failed, nothing when the reports came out.
    std::optional<QString> upload();
    // Import File: the scan file into the sink (bufferSink(), or the window's own), afterBlock
    // called after each block. Returns the message of the line that stopped the import, the
    // lines before it imported; empty when none did. Raises FileError when the file cannot be
    // read, the buffer then as it was.
    QString importFile(const QString& path, const ScanImportSink& sink,
                       const std::function<void()>& afterBlock = {});
    // A sink that puts imported text straight into the buffer. Text the buffer holds is scanned
    // lines that have not been validated, so a long-layout file replaces it only when
    // mayReplaceHeldText() says yes; an empty buffer is replaced without asking. A short-layout
    // file that fails to read part-way takes its lines out again.
    ScanImportSink bufferSink(const std::function<bool()>& mayReplaceHeldText);

    // Scan lines, error rows or ready rows that closing the count would drop.
    bool holdsUnsavedScans() const;

private:
    // Ready rows whose bays another station uploaded since they were checked go back to the error
    // grid as a pass would have put them there, and their quantities leave the total.
    void takeBackRecountedRows(const QList<int>& rows);

    const PosSettingsFields& m_settings;
    TDM1* m_dm = nullptr;
    QTextDocument& m_buffer;
    StringGrid m_errors;
    StringGrid m_ready;
    qint32 m_total = 0;
    QString m_scannerUser;
    // Bays of the upload in progress.
    QStringList slUploadedLocations;
};
