#include "OperatorMessages.h"

#include <QApplication>
#include <QMessageBox>

void showOperatorMessage(const QString& message)
{
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(),
                             message);
}
