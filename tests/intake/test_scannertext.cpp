#include "intake/ScannerText.h"

#include <QTest>

using Reads = QList<QByteArray>;
Q_DECLARE_METATYPE(Reads)

// How the scanner's bytes become scan buffer text, read by read.
class ScannerTextTest : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
};

void ScannerTextTest::decodes_data()
{
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<QString>("expected");

    QTest::newRow("byte E9 is e acute, no code page")
        << Reads{"caf\xE9"} << QString::fromUtf16(u"caf\u00E9");
    QTest::newRow("bytes 80 and FF keep their codes")
        << Reads{"\x80\xFF"} << QString::fromUtf16(u"\u0080\u00FF");
    QTest::newRow("NUL is dropped") << Reads{QByteArray("10\0001", 4)} << "101";
    QTest::newRow("CR LF is one line break") << Reads{"101\r\n102\r\n"} << "101\n102\n";
    QTest::newRow("lone LF is a line break") << Reads{"101\n102"} << "101\n102";
    QTest::newRow("lone CR is a line break") << Reads{"101\r102"} << "101\n102";
    QTest::newRow("CR LF split between two reads is one line break")
        << Reads{"101\r", "\n102"} << "101\n102";
    QTest::newRow("CR ending a read is a line break at once") << Reads{"101\r"} << "101\n";
    QTest::newRow("CR then CR is two line breaks") << Reads{"101\r", "\r102"} << "101\n\n102";
    QTest::newRow("LF then CR is two line breaks") << Reads{"101\n\r102"} << "101\n\n102";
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

QTEST_GUILESS_MAIN(ScannerTextTest)
#include "test_scannertext.moc"
