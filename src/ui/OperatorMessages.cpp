#include "OperatorMessages.h"

#include <QApplication>
#include <QMessageBox>

void showOperatorMessage(const OperatorMessage& message)
{
    QMessageBox box(QMessageBox::Information, QApplication::applicationName(), message.text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(message.informativeText);
    box.exec();
}
