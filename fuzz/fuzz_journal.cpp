// Reading the count's journal after a crash: whatever the bytes, the reading accounts for every
// byte (whole records, then dropped ones), the whole records alone read back to the same state
// and cut import, a state read back survives a checkpoint of itself, and a journal cut anywhere
// restores at most the records of a longer cut. The first byte chooses the input: the bytes as a
// file, or payloads framed with valid checksums after a checkpoint, which reaches the records' own
// parser.

#include "FuzzSupport.h"
#include "count/JournalRecords.h"

namespace {

constexpr quint32 salt = 0x5eed;

QByteArray framedPayloads(FuzzedDataProvider& data)
{
    JournalRecords::Framer framer(salt);
    CountState start;
    start.bufferText = QStringLiteral("101  123456789974  00001.00 \nunfinished");
    start.errors.cells = {{"", "Location", "Barcode", "Quantity", "Error"}, {"", "", "", "", ""}};
    start.errors.rowData = {{}, {}};
    QByteArray journal =
        JournalRecords::header(salt) + framer.frame(JournalRecords::checkpoint(start));
    while (data.remaining_bytes() > 0) {
        const std::string payload =
            data.ConsumeRandomLengthString(data.ConsumeIntegralInRange<size_t>(0, 512));
        journal += framer.frame(QByteArrayView(payload.data(), qsizetype(payload.size())));
    }
    return journal;
}

QString described(const JournalRecords::Reading& reading)
{
    return QStringLiteral("%1 records, %2 whole bytes, %3 dropped")
        .arg(reading.records)
        .arg(reading.wholeBytes)
        .arg(reading.droppedBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const QByteArray journal =
        data.ConsumeBool() ? framedPayloads(data)
                           : QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));

    const JournalRecords::Reading reading = JournalRecords::read(journal);
    FUZZ_CHECK(reading.wholeBytes + reading.droppedBytes == journal.size(), described(reading));
    FUZZ_CHECK(reading.valid == (reading.records > 0), described(reading));

    const JournalRecords::Reading whole = JournalRecords::read(journal.first(reading.wholeBytes));
    FUZZ_CHECK(whole.records == reading.records && whole.droppedBytes == 0 &&
                   whole.state == reading.state && whole.cutImport == reading.cutImport,
               described(reading) + QStringLiteral(" / whole: ") + described(whole));

    if (reading.valid) {
        JournalRecords::Framer framer(salt);
        const JournalRecords::Reading checkpointed = JournalRecords::read(
            JournalRecords::header(salt) + framer.frame(JournalRecords::checkpoint(reading.state)));
        FUZZ_CHECK(checkpointed.records == 1 && checkpointed.state == reading.state,
                   described(reading));
    }

    for (const qsizetype cut : {journal.size() / 2, journal.size() - 1}) {
        if (cut < 0)
            continue;
        const JournalRecords::Reading shorter = JournalRecords::read(journal.first(cut));
        FUZZ_CHECK(shorter.records <= reading.records,
                   described(reading) + QStringLiteral(" / cut: ") + described(shorter));
    }
    return 0;
}
