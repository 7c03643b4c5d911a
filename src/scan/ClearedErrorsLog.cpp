/*
 * Copies the grid row by row through one AnsiTextFile, opened before the first row and closed
 * after the last.
 */
#include "ClearedErrorsLog.h"

#include "platform/AnsiTextFile.h"

void appendToClearedErrorsLog(const StringGrid& errors, const QString& logPath)
{
    AnsiTextFile log(logPath);
    log.openForAppend();
    for (int row = 0; row < errors.rowCountValue(); ++row) {
        for (const QString& cell : errors.rowCells(row))
            log.writeLine(cell);
        log.writeLine(QString());
    }
    log.close();
}
