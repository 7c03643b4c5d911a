#pragma once

#include <QString>

// What the operator is told: the main text of a message box and, where the
// reason helps, an informative text below it. The library builds these where it
// knows what a failure means for the count; the window shows them.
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
