#include "count/CountSession.h"

#include "data/DataModule.h"
#include "platform/AnsiTextFile.h"
#include "platform/Errors.h"
#include "platform/FixedPaths.h"
#include "platform/Integers.h"
#include "scan/ClearedErrorsLog.h"
#include "scan/ResultGrids.h"
#include "scan/ScanBuffer.h"
#include "scan/ScanExaminer.h"
#include "upload/StockTakeUpload.h"

#include <algorithm>
#include <exception>

using namespace ResultGrids;

namespace {

const QString scannerDumpLogPath = QStringLiteral("c:\\Temp\\ScannerDump.log");
const QString clearedErrorsLogPath = QStringLiteral("c:\\ClearedErrors.log");
// Lines whose items a pass looks up together, ahead of examining them.
constexpr int linesLookedUpAhead = 256;

// A pass turns every failure of a line into an Error row. A lost connection is told as well: it
// is why the rows failed, and no later command can reach the database either.
void throwIfConnectionLost(const ScanExaminer& examiner)
{
    if (examiner.connectionLost())
        throw DatabaseConnectionLost(*examiner.connectionLost());
}

bool rowHoldsText(const StringGrid& grid, int row)
{
    const QStringList cells = grid.rowCells(row);
    return std::any_of(cells.cbegin(), cells.cend(),
                       [](const QString& cell) { return !cell.isEmpty(); });
}

} // namespace

CountSession::CountSession(const PosSettingsFields& settings, QTextDocument& buffer)
    : m_settings(settings), m_buffer(buffer), m_errors(ErrorColumn::Count, 2),
      m_ready(ReadyColumn::Count, 2)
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
    const int lines = ScanBuffer::lineCount(m_buffer);
    AnsiTextFile dumpLog(mapWindowsPath(scannerDumpLogPath));
    dumpLog.openForAppend();
    TDM1& dm = dataModule();
    dm.forgetCheckAnswers();
    ScanExaminer examiner(dm, m_settings, currentItem, m_errors, m_ready);
    int consumedLines = 0;
    int lastLineLength = 0;
    std::exception_ptr failure;
    for (int index = 0; index < lines; ++index) {
        if (beforeLine)
            beforeLine(index, lines);
        if (index % linesLookedUpAhead == 0)
            examiner.lookUpItemsAhead(
                ScanBuffer::lines(m_buffer, index, qMin(linesLookedUpAhead, lines - index)));
        const QString line = ScanBuffer::line(m_buffer, index);
        if (!line.isEmpty()) {
            try {
                dumpLog.writeLine(line);
            } catch (const FileError&) {
                failure = std::current_exception();
                break;
            }
            m_total = addQuantity(m_total, examiner.examineLine(line));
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
    ScanBuffer::removeExaminedLines(m_buffer, consumedLines, lastLineLength);
    if (failure)
        std::rethrow_exception(failure);
    throwIfConnectionLost(examiner);
}

void CountSession::recheck(const std::function<void()>& rowMoved)
{
    TDM1& dm = dataModule();
    dm.forgetCheckAnswers();
    ScanExaminer examiner(dm, m_settings, currentItem, m_errors, m_ready);
    m_total = examiner.recheckErrors(
        m_total, rowMoved ? rowMoved : [] {});
    throwIfConnectionLost(examiner);
}

void CountSession::clearErrors()
{
    appendToClearedErrorsLog(m_errors, mapWindowsPath(clearedErrorsLogPath));
    ClearGrid(m_errors);
    SetupGrids();
}

void CountSession::clear()
{
    ClearGrid(m_ready);
    SetupGrids();
    m_total = 0;
}

std::optional<QString> CountSession::upload()
{
    TDM1& dm = dataModule();
    // The reports name the scanner user entered before the upload.
    const BayReportSettings reports = reportSettings();
    uploadReadyRows(dm, m_ready, slUploadedLocations,
                    [this](const QList<int>& rows) { takeBackRecountedRows(rows); });
    const std::optional<QString> printingFailure =
        tryPrintUploadedBays(dm, slUploadedLocations, reports);
    m_scannerUser.clear();
    clear();
    return printingFailure;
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

QString CountSession::importFile(const QString& path, const ScanImportSink& sink,
                                 const std::function<void()>& afterBlock)
{
    ScanFileImport file(path);
    return importIntoSink(file, sink, afterBlock);
}

ScanImportSink CountSession::bufferSink(const std::function<bool()>& mayReplaceHeldText)
{
    const QTextCursor importedFrom = ScanBuffer::markEnd(m_buffer);
    return {.mayReplaceText =
                [this, mayReplaceHeldText] { return m_buffer.isEmpty() || mayReplaceHeldText(); },
            .replaceText = [this](const QString& text) { ScanBuffer::replaceText(m_buffer, text); },
            .appendLines =
                [this](const QStringList& lines) {
                    ScanBuffer::appendText(m_buffer, ScanBuffer::textAddingLines(m_buffer, lines));
                },
            .removeAppendedLines = [importedFrom] { ScanBuffer::removeFromMark(importedFrom); }};
}

bool CountSession::holdsUnsavedScans() const
{
    if (!m_buffer.isEmpty())
        return true;
    for (int row = 1; row < m_errors.rowCountValue(); ++row) {
        if (rowHoldsText(m_errors, row))
            return true;
    }
    for (int row = 1; row < m_ready.rowCountValue(); ++row) {
        if (!m_ready.cell(ReadyColumn::ItemCode, row).isEmpty() && !isTotalRow(m_ready, row))
            return true;
    }
    return false;
}
