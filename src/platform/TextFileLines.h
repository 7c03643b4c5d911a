#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// How the bytes of a settings or registry file stand for text. A byte order mark at the start
// chooses UTF-8, UTF-16LE or UTF-16BE; a file without one is read in the encoding its reader
// expects.
enum class TextEncoding
{
    Windows1252,
    Utf8,
    Utf16LE,
    Utf16BE
};

// A text file's bytes cut into lines, each line knowing where its bytes lie, so that an edit
// changes one place and keeps every other byte as it was: the byte order mark, the line end style
// of each line, a missing line end on the last line. CR LF, LF and a lone CR each end a line. In a
// UTF-16 file of an odd number of bytes the last byte belongs to no line.
class TextFileLines
{
public:
    struct Line
    {
        QString text;             // decoded, without its line end
        qsizetype begin = 0;      // offset of its first byte
        qsizetype contentEnd = 0; // offset of the first byte of its line end
        qsizetype end = 0;        // offset just past its line end
        bool hasLineEnd() const { return end > contentEnd; }
    };

    // Where the bytes stand in their file: at its start, where a byte order mark may choose the
    // encoding, or further on (a later piece of a file read in pieces), where no mark is looked
    // for and the encoding is the one given.
    enum class Position
    {
        FileStart,
        FileContinued
    };

    TextFileLines(const QByteArray& bytes, TextEncoding encodingWithoutBom,
                  Position position = Position::FileStart);

    TextEncoding encoding() const { return m_encoding; }
    const QList<Line>& lines() const { return m_lines; }

    // The file's bytes with the text of line `index` replaced; its line end stays.
    QByteArray withLineReplaced(qsizetype index, const QString& text) const;
    // The file's bytes with `newLines` placed after line `index` (-1: before the first line). New
    // lines end like the file's first line (CR LF in a file without line ends); a last line
    // without a line end gets one so that the new lines start on a line of their own.
    QByteArray withLinesInserted(qsizetype index, const QStringList& newLines) const;
    QByteArray withLinesAppended(const QStringList& newLines) const;

private:
    void splitLines();
    char16_t unitAt(qsizetype offset) const;
    qsizetype unitSize() const;
    QString decode(qsizetype begin, qsizetype end) const;
    QByteArray encode(const QString& text) const;
    QByteArray lineEnd() const;

    QByteArray m_bytes;
    TextEncoding m_encoding = TextEncoding::Windows1252;
    qsizetype m_bomLength = 0;
    QList<Line> m_lines;
};

// Replaces the file's contents through a temporary file in the same folder and a rename, so the
// file is never left half written. Fails (returns false) for an existing file the user may not
// write, as the file itself would refuse the write.
bool saveThroughTemporaryFile(const QString& path, const QByteArray& bytes);
