#pragma once

#include <QString>

#include <functional>

// What the operator is told: the main text of a message box and, where the
// reason helps, an informative text below it.
struct OperatorMessage
{
    // A plain message is a main text alone.
    OperatorMessage(const QString& text, const QString& informativeText = {})
        : text(text), informativeText(informativeText)
    {
    }

    QString text;
    QString informativeText;
};

// Shows a message and waits until the operator closes it.
using MessagePresenter = std::function<void(const OperatorMessage&)>;

// A message box with an OK button.
void showOperatorMessage(const OperatorMessage& message);
