#include "OperatorMessages.h"

#include "platform/SupportLog.h"
#include "ui/PlacedMessageBox.h"

#include <QApplication>
#include <QPushButton>

#include <algorithm>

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

namespace {

void logQuestion(const QString& question, const QString& informativeText, const QString& answer)
{
    logSupportEvent(QStringLiteral("Question: %1 Answer: %2")
                        .arg(OperatorMessage(question, informativeText).forSupport(), answer));
}

} // namespace

bool operatorAnswersYes(QWidget* parent, const QString& question, const QString& informativeText)
{
    PlacedMessageBox box(QMessageBox::Question, parent->windowTitle(), question,
                         QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    box.setInformativeText(informativeText);
    const bool yes = box.exec() == QMessageBox::Yes;
    logQuestion(question, informativeText, yes ? QStringLiteral("Yes") : QStringLiteral("No"));
    return yes;
}

QMessageBox::StandardButton operatorChooses(QWidget* parent, const QString& question,
                                            const QString& informativeText,
                                            const QList<OperatorAnswer>& answers,
                                            QMessageBox::StandardButton cancel)
{
    PlacedMessageBox box(QMessageBox::Question, parent->windowTitle(), question,
                         QMessageBox::NoButton, parent);
    for (const OperatorAnswer& answer : answers)
        box.addButton(answer.button)->setText(answer.caption);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.setInformativeText(informativeText);
    // A box closed otherwise than by a button (the session ending) gives the cancel answer.
    auto chosen = QMessageBox::StandardButton(box.exec());
    if (!box.clickedButton())
        chosen = cancel;
    const auto given =
        std::find_if(answers.cbegin(), answers.cend(),
                     [chosen](const OperatorAnswer& answer) { return answer.button == chosen; });
    logQuestion(question, informativeText, given->caption);
    return chosen;
}
