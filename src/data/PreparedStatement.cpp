/*
 * Sends statements with their parameters to Firebird and turns the rows that come back into text,
 * integers and currency. A PreparedStatement packs the values into one message and runs the call
 * through its attachment's DatabaseCalls. openCursor brings the first rows back on the same trip;
 * the ResultCursor then steps through them in memory and makes another trip when they are used up.
 * Whatever buffers such a call touches are shared with it, because an abandoned call may finish
 * after its caller has gone. The value getters read the row that fetchNext last copied, so a
 * fetchNext that returned true must come first.
 */
#include "PreparedStatement.h"

#include "FirebirdClient.h"
#include "platform/Integers.h"
#include "platform/Windows1252.h"

#include <cmath>
#include <cstring>

using namespace Firebird;

namespace {

// Firebird's own character set numbers, compared with those the column metadata reports.
constexpr unsigned charsetNone = 0;
constexpr unsigned charsetOctets = 1;
constexpr unsigned charsetUnicodeFss = 3;
constexpr unsigned charsetUtf8 = 4;

// Releases a client interface when the owning scope ends.
template <typename Interface> struct Released
{
    // Stays null when the call meant to fill it throws. Each holder releases without asking
    // whether another holds the same interface, so keep one holder per interface.
    Interface* pointer = nullptr;
    ~Released()
    {
        if (pointer)
            pointer->release();
    }
};

// A parameter message built from the values' own types; the server converts
// them to whatever the statement expects. Shared with the call that sends it, which may outlive
// the caller when it is abandoned.
struct InputMessage
{
    Released<IMessageMetadata> metadata;
    QByteArray buffer;

