#pragma once

#include "CountState.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The count's journal as bytes. A journal is a header, then records; each record is framed as
//   length (4 bytes, little-endian) | checksum (4 bytes) | payload (length bytes)
// where the checksum is a CRC-32 of the payload seeded with the checksum before it (the header's
// salt for the first), so that a record only verifies in its place in its own journal. The first
// record is a checkpoint (the whole state), or the count's end alone; every later one changes the
// state it finds, but for the buffer changes of an import: those between its importStarted and its
// importFinished take effect together, at the importFinished, so that an import cut off restores
// as never begun.
namespace JournalRecords {

QByteArray header(quint32 salt);

// Payloads, one per change.
QByteArray checkpoint(const CountState& state);
// The buffer's text from position on lost `removed` characters and gained `added`.
QByteArray bufferChange(int position, int removed, const QString& added);
// The operator's text in an error cell.
QByteArray errorCellEdit(int column, int row, const QString& text);
QByteArray scannerUser(const QString& name);
// A command's result: the grids, the total, the scanner user and the upload in doubt as the
// command left them, and the characters it took from the start of the buffer (the lines a pass
// examined), in one record so that no line is ever both in the buffer and in a grid.
QByteArray commandResult(const CountState& grids, int removedFromBufferStart);
// An import of the file at `path` begins. No command runs and no checkpoint is written until it
// ends, nor does another import begin: such a record inside it does not apply.
QByteArray importStarted(const QString& path);
// The import ended, whatever its outcome: its buffer changes are the buffer's.
QByteArray importFinished();
// The count ended and nothing is to come back: a journal's only record when its file could not be
// removed at the end.
QByteArray countEnded();

// Frames payloads one after another, chaining the checksums.
class Framer
{
public:
    explicit Framer(quint32 salt) : m_chain(salt) {}
    QByteArray frame(QByteArrayView payload);

private:
    quint32 m_chain;
};

// What a journal's bytes restore: the state after the last record that verifies and applies, and
// where the whole records end. Bytes after that (a record torn by a crash, or damaged) are
// dropped. An import that the records begin and do not end leaves the buffer as it was before it.
// A kill while appending leaves at most one record short or unwritten at the end; anything else
// that stops the reading is damage: a header or first checkpoint that does not verify (a
// checkpoint is written aside and renamed into place, never torn), a record that verifies but
// does not apply, or a whole record that does not verify with more bytes after it. A length
// damaged to run past the end reads as a torn last record.
struct Reading
{
    bool valid = false; // a header and a checkpoint verified
    CountState state;
    quint32 salt = 0;
    quint32 chain = 0; // the checksum of the last whole record, for appending after it
    qsizetype wholeBytes = 0;
    qsizetype droppedBytes = 0;
    int records = 0;
    bool damaged = false;
    // The count ended: nothing to restore.
    bool countEnded = false;
    // The file of the import that was cut off, if one was.
    std::optional<QString> cutImport;
};
Reading read(QByteArrayView journal);

} // namespace JournalRecords
