#include "OperatorMessages.h"

#include "platform/SupportLog.h"
#include "ui/PlacedMessageBox.h"

#include <QApplication>

void showOperatorMessage(const OperatorMessage& message)
{
    PlacedMessageBox box(QMessageBox::Information, QApplication::applicationName(), message.text,
                         QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(message.informativeText);
    box.exec();
}

MessagePresenter loggingEachMessage(MessagePresenter show)
{
    return [show = std::move(show)](const OperatorMessage& message) {
        logSupportEvent(QStringLiteral("Message: ") + message.forSupport());
        show(message);
    };
}

bool operatorAnswersYes(QWidget* parent, const QString& question, const QString& informativeText)
{
    PlacedMessageBox box(QMessageBox::Question, parent->windowTitle(), question,
                         QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setInformativeText(informativeText);
    const bool yes = box.exec() == QMessageBox::Yes;
    logSupportEvent(QStringLiteral("Question: %1 Answer: %2")
                        .arg(OperatorMessage(question, informativeText).forSupport(),
                             yes ? QStringLiteral("Yes") : QStringLiteral("No")));
    return yes;
}
