#pragma once

#include <QString>

#include <functional>

class QWidget;

// What the operator is told: the main text of a message box and, where the
// reason helps, an informative text below it.
struct OperatorMessage
{
    // A plain message is a main text alone.
    OperatorMessage(const QString& text, const QString& informativeText = {},
                    const QString& reasonForSupport = {})
        : text(text), informativeText(informativeText), reasonForSupport(reasonForSupport)
    {
    }

    // The whole message on one line, for the support log.
    QString forSupport() const;

    QString text;
    QString informativeText;
    // Why, where the box's own texts do not say it: written to the support log, never shown.
    QString reasonForSupport;
};

// Shows a message and waits until the operator closes it.
using MessagePresenter = std::function<void(const OperatorMessage&)>;

// A message box with an OK button.
void showOperatorMessage(const OperatorMessage& message);

// Each message into the support log, then shown by `show`.
MessagePresenter loggingEachMessage(MessagePresenter show);

// A question with Yes and No, No the default; the question and the answer go into the support log.
bool operatorAnswersYes(QWidget* parent, const QString& question);
