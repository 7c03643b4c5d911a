// One station of a store in a process of its own, for the tests of several stations against one
// Firebird server: a count session on the POS installation that POS_PREFIX names, driven by one
// command per line on standard input. Each command answers with one line on standard output:
//
//   scan <text>    adds <text> as a scan line                        -> ok
//   validate | recheck | upload | clear-errors                       -> ok, or failed: <message>
//   begin-upload   starts an upload's transaction, which holds the stock-take tables, and stops
//                  there, as a station that loses power in the middle of an upload  -> ok
//   state          -> total=<n> ready=<rows> errors=<rows>, rows as cells joined by | and rows by
//                     ; (the grids' filled rows, the Total row included, the blank row left out)
//   attachment     -> this station's attachment number on the server
//
// The count keeps its journal under POS_PREFIX, as the program does, so that each command and
// upload spends the time on the disk that a station does. The reports go to /dev/null. The
// process ends at the end of its input.

#include "ValidationFixture.h"

#include "count/CountJournal.h"
#include "count/CountSession.h"
#include "data/DataModule.h"
#include "platform/Errors.h"
#include "scan/ScanBuffer.h"

#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>

#include <iostream>
#include <string>

namespace {

QString filledRowsText(const StringGrid& grid)
{
    QStringList rows = filledRows(grid);
    rows.removeIf([](const QString& row) { return row.count(u'|') == row.size(); });
    return rows.join(u';');
}

QString attachmentNumber(TDM1& dm)
{
    dm.IBQuery1.open(QStringLiteral("select current_connection as id from rdb$database"));
    const QString number = dm.IBQuery1.fieldAsString(QStringLiteral("id"));
    dm.IBQuery1.close();
    return number;
}

QString run(CountSession& count, const QString& command)
{
    if (command.startsWith(QStringLiteral("scan "))) {
        ScanBuffer::appendText(count.buffer(),
                               ScanBuffer::textAddingLines(count.buffer(), {command.mid(5)}));
        return QStringLiteral("ok");
    }
    if (command == QStringLiteral("state"))
        return QStringLiteral("total=%1 ready=%2 errors=%3")
            .arg(count.total())
            .arg(filledRowsText(count.ready()), filledRowsText(count.errors()));
    if (command == QStringLiteral("attachment"))
        return attachmentNumber(count.dataModule());
    try {
        if (command == QStringLiteral("validate"))
            count.validate();
        else if (command == QStringLiteral("recheck"))
            count.recheck();
        else if (command == QStringLiteral("upload"))
            count.upload();
        else if (command == QStringLiteral("clear-errors"))
            count.clearErrors();
        else if (command == QStringLiteral("begin-upload"))
            count.dataModule().UploadTransaction.startTransaction();
        else
            return QStringLiteral("failed: unknown command ") + command;
    } catch (const StockTakeError& error) {
        return QStringLiteral("failed: ") + error.message();
    }
    return QStringLiteral("ok");
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    PosSettingsFields settings;
    QTextDocument buffer;
    CountSession count(settings, buffer);
    TDM1 dm(settings, count.currentItem);
    if (dm.connectionFailed()) {
        std::cout << "failed: Unable to connect to database" << std::endl;
        return 1;
    }
    settings.Printer_COM = QStringLiteral("/dev/null");
    count.setDataModule(&dm);
    count.SetupGrids();
    buffer.setDocumentLayout(new QPlainTextDocumentLayout(&buffer));
    CountJournal journal;
    count.keepJournal(journal);
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);)
        std::cout << run(count, QString::fromStdString(line)).toStdString() << std::endl;
    return 0;
}
