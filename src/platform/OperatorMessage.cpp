/*
 * Joins the message parts that are filled in, leaving out empty ones with their separators.
 */
#include "platform/OperatorMessage.h"

QString OperatorMessage::forSupport() const
{
    QString line = text;
    if (!informativeText.isEmpty())
        line += QStringLiteral(" / ") + informativeText;
    if (!reasonForSupport.isEmpty())
        line += QStringLiteral(" (reason: %1)").arg(reasonForSupport);
    return line;
}
