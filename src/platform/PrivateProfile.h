#pragma once

#include "platform/Errors.h"

#include <QString>

// One INI file read and written by the Windows private-profile rules:
// - section and key names match without regard to case, blanks around them ignored;
// - the first section of a name and, within it, the first key of a name count;
// - lines starting with ';' are comments; a line without '=' inside a section is ignored;
// - a missing file, section or key gives the caller's default; a key with an empty value gives
//   empty text;
// - blanks (spaces, tabs) around a value are dropped, then one pair of matching single or double
//   quotes around it, then the value is cut to its first 2047 characters (the size of the
//   reader's buffer, without its terminating NUL).
// A file with a UTF-8 or UTF-16 byte order mark is in that encoding, any other in Windows-1252.
// The file is read at each call; nothing is cached.
class PrivateProfile
{
public:
    static constexpr qsizetype maximumValueLength = 2047;

    explicit PrivateProfile(const QString& path);

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // profileBoolean() of the value; false when missing.
    bool readBool(const QString& section, const QString& key) const;

    // Sets one key and leaves every other byte of the file as it was: an existing key gets the
    // new value in place (its line keeps everything up to the value); a new key goes after the
    // last key of its section; a new section goes at the end of the file. A missing file is
    // created (CR LF line ends, Windows-1252); its folder is not. The file is replaced through a
    // temporary file and a rename. Throws FileError "Unable to write to <path>" on any failure,
    // leaving the file untouched.
    void writeString(const QString& section, const QString& key, const QString& value);

private:
    QString m_path;
};