    // Null for a statement without parameters, matching the null metadata beside it.
    void* data() { return buffer.isEmpty() ? nullptr : buffer.data(); }
};

// Works in two passes, since the offsets of the values are known only once every type and length
// has been declared: the first describes the message, the second copies the values in.
std::shared_ptr<InputMessage> inputMessage(const SqlParams& params)
{
    auto message = std::make_shared<InputMessage>();
    if (params.empty())
        return message;
    // The encoded texts are kept from the first pass, which needs their byte lengths, to the
    // second, which copies their bytes.
    std::vector<QByteArray> texts(params.size());
    FirebirdClient::call([&](ThrowStatusWrapper* status) {
        Released<IMetadataBuilder> builder{
            FirebirdClient::master()->getMetadataBuilder(status, unsigned(params.size()))};
        for (unsigned i = 0; i < params.size(); ++i) {
            if (const auto* text = std::get_if<QString>(&params[i])) {
                texts[i] = text->toUtf8();
                builder.pointer->setType(status, i, SQL_VARYING);
                // The length is in bytes, not characters. An empty text is declared one byte long
                // and stays empty through its length prefix of 0.
                builder.pointer->setLength(status, i,
                                           unsigned(qMax<qsizetype>(texts[i].size(), 1)));
                builder.pointer->setCharSet(status, i, charsetUtf8);
            } else {
                builder.pointer->setType(status, i, SQL_INT64);
                builder.pointer->setLength(status, i, sizeof(qint64));
                builder.pointer->setScale(status, i, 0);
            }
        }
        message->metadata.pointer = builder.pointer->getMetadata(status);
        // The zero fill also leaves every null indicator at 0, so no parameter is sent as null.
        message->buffer.fill('\0', message->metadata.pointer->getMessageLength(status));
        char* data = message->buffer.data();
        for (unsigned i = 0; i < params.size(); ++i) {
            char* value = data + message->metadata.pointer->getOffset(status, i);
            if (std::holds_alternative<QString>(params[i])) {
                // A varying value is a two-byte length followed by the bytes: "abc" takes five
                // bytes, the number 3 and then the letters.
                const quint16 length = quint16(texts[i].size());
                std::memcpy(value, &length, sizeof length);
                std::memcpy(value + sizeof length, texts[i].constData(), length);
            } else {
                const qint64 number = std::get<qint64>(params[i]);
                std::memcpy(value, &number, sizeof number);
            }
        }
    });
    return message;
}

QString decodeText(const char* bytes, unsigned length, unsigned charset)
{
    // The server passes on bytes in these two sets unconverted, so they are read as Windows-1252;
    // text in any other set is read as UTF-8.
    if (charset == charsetNone || charset == charsetOctets)
        return fromWindows1252(QByteArray(bytes, length));
    return QString::fromUtf8(bytes, length);
}

// The most bytes one character can take in the set, used to work out how many characters a
// fixed-length column was declared with.
unsigned bytesPerCharacter(unsigned charset)
{
    switch (charset) {
    case charsetUtf8:
        return 4;
    case charsetUnicodeFss:
        return 3;
    default:
        return 1;
    }
}

// Copies the bytes instead of casting the pointer, which would require the address to be aligned
// for the type.
template <typename Value> Value readAs(const char* bytes)
{
    Value value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Gives 1 for an exponent of zero or less. The exponent must not exceed 18, the largest power of
// ten a qint64 holds.
qint64 powerOfTen(int exponent)
{
    qint64 result = 1;
    while (exponent-- > 0)
        result *= 10;
    return result;
}

// A scaled integer written the way a number column shows as text: the
// decimals it has, without trailing zeros.
QString scaledToText(qint64 value, int scale)
{
    if (scale >= 0)
        return QString::number(value * powerOfTen(scale));
    // For 1250 with scale -2 the divisor is 100, the fraction "50" is cut to "5" and the result is
    // "12.5".
    const qint64 divisor = powerOfTen(-scale);
    // The remainder carries the sign of the value, hence qAbs. The padding keeps leading zeros:
    // 1205 with scale -2 has the remainder 5, which must become "05" to give "12.05".
    QString fraction = QString::number(qAbs(value % divisor)).rightJustified(-scale, '0');
    while (fraction.endsWith('0'))
        fraction.chop(1);
    QString whole = QString::number(value / divisor);
    // Integer division loses the sign of values between -1 and 0: -5 with scale -2 gives the whole
    // part "0" and has to read "-0.05". The fraction is never empty in this case, so a bare "-0"
    // cannot result.
    if (value < 0 && whole == "0")
        whole = "-0";
    return fraction.isEmpty() ? whole : whole + '.' + fraction;
}

// A trip to the worker brings up to this many rows, and no more bytes than this (but always a
// row): a lookup's row, a bay report's item lines or a batch of item lookups at once, while a
// trip that waits on a slow network stays well inside the bound on an answer.
constexpr int rowsFetchedAtOnce = 128;
constexpr unsigned bytesFetchedAtOnce = 64 * 1024;

// On the worker: the result set's next rows in place of those fetched before. At the end the
// result set is closed, which releases it.
void fetchRows(IResultSet* resultSet, FetchedRows& rows, ThrowStatusWrapper* status)
{
    // Rows of 1000 bytes come 65 at a time (65536 / 1000), rows of 100 bytes stop at 128, and a
    // row larger than the byte limit still comes alone. The inner qMax avoids a division by zero.
    const int most =
        int(qBound(1u, bytesFetchedAtOnce / qMax(rows.rowLength, 1u), unsigned(rowsFetchedAtOnce)));
    rows.bytes.resize(qsizetype(rows.rowLength) * most);
    rows.count = 0;
    while (rows.count < most) {
        // Each row is written straight into its slot in the buffer. Errors are thrown by the
        // status wrapper, so any result other than RESULT_OK here means there are no more rows.
        if (resultSet->fetchNext(status,
                                 rows.bytes.data() + qsizetype(rows.rowLength) * rows.count) !=
            IStatus::RESULT_OK) {
            // atEnd is set only after the close succeeded. It tells the owner to drop its pointer
            // without releasing it; if close throws, the owner still has the result set to
            // release.
            resultSet->close(status);
            rows.atEnd = true;
            return;
        }
        ++rows.count;
    }
}

} // namespace

ResultCursor::ResultCursor(ClientHandle<IResultSet> resultSet, IMessageMetadata* metadata,
                           std::shared_ptr<FetchedRows> fetched)
    : m_resultSet(std::move(resultSet)), m_fetched(std::move(fetched))
{
    // Copies the layout of the columns out of the metadata, so the getters need only the row's
    // bytes.
    FirebirdClient::call([&](ThrowStatusWrapper* status) {
        const unsigned count = metadata->getCount(status);
        for (unsigned i = 0; i < count; ++i) {
            // Columns are known by alias, so a name given with "as" in the statement is the one to
            // ask for. The lowest bit of a type only says whether the column may be null (448 and
            // 449 are both SQL_VARYING); clearing it leaves one value per type to compare.
            m_columns.push_back({QString::fromUtf8(metadata->getAlias(status, i)),
                                 metadata->getType(status, i) & ~1u, metadata->getLength(status, i),
                                 metadata->getScale(status, i), metadata->getCharSet(status, i),
                                 metadata->getOffset(status, i),
                                 metadata->getNullOffset(status, i)});
        }
        m_row.fill('\0', metadata->getMessageLength(status));
    });
}

bool ResultCursor::fetchNext()
{
    // Every fetched row has been handed out, so a new batch is needed unless the last one reached
    // the end.
    if (m_nextFetched == m_fetched->count) {
        if (m_fetched->atEnd)
            return false;
        auto fetching =
            std::make_shared<FetchedRows>(FetchedRows{{}, m_fetched->rowLength, 0, false});
        // A fetch that fails leaves the cursor at its end, and its rows, which an abandoned call
        // may still write, to the call.
        m_fetched->count = 0;
        m_fetched->atEnd = true;
        m_nextFetched = 0;
        m_resultSet.get_deleter().calls->run(
            [resultSet = m_resultSet.get(), fetching](ThrowStatusWrapper* status) {
                fetchRows(resultSet, *fetching, status);
            });
        m_fetched = std::move(fetching);
        if (m_fetched->atEnd)
            m_resultSet.release(); // closed on the worker
        // Happens when the rows ended exactly with a full batch: of 128 rows fetched 128 at once,
        // the first trip does not see the end, and the second brings no row.
        if (m_fetched->count == 0)
            return false;
    }
    // Both sizes are the message length of the same metadata, so one stored row fills m_row
    // exactly.
    std::memcpy(m_row.data(),
                m_fetched->bytes.constData() + qsizetype(m_fetched->rowLength) * m_nextFetched,
                size_t(m_row.size()));
    ++m_nextFetched;
    return true;
}

void ResultCursor::close()
{
    // Nothing is left to close when the rows ran out, as the worker has closed the result set
    // already, or when close ran before.
    if (!m_resultSet)
        return;
    const std::shared_ptr<DatabaseCalls> calls = m_resultSet.get_deleter().calls;
    // The handle gives up the pointer before the call, so its deleter cannot release an interface
    // that close() has released.
    IResultSet* resultSet = m_resultSet.release();
    try {
        // close() releases the interface when it succeeds.
        calls->run([resultSet](ThrowStatusWrapper* status) { resultSet->close(status); });
    } catch (const DatabaseError&) {
        // A close that failed has not released the interface, so that is done here. The failure
        // goes no further: the caller wanted the result gone.
        calls->release(resultSet);
    }
}

std::optional<unsigned> ResultCursor::columnIndex(const QString& name) const
{
    for (unsigned i = 0; i < m_columns.size(); ++i) {
        // Firebird reports unquoted names in capitals, so "Item_Number" has to match ITEM_NUMBER.
        // When two columns share a name, the first one is found.
        if (name.compare(m_columns[i].name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

const char* ResultCursor::field(unsigned column) const
{
    return m_row.constData() + m_columns.at(column).offset;
}

bool ResultCursor::isNull(unsigned column) const
{
    // The indicator is a separate two-byte field of the row; the value's own bytes mean nothing
    // when it is set.
    qint16 nullFlag = 0;
    std::memcpy(&nullFlag, m_row.constData() + m_columns.at(column).nullOffset, sizeof nullFlag);
    return nullFlag != 0;
}

// Firebird stores exact decimals as whole numbers with a negative scale: 12.50 in a numeric(9,2)
// column arrives as 1250 with scale -2. Other types give nothing, which sends the getters on to
// their next way of reading. Null is not checked here, so callers test isNull first.
std::optional<ResultCursor::ScaledNumber> ResultCursor::exactNumber(unsigned column) const
{
    const Column& info = m_columns.at(column);
    const char* value = field(column);
    switch (info.type) {
    case SQL_SHORT:
        return ScaledNumber{readAs<qint16>(value), info.scale};
    case SQL_LONG:
        return ScaledNumber{readAs<qint32>(value), info.scale};
    case SQL_INT64:
        return ScaledNumber{readAs<qint64>(value), info.scale};
    default:
        return std::nullopt;
    }
}

QString ResultCursor::text(unsigned column) const
{
    // A null column reads as a null QString, which also counts as empty.
    if (isNull(column))
        return {};
    const Column& info = m_columns.at(column);
    const char* value = field(column);
    if (const auto number = exactNumber(column))
        return scaledToText(number->value, number->scale);
    switch (info.type) {
    case SQL_TEXT:
        // A fixed-length column comes padded to its full byte length. A char(10) in UTF-8 has 40
        // bytes; 40 / 4 keeps the 10 declared characters and drops the surplus padding, while
        // blanks within the declared length stay.
        return decodeText(value, info.length, info.charset)
            .left(info.length / bytesPerCharacter(info.charset));
    case SQL_VARYING:
        // The first two bytes hold the length in use; what follows the text in the buffer is not
        // part of it.
        return decodeText(value + sizeof(quint16), readAs<quint16>(value), info.charset);
    case SQL_FLOAT:
        // The limited digits show 0.1 as "0.1" and not as the nearest binary value written out.
        return QString::number(double(readAs<float>(value)), 'g', 7);
    case SQL_DOUBLE:
        return QString::number(readAs<double>(value), 'g', 15);
    case SQL_BOOLEAN:
        return *value ? QStringLiteral("True") : QStringLiteral("False");
    default:
        // Dates and blobs end here, also when asked for as an integer or as currency, since both
        // of those getters fall back on text.
        throw DatabaseError(QStringLiteral("Field '%1' cannot be read as text").arg(info.name));
    }
}

qint64 ResultCursor::integer(unsigned column) const
{
    if (isNull(column))
        return 0;
    // Decimals are cut off toward zero, not rounded: 1299 with scale -2 gives 12, and -1299 gives
    // -12.
    if (const auto number = exactNumber(column))
        return number->scale >= 0 ? number->value * powerOfTen(number->scale)
                                  : number->value / powerOfTen(-number->scale);
    const Column& info = m_columns.at(column);
    if (info.type == SQL_DOUBLE || info.type == SQL_FLOAT) {
        const double value = info.type == SQL_DOUBLE ? readAs<double>(field(column))
                                                     : double(readAs<float>(field(column)));
        return qint64(value);
    }
    return toInt64(text(column));
}

Currency ResultCursor::currency(unsigned column) const
{
    if (isNull(column))
        return {};
    constexpr int currencyScale = -4;
    if (const auto number = exactNumber(column)) {
        // The shift is the number of decimal places to add to reach four. 1250 with scale -2 has
        // shift 2 and becomes 125000 ten-thousandths, 12.5; 1234567 with scale -6 has shift -2 and
        // is cut to 12345, or 1.2345.
        const int shift = number->scale - currencyScale;
        return Currency::fromTenThousandths(shift >= 0 ? number->value * powerOfTen(shift)
                                                       : number->value / powerOfTen(-shift));
    }
    const Column& info = m_columns.at(column);
    if (info.type == SQL_DOUBLE || info.type == SQL_FLOAT) {
        const double value = info.type == SQL_DOUBLE ? readAs<double>(field(column))
                                                     : double(readAs<float>(field(column)));
        // Floating values are rounded to the nearest ten-thousandth, unlike the exact ones above:
        // 12.34567 becomes 123457.
        return Currency::fromTenThousandths(std::llround(value * 10000.0));
    }
    // The blanks that pad a fixed-length column are removed before parsing.
    const QString digits = text(column).trimmed();
    if (const auto parsed = Currency::parse(digits))
        return *parsed;
    throw ConversionError(QStringLiteral("'%1' is not a valid currency value").arg(digits));
}

// Both handles copy m_calls into their deleters, so m_calls has to be declared ahead of them in
// the class.
PreparedStatement::PreparedStatement(std::shared_ptr<DatabaseCalls> calls,
                                     ITransaction* transaction, const QString& sql)
    : m_calls(std::move(calls)), m_statement(nullptr, {m_calls}),
      m_outputMetadata(nullptr, {m_calls})
{
    // The call owns its copy of the SQL text, and the length 0 passed to prepare means the text
    // ends at its terminating zero. Prefetching brings the column metadata with the same trip,
    // ready for the two reads below.
    m_statement.reset(m_calls->run([attachment = m_calls->attachment(), transaction,
                                    text = sql.toUtf8()](ThrowStatusWrapper* status) {
        return attachment->prepare(status, transaction, 0, text.constData(), SQL_DIALECT_V6,
                                   IStatement::PREPARE_PREFETCH_METADATA);
    }));
    m_outputMetadata.reset(FirebirdClient::call(
        [&](ThrowStatusWrapper* status) { return m_statement->getOutputMetadata(status); }));
    // Kept so that openCursor can describe its row buffer before the trip starts.
    m_rowLength = FirebirdClient::call(
        [&](ThrowStatusWrapper* status) { return m_outputMetadata->getMessageLength(status); });
}

void PreparedStatement::execute(ITransaction* transaction, const SqlParams& params)
{
    // The message is built on the calling thread while the capture is set up, so params need not
    // outlive this method. The two null arguments say that no output row is expected.
    m_calls->run([statement = m_statement.get(), transaction,
                  input = inputMessage(params)](ThrowStatusWrapper* status) {
        statement->execute(status, transaction, input->metadata.pointer, input->data(), nullptr,
                           nullptr);
    });
}

std::unique_ptr<ResultCursor> PreparedStatement::openCursor(ITransaction* transaction,
                                                            const SqlParams& params)
{
    // Shared by this method and the call, which fills it on the worker.
    auto firstRows = std::make_shared<FetchedRows>(FetchedRows{{}, m_rowLength, 0, false});
    ClientHandle<IResultSet> resultSet(
        m_calls->run([statement = m_statement.get(), transaction, input = inputMessage(params),
                      outputMetadata = m_outputMetadata.get(),
                      firstRows](ThrowStatusWrapper* status) -> IResultSet* {
            IResultSet* opened = statement->openCursor(status, transaction, input->metadata.pointer,
                                                       input->data(), outputMetadata, 0);
            // No handle owns the result set yet, so a failed first fetch has to release it here
            // before the error travels on.
            try {
                fetchRows(opened, *firstRows, status);
            } catch (...) {
                opened->release();
                throw;
            }
            // At the end fetchRows has closed the result set, and returning the pointer would have
            // it released again. The cursor then works from the fetched rows alone, with an empty
            // handle.
            return firstRows->atEnd ? nullptr : opened;
        }),
        {m_calls});
    return std::make_unique<ResultCursor>(std::move(resultSet), m_outputMetadata.get(),
                                          std::move(firstRows));
}
