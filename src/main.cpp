#include "ui/OperatorMessages.h"
#include "ui/ProgramEntry.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stock Take"));
    return runProgram(showOperatorMessage);
}
