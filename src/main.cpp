#include "platform/SupportLog.h"
#include "ui/CommandLine.h"
#include "ui/OperatorMessages.h"
#include "ui/ProgramEntry.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    const StartRequest request = readCommandLine(argc, argv);
    if (!request.runsTheWindow)
        return request.answerWithoutTheWindow();
    if (request.prefix)
        usePrefix(*request.prefix);
    // Open before the application, so that a display that cannot be reached is in the log too.
    SupportLog supportLog(SupportLog::defaultPath());
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stock Take"));
    // Ties the window to the menu entry and its icon where the desktop asks (Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("stocktake"));
    if (request.credentialsRefusal)
        return endRefusedDesktopStart(*request.credentialsRefusal, showOperatorMessage);
    return runProgram(showOperatorMessage);
}
