/*
 * Tests two steps between the serial port and the scan buffer without a device: decoding bytes
 * into text, and keeping track of the lines of the current transfer. Each row is a sequence fed to
 * one object in order, because both classes carry state from one piece to the next. The delivery
 * times are plain numbers in the rows, so no test has to wait.
 */
#include "intake/ScannerText.h"
#include "intake/ScannerTransfer.h"

#include <QTest>

using Reads = QList<QByteArray>;
// Qt Test keeps row values in QVariant, which needs this declaration for the list type.
Q_DECLARE_METATYPE(Reads)

// Text the link delivered, and when (milliseconds).
struct Delivery
{
    QString text;
    qint64 atMs = 0;
};
using Deliveries = QList<Delivery>;
Q_DECLARE_METATYPE(Deliveries)

// How the scanner's bytes become scan buffer text, read by read.
class ScannerTextTest : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void transferKeepsItsLines_data();
    void transferKeepsItsLines();
};

void ScannerTextTest::decodes_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<QString>("expected");

    QTest::newRow("byte E9 is e acute, no code page")
        << Reads{"caf\xE9"} << QString::fromUtf16(u"caf\u00E9");
    QTest::newRow("bytes 80 and FF keep their codes")
        << Reads{"\x80\xFF"} << QString::fromUtf16(u"\u0080\u00FF");
    // The escape takes three octal digits, so the literal is 1, 0, NUL, 1: four bytes, with the
    // length given to get past the NUL.
    QTest::newRow("NUL is dropped") << Reads{QByteArray("10\0001", 4)} << "101";
    QTest::newRow("CR LF is one line break") << Reads{"101\r\n102\r\n"} << "101\n102\n";
    QTest::newRow("lone LF is a line break") << Reads{"101\n102"} << "101\n102";
    QTest::newRow("lone CR is a line break") << Reads{"101\r102"} << "101\n102";
    // The break is given out with the CR, since no one knows whether more will come. The decoder
    // then has to remember the CR and swallow an LF that opens the next read.
    QTest::newRow("CR LF split between two reads is one line break")
        << Reads{"101\r", "\n102"} << "101\n102";
    QTest::newRow("CR ending a read is a line break at once") << Reads{"101\r"} << "101\n";
    QTest::newRow("CR then CR is two line breaks") << Reads{"101\r", "\r102"} << "101\n\n102";
    // Only CR followed by LF forms a pair; in the opposite order each is a break of its own.
    QTest::newRow("LF then CR is two line breaks") << Reads{"101\n\r102"} << "101\n\n102";
    // Neither an empty read nor, in the row below, a NUL may clear the memory of the CR.
    QTest::newRow("LF after a CR that an empty read followed still pairs")
        << Reads{"101\r", "", "\n102"} << "101\n102";
    QTest::newRow("NUL between CR and LF does not part the pair")
        << Reads{QByteArray("101\r\000\n", 6)} << "101\n";
    QTest::newRow("LF a read after text is its own line break") << Reads{"101", "\n"} << "101\n";
}

void ScannerTextTest::decodes()
{
    QFETCH(Reads, reads);
    QFETCH(QString, expected);
    ScannerTextDecoder decoder;
    QString text;
    for (const QByteArray& read : reads)
        text += decoder.decode(read);
    QCOMPARE(text, expected);
}

void ScannerTextTest::transferKeepsItsLines_data()
{
    QTest::addColumn<Deliveries>("deliveries");
    QTest::addColumn<int>("wholeLines");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QString>("unfinishedLine");
    constexpr qint64 gap = ScannerTransfer::quietGapMs;

    QTest::newRow("nothing received") << Deliveries{} << 0 << ""
                                      << ""
                                      << "";
    QTest::newRow("a line begun") << Deliveries{{"101  AB", 0}} << 0 << ""
                                  << ""
                                  << "101  AB";
    // The pieces join to 101, 102 and 103 with 104 and a blank left over: three whole lines and
    // one unfinished.
    QTest::newRow("lines in pieces, one cut short")
        << Deliveries{{"101\n10", 0}, {"2\n", 10}, {"103\n104 ", 20}} << 3 << "101"
        << "103"
        << "104 ";
    QTest::newRow("an empty line counts as a line") << Deliveries{{"101\n\n", 0}} << 2 << "101"
                                                    << ""
                                                    << "";
    // The first delivery ended its line and the pause exceeds the gap, so 101 and 102 are
    // forgotten and counting restarts with 201.
    QTest::newRow("quiet at a line end begins a new transfer")
        << Deliveries{{"101\n102\n", 0}, {"201\n20", 100 + gap}} << 1 << "201"
        << "201"
        << "20";
    QTest::newRow("a shorter pause does not")
        << Deliveries{{"101\n", 0}, {"102\n", gap - 1}} << 2 << "101"
        << "102"
        << "";
    // Even five times the gap does not split a transfer while a line is unfinished: 10 and 2 still
    // join to 102.
    QTest::newRow("quiet inside a line does not")
        << Deliveries{{"101\n10", 0}, {"2\n1", 5 * gap}} << 2 << "101"
        << "102"
        << "1";
}

void ScannerTextTest::transferKeepsItsLines()
{
    QFETCH(Deliveries, deliveries);
    QFETCH(int, wholeLines);
    QFETCH(QString, firstLine);
    QFETCH(QString, lastLine);
    QFETCH(QString, unfinishedLine);
    ScannerTransfer transfer;
    for (const Delivery& delivery : std::as_const(deliveries))
        transfer.add(delivery.text, delivery.atMs);
    QCOMPARE(transfer.wholeLines(), wholeLines);
    QCOMPARE(transfer.firstLine(), firstLine);
    QCOMPARE(transfer.lastLine(), lastLine);
    QCOMPARE(transfer.unfinishedLine(), unfinishedLine);
}

QTEST_GUILESS_MAIN(ScannerTextTest)
#include "test_scannertext.moc"
