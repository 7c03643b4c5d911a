/*
 * Turns the events of a count into checksummed records and rebuilds the count from them. The
 * functions at the end build payloads with PayloadWriter, and Framer::frame puts a length and a
 * chained checksum before each. read() goes the other way: it verifies frame after frame, has
 * apply() decode each payload with PayloadReader into a Replay, and stops at the first record that
 * does not verify or fit. Since each checksum continues from the one before, frames must be stored
 * in the order they were framed.
 */
#include "JournalRecords.h"

#include "scan/ResultGrids.h"

#include <QtEndian>

#include <array>
#include <limits>
#include <optional>

namespace JournalRecords {

namespace {

// These 26 bytes and the 4 of the salt make up the header, so the first frame starts at offset 30.
// A file that begins differently is dropped whole by read().
const QByteArray magic = QByteArrayLiteral("STOCKTAKE COUNT JOURNAL 1\n");
// Four bytes of payload length, then four of checksum, both little-endian.
constexpr qsizetype frameHeaderBytes = 8;

// The letter is stored as a payload's first byte, so changing one makes journals already written
// unreadable from that record on. A new kind also needs its case in apply(), which otherwise
// refuses it.
enum class Kind : char
{
    Checkpoint = 'K',
    BufferChange = 'B',
    ErrorCellEdit = 'E',
    ScannerUser = 'U',
    CommandResult = 'R',
    ImportStarted = 'I',
    ImportFinished = 'F',
    CountEnded = 'X',
};

// CRC-32 (the polynomial of zlib and PNG), continued from `crc`.
quint32 crc32(quint32 crc, QByteArrayView bytes)
{
    // Built on the first call and kept, so that each byte afterwards costs one lookup instead of
    // eight steps.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 value = 0; value < 256; ++value) {
            quint32 entry = value;
            for (int bit = 0; bit < 8; ++bit)
                entry = entry & 1 ? 0xEDB88320u ^ (entry >> 1) : entry >> 1;
            entries[value] = entry;
        }
        return entries;
    }();
    // Inverting on entry undoes the inversion of the last return, so checksumming "ab" at once or
    // "a" and then "b" gives the same value.
    crc = ~crc;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Fields carry no names or types, so the order of the calls is the format: PayloadReader must read
// in exactly that order.
class PayloadWriter
{
public:
    explicit PayloadWriter(Kind kind) { m_bytes.append(char(kind)); }

