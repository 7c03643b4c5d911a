#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The registry export text format (.reg): a header line, then per key a line "[full\key\path]"
// followed by its values:
//   "Name"="text"            text, with \" and \\ escaped
//   "Name"=dword:0000000a    32-bit number
//   "Name"=hex:01,02         binary; hex(N): gives the type N in hexadecimal (hex(2) expandable
//                            text, hex(7) several texts, UTF-16LE); a line ending in '\' goes on
//                            on the next line, unless that is a key line
//   "Name"=-                 the value removed
//   @=...                    the key's default value (empty name)
// Lines starting with ';' are comments; "[-key]" lines (removals) and lines that do not read as
// one of these are skipped, and so are values that follow a skipped key line.

enum RegistryValueType : quint32
{
    RegistryNone = 0,
    RegistryString = 1,
    RegistryExpandString = 2,
    RegistryBinary = 3,
    RegistryDword = 4,
    RegistryMultiString = 7,
};

struct RegistryValue
{
    QString name;
    quint32 type = RegistryNone;
    QByteArray data; // as the registry holds it: text is UTF-16LE with its terminating NUL
    bool removed = false;
};

struct RegistryKeyBlock
{
    QString path; // full path as written, root included
    QList<RegistryValue> values;
};

QList<RegistryKeyBlock> parseRegistryText(const QStringList& lines);
