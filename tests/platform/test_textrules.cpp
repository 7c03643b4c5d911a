/*
 * Runs toSignedDecimal64 over a table of texts: signedDecimal_data supplies the rows, and Qt Test
 * calls signedDecimal once for each. A row with a number expects that value back, while a row with
 * an empty optional expects a ConversionError that quotes the text. Both outcomes end in the same
 * comparison.
 */
#include "platform/Errors.h"
#include "platform/TextRules.h"

#include <QTest>
#include <optional>

// The decimal reading of item numbers and bays: the whole text must be a signed run of digits.
class TextRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void signedDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("digits") << "123456789" << std::optional<qint64>(123456789);
        QTest::newRow("leading zeros") << "000042" << std::optional<qint64>(42);
        QTest::newRow("signs") << "-7" << std::optional<qint64>(-7);
        QTest::newRow("plus") << "+7" << std::optional<qint64>(7);
        QTest::newRow("largest") << "9223372036854775807"
                                 << std::optional<qint64>(std::numeric_limits<qint64>::max());
        // One more than the largest qint64: it has to be refused, not wrapped round or clamped to
        // the value of the row above.
        QTest::newRow("past the largest") << "9223372036854775808" << std::optional<qint64>();
        QTest::newRow("empty") << "" << std::optional<qint64>();
        QTest::newRow("sign only") << "-" << std::optional<qint64>();
        QTest::newRow("blank before") << " 12" << std::optional<qint64>();
        QTest::newRow("final line break") << "12\n" << std::optional<qint64>();
        QTest::newRow("hexadecimal") << "$1A" << std::optional<qint64>();
        QTest::newRow("letters") << "ABC4567890" << std::optional<qint64>();
        // Arabic-Indic one and two, which Unicode also counts as digits; only ASCII digits may
        // pass.
        QTest::newRow("other digits") << QStringLiteral("\u0661\u0662") << std::optional<qint64>();
    }
    void signedDecimal()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, expected);
        // Stays empty when the conversion throws, so the last comparison catches both a missing
        // error and an unexpected one.
        std::optional<qint64> value;
        try {
            value = toSignedDecimal64(text);
        } catch (const ConversionError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
        QCOMPARE(value, expected);
    }
};

QTEST_MAIN(TextRulesTest)
#include "test_textrules.moc"