    PayloadWriter& number(qint64 value)
    {
        // Fixed to little-endian and eight bytes, so a journal reads the same whatever the byte
        // order of the machine.
        const qint64 littleEndian = qToLittleEndian(value);
        m_bytes.append(reinterpret_cast<const char*>(&littleEndian), sizeof littleEndian);
        return *this;
    }
    PayloadWriter& text(const QString& value)
    {
        // The length counts UTF-8 bytes, not characters: "é" is stored as the number 2 and two
        // bytes, ten in all.
        const QByteArray utf8 = value.toUtf8();
        number(utf8.size());
        m_bytes.append(utf8);
        return *this;
    }
    PayloadWriter& grid(const StringGrid::Content& content)
    {
        number(content.fixedRows).number(content.cells.size());
        for (qsizetype row = 0; row < content.cells.size(); ++row) {
            const QStringList& cells = content.cells[row];
            number(cells.size());
            for (const QString& cell : cells)
                text(cell);
            // A row without a ReadyRowOrigin gets the flag 0 and nothing more; one with it gets 1,
            // the barcode and the waiver. Row data of another type is not stored.
            const QVariant data = content.rowData.value(row);
            const bool hasOrigin = data.canConvert<ResultGrids::ReadyRowOrigin>();
            number(hasOrigin);
            if (hasOrigin) {
                const auto origin = data.value<ResultGrids::ReadyRowOrigin>();
                text(origin.barcode).number(origin.bayCheckWaived);
            }
        }
        return *this;
    }
    // Leaves out bufferText: a checkpoint stores it in front, and a command result stores only how
    // much was removed from it.
    PayloadWriter& grids(const CountState& state)
    {
        grid(state.errors).grid(state.ready).number(state.total).text(state.scannerUser);
        // Both numbers are written even when no upload is in doubt, which keeps the layout fixed;
        // the flag tells a missing transaction from one numbered 0.
        return number(state.uploadInDoubt.has_value()).number(state.uploadInDoubt.value_or(0));
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads what PayloadWriter wrote; every read fails (and the record with it) past the payload's
// end, so that no count or length read from damaged bytes makes it allocate or loop beyond them.
class PayloadReader
{
public:
    explicit PayloadReader(QByteArrayView bytes) : m_bytes(bytes) {}

    std::optional<qint64> number()
    {
        if (m_bytes.size() - m_at < qsizetype(sizeof(qint64)))
            return std::nullopt;
        const qint64 value = qFromLittleEndian<qint64>(m_bytes.data() + m_at);
        m_at += sizeof(qint64);
        return value;
    }
    std::optional<qint64> numberIn(qint64 lowest, qint64 highest)
    {
        // Both limits are allowed. A number out of range has still been consumed, so a caller
        // cannot retry it and has to give up the record.
        const auto value = number();
        return value && *value >= lowest && *value <= highest ? value : std::nullopt;
    }
    std::optional<QString> text()
    {
        // Limited to the bytes left after the length itself, which also rules out a negative
        // length before sliced() is called.
        const auto length = numberIn(0, m_bytes.size() - m_at);
        if (!length)
            return std::nullopt;
        const QString value = QString::fromUtf8(m_bytes.sliced(m_at, *length));
        m_at += *length;
        return value;
    }
    std::optional<StringGrid::Content> grid()
    {
        StringGrid::Content content;
        const auto fixedRows = numberIn(0, std::numeric_limits<int>::max());
        // The bytes left are a generous limit, as each row takes at least 16 (its column count and
        // its origin flag), but it keeps a damaged count from running on; the reads inside the
        // loop fail as soon as the bytes run out.
        const auto rows = numberIn(0, m_bytes.size() - m_at);
        if (!fixedRows || !rows)
            return std::nullopt;
        content.fixedRows = int(*fixedRows);
        for (qint64 row = 0; row < *rows; ++row) {
            const auto columns = numberIn(0, m_bytes.size() - m_at);
            if (!columns)
                return std::nullopt;
            QStringList cells;
            for (qint64 column = 0; column < *columns; ++column) {
                const auto cell = text();
                if (!cell)
                    return std::nullopt;
                cells << *cell;
            }
            const auto origin = rowOrigin();
            if (!origin)
                return std::nullopt;
            content.cells << cells;
            content.rowData << *origin;
        }
        return content;
    }
    bool grids(CountState& state)
    {
        auto errors = grid();
        // `ready` can hold a value only if `errors` does, so testing `ready` below covers both.
        auto ready = errors ? grid() : std::nullopt;
        const auto total =
            numberIn(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        const auto user = text();
        const auto inDoubt = numberIn(0, 1);
        const auto transaction = number();
        if (!ready || !total || !user || !inDoubt || !transaction)
            return false;
        // Assigned only after each field was read, so a failure leaves the caller's state alone.
        state.errors = std::move(*errors);
        state.ready = std::move(*ready);
        state.total = qint32(*total);
        state.scannerUser = *user;
        state.uploadInDoubt = *inDoubt ? std::optional<qint64>(*transaction) : std::nullopt;
        return true;
    }
    // Checked by each record before it is applied, so bytes left over after the last field refuse
    // it.
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    // The outer optional is empty when reading failed; an empty QVariant inside it is a good
    // result and means a row without an origin.
    std::optional<QVariant> rowOrigin()
    {
        const auto hasOrigin = numberIn(0, 1);
        if (!hasOrigin)
            return std::nullopt;
        if (!*hasOrigin)
            return QVariant();
        const auto barcode = text();
        const auto waived = numberIn(0, 1);
        if (!barcode || !waived)
            return std::nullopt;
        return QVariant::fromValue(ResultGrids::ReadyRowOrigin{*barcode, *waived != 0});
    }

    QByteArrayView m_bytes;
    qsizetype m_at = 1; // after the kind
};

// Each record is read whole and checked against the state before anything of it is applied, so
// that a record that does not apply leaves the state as the records before left it, and no record
// copies the buffer, however long it is, but the first change of an import (applyImportStarted).
bool applyBufferChange(PayloadReader& payload, QString& buffer)
{
    // Positions count QString characters, and the removed range must end within the buffer. With
    // "A1\nB2\n" (6 characters), position 3 allows at most 3 removed; removing 2 and adding "C9"
    // gives "A1\nC9\n".
    const auto position = payload.numberIn(0, buffer.size());
    const auto removed = position ? payload.numberIn(0, buffer.size() - *position) : std::nullopt;
    const auto added = payload.text();
    if (!removed || !added || !payload.atEnd())
        return false;
    buffer.replace(*position, *removed, *added);
    return true;
}

bool applyErrorCellEdit(PayloadReader& payload, StringGrid::Content& errors)
{
    const auto column = payload.numberIn(1, std::numeric_limits<int>::max());
    // Column 0 and the fixed rows are refused. For a grid without rows the upper limit is -1, so
    // no row passes and the cell lookup below is not reached.
    const auto row = payload.numberIn(errors.fixedRows, errors.cells.size() - 1);
    const auto text = payload.text();
    if (!column || !row || !text || !payload.atEnd() || *column >= errors.cells[*row].size())
        return false;
    errors.cells[*row][*column] = *text;
    return true;
}

bool applyScannerUser(PayloadReader& payload, QString& scannerUser)
{
    const auto name = payload.text();
    if (!name || !payload.atEnd())
        return false;
    scannerUser = *name;
    return true;
}

bool applyCommandResult(PayloadReader& payload, CountState& state)
{
    CountState result;
    if (!payload.grids(result))
        return false;
    // Measured against the buffer as it stood before the command, which is still in `state` here.
    // With "A1\nB2\n" and 3 removed, "B2\n" stays.
    const auto removed = payload.numberIn(0, state.bufferText.size());
    if (!removed || !payload.atEnd())
        return false;
    // Moved out only after the last check; done earlier, a refused record would leave the state
    // without its buffer.
    result.bufferText = std::move(state.bufferText);
    result.bufferText.remove(0, *removed);
    state = std::move(result);
    return true;
}

bool applyCheckpoint(PayloadReader& payload, CountState& state)
{
    CountState checkpoint;
    const auto text = payload.text();
    if (!text || !payload.grids(checkpoint) || !payload.atEnd())
        return false;
    checkpoint.bufferText = *text;
    state = std::move(checkpoint);
    return true;
}

// What the records read so far build: the state, and the import they began and have not ended,
// with the buffer as its changes leave it.
struct Replay
{
    // Only buffer changes go to the import. Cell edits and the scanner user are applied to the
    // state even while an import is open, and so survive one that was cut off.
    struct OpenImport
    {
        QString path;
        QString bufferText;
    };

    CountState state;
    std::optional<OpenImport> import;
    bool countEnded = false;
};

// The import's buffer starts as a copy of the state's, which the import's first change makes
// real: once per import, however many changes it has.
bool applyImportStarted(PayloadReader& payload, Replay& replay)
{
    const auto path = payload.text();
    if (!path || !payload.atEnd())
        return false;
    replay.import = Replay::OpenImport{*path, replay.state.bufferText};
    return true;
}

bool applyImportFinished(const PayloadReader& payload, Replay& replay)
{
    if (!payload.atEnd())
        return false;
    // apply() has made sure that an import is open, so the pointer access is valid. Until this
    // record the state keeps the buffer from before the import.
    replay.state.bufferText = std::move(replay.import->bufferText);
    replay.import.reset();
    return true;
}

// Applies one verified payload; false when it does not apply to what the records before built (a
// damaged record, or one out of its place). Only the first record is a checkpoint or the count's
// end, and nothing follows an end; no command result and no second import comes inside an
// import, and no import's end outside one.
bool apply(QByteArrayView bytes, Replay& replay, bool first)
{
    // An empty payload has no kind to look at, and PayloadReader, which starts at offset 1, needs
    // that byte to be there.
    if (bytes.isEmpty() || replay.countEnded)
        return false;
    const Kind kind = Kind(bytes.front());
    // One comparison refuses both a first record of another kind and a checkpoint or end that
    // comes later.
    if (first != (kind == Kind::Checkpoint || kind == Kind::CountEnded))
        return false;
    PayloadReader payload(bytes);
    CountState& state = replay.state;
    switch (kind) {
    case Kind::Checkpoint:
        return applyCheckpoint(payload, state);
    case Kind::CountEnded:
        replay.countEnded = payload.atEnd();
        return replay.countEnded;
    case Kind::BufferChange:
        // During an import the changes collect in its own buffer, which ImportFinished puts in
        // place of the state's.
        return applyBufferChange(payload,
                                 replay.import ? replay.import->bufferText : state.bufferText);
    case Kind::ErrorCellEdit:
        return applyErrorCellEdit(payload, state.errors);
    case Kind::ScannerUser:
        return applyScannerUser(payload, state.scannerUser);
    case Kind::CommandResult:
        // Inside an import the lines removed here would come back, because ImportFinished replaces
        // the state's buffer with the import's.
        return !replay.import && applyCommandResult(payload, state);
    case Kind::ImportStarted:
        return !replay.import && applyImportStarted(payload, replay);
    case Kind::ImportFinished:
        return replay.import && applyImportFinished(payload, replay);
    }
    // Reached by a first byte that matches no kind.
    return false;
}

} // namespace

// read() starts its checksum chain from this salt, so the Framer writing behind this header has to
// start from the same value.
QByteArray header(quint32 salt)
{
    QByteArray bytes = magic;
    const quint32 littleEndian = qToLittleEndian(salt);
    bytes.append(reinterpret_cast<const char*>(&littleEndian), sizeof littleEndian);
    return bytes;
}

QByteArray checkpoint(const CountState& state)
{
    return PayloadWriter(Kind::Checkpoint).text(state.bufferText).grids(state).bytes();
}

// A change adding "ab" makes a payload of 27 bytes: the kind, three numbers of 8 bytes and the
// text's 2, or 35 with its frame header.
QByteArray bufferChange(int position, int removed, const QString& added)
{
    return PayloadWriter(Kind::BufferChange).number(position).number(removed).text(added).bytes();
}

QByteArray errorCellEdit(int column, int row, const QString& text)
{
    return PayloadWriter(Kind::ErrorCellEdit).number(column).number(row).text(text).bytes();
}

QByteArray scannerUser(const QString& name)
{
    return PayloadWriter(Kind::ScannerUser).text(name).bytes();
}

// The bufferText of `grids` is not stored; replay takes the buffer it has and cuts the given
// number of characters from its start.
QByteArray commandResult(const CountState& grids, int removedFromBufferStart)
{
    return PayloadWriter(Kind::CommandResult).grids(grids).number(removedFromBufferStart).bytes();
}

QByteArray importStarted(const QString& path)
{
    return PayloadWriter(Kind::ImportStarted).text(path).bytes();
}

QByteArray importFinished()
{
    return PayloadWriter(Kind::ImportFinished).bytes();
}

QByteArray countEnded()
{
    return PayloadWriter(Kind::CountEnded).bytes();
}

QByteArray Framer::frame(QByteArrayView payload)
{
    // The chain moves on with each call, whether or not the frame is then stored. Leaving a frame
    // out, or storing two in the other order, makes the following ones fail to verify.
    m_chain = crc32(m_chain, payload);
    QByteArray bytes(frameHeaderBytes, Qt::Uninitialized);
    qToLittleEndian(quint32(payload.size()), bytes.data());
    qToLittleEndian(m_chain, bytes.data() + 4);
    bytes.append(payload.data(), payload.size());
    return bytes;
}

Reading read(QByteArrayView journal)
{
    Reading reading;
    const qsizetype headerBytes = magic.size() + qsizetype(sizeof(quint32));
    // Too short for a header or not a journal at all: all bytes count as dropped.
    if (journal.size() < headerBytes || !journal.startsWith(magic)) {
        reading.droppedBytes = journal.size();
        reading.damaged = true;
        return reading;
    }
    reading.salt = qFromLittleEndian<quint32>(journal.data() + magic.size());
    reading.chain = reading.salt;
    qsizetype at = headerBytes;
    Replay replay;
    while (journal.size() - at >= frameHeaderBytes) {
        const quint32 length = qFromLittleEndian<quint32>(journal.data() + at);
        const quint32 checksum = qFromLittleEndian<quint32>(journal.data() + at + 4);
        // The loop condition keeps the right side from being negative, so the conversion is
        // harmless. A length of 100 with 60 bytes left is taken as a record cut off while being
        // written: it is dropped without setting `damaged`.
        if (length > quint64(journal.size() - at - frameHeaderBytes))
            break;
        const QByteArrayView payload = journal.sliced(at + frameHeaderBytes, length);
        const bool verifies = crc32(reading.chain, payload) == checksum;
        // A bad checksum on the very last record passes for an interrupted write, while one with
        // bytes after it counts as damage. So does a record that verifies but does not apply.
        if (!verifies || !apply(payload, replay, reading.records == 0)) {
            // A kill cannot leave a record that verifies, nor whole records after a bad one.
            reading.damaged =
                verifies || at + frameHeaderBytes + qsizetype(length) < journal.size();
            break;
        }
        reading.chain = checksum;
        ++reading.records;
        // Moves on only past records that were applied, so `at` ends just behind the last good
        // one. After the header, a 1-byte payload takes it from 30 to 39.
        at += frameHeaderBytes + length;
    }
    // One applied record is enough, since the first is a checkpoint or the count's end. Without it
    // the reading counts as damaged and the header is dropped too.
    reading.valid = reading.records > 0;
    reading.damaged = reading.damaged || !reading.valid;
    reading.wholeBytes = reading.valid ? at : 0;
    reading.droppedBytes = journal.size() - reading.wholeBytes;
    if (reading.valid) {
        reading.state = std::move(replay.state);
        reading.countEnded = replay.countEnded;
        // An import still open here never finished: its path is reported, and its buffer is left
        // out of the state.
        if (replay.import)
            reading.cutImport = replay.import->path;
    }
    return reading;
}

} // namespace JournalRecords
