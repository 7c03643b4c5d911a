#pragma once

#include "platform/OperatorMessage.h"

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Shows a message and waits until the operator closes it.
using MessagePresenter = std::function<void(const OperatorMessage&)>;

// A message box with an OK button.
void showOperatorMessage(const OperatorMessage& message);

// Each message into the support log, then shown by `show`.
MessagePresenter loggingEachMessage(MessagePresenter show);

// A question with Yes and No, No the default, with what the answer means below it when given; the
// question and the answer go into the support log.
bool operatorAnswersYes(QWidget* parent, const QString& question,
                        const QString& informativeText = {});

// One answer of a question: the standard button that gives it and its caption (the button's own
// when empty).
struct OperatorAnswer
{
    QMessageBox::StandardButton button;
    QString caption;
};

// A question with the given answers, in that order; `cancel` (one of them) is the default and
// what Escape gives. The question and the answer's caption go into the support log.
QMessageBox::StandardButton operatorChooses(QWidget* parent, const QString& question,
                                            const QString& informativeText,
                                            const QList<OperatorAnswer>& answers,
                                            QMessageBox::StandardButton cancel);
