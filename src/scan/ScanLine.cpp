/*
 * Cuts a line by fixed positions; the quantity is converted only on request.
 */
#include "ScanLine.h"

#include "platform/Integers.h"

ScanLine ScanLine::cut(const QString& line)
{
    return {line.mid(0, 5), line.mid(5, 14), line.mid(19, 5)};
}

qint32 ScanLine::quantity() const
{
    return toInt32(quantityField);
}
