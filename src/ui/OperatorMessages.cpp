/*
 * Puts messages and questions to the operator in modal boxes, each call returning once its box has
 * closed. The yes-or-no question is a two-answer case of operatorChooses, which logs question and
 * answer itself. A plain message reaches the log only through a presenter wrapped by
 * loggingEachMessage.
 */
#include "OperatorMessages.h"

#include "platform/SupportLog.h"
#include "ui/PlacedMessageBox.h"

#include <QApplication>
#include <QPushButton>

void showOperatorMessage(const OperatorMessage& message)
{
    PlacedMessageBox box(QMessageBox::Information, QApplication::applicationName(), message.text,
                         QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(message.informativeText);
    box.exec();
}

MessagePresenter loggingEachMessage(MessagePresenter show)
{
    // The returned function owns the presenter it wraps. It logs before showing, so the entry
    // exists while the box is still open.
    return [show = std::move(show)](const OperatorMessage& message) {
        logSupportEvent(QStringLiteral("Message: ") + message.forSupport());
        show(message);
    };
}

bool operatorAnswersYes(QWidget* parent, const QString& question, const QString& informativeText)
{
    // Empty captions keep the buttons' own texts; Escape counts as No, so it returns false.
    return operatorChooses(parent, question, informativeText,
                           {{QMessageBox::Yes, {}}, {QMessageBox::No, {}}},
                           QMessageBox::No) == QMessageBox::Yes;
}

QMessageBox::StandardButton operatorChooses(QWidget* parent, const QString& question,
                                            const QString& informativeText,
                                            const QList<OperatorAnswer>& answers,
                                            QMessageBox::StandardButton cancel)
{
    PlacedMessageBox box(QMessageBox::Question, parent->windowTitle(), question,
                         QMessageBox::NoButton, parent);
    for (const OperatorAnswer& answer : answers) {
        QPushButton* button = box.addButton(answer.button);
        if (!answer.caption.isEmpty())
            button->setText(answer.caption);
    }
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.setInformativeText(informativeText);
    box.exec();
    // A box closed otherwise than by a button (the session ending) gives the cancel answer.
    const QMessageBox::StandardButton chosen =
        box.clickedButton() ? box.standardButton(box.clickedButton()) : cancel;
    // The caption is read from the box, so the cancel answer must be among the answers even when
    // nothing was clicked. "&Yes" is logged as "Yes". Both texts go into one arg call, which
    // leaves a "%2" inside the question untouched.
    logSupportEvent(QStringLiteral("Question: %1 Answer: %2")
                        .arg(OperatorMessage(question, informativeText).forSupport(),
                             box.button(chosen)->text().remove(u'&')));
    return chosen;
}
