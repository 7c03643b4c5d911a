/*
 * Pins down which texts are read as 32-bit or 64-bit integers, which are refused, and when a
 * settings text counts as true. For each width, one test covers accepted texts and one covers
 * refused texts, and both call the throwing function and the optional-returning one, so that the
 * two forms cannot drift apart. Texts wrong at either width come from one shared helper, to which
 * each width adds its own limits. The boolean test differs in that unreadable text gives false and
 * no error.
 */
#include "platform/Errors.h"
#include "platform/Integers.h"

#include <QTest>
#include <limits>

class IntegersTest : public QObject
{
    Q_OBJECT

private slots:
    void int32Accepted_data();
    void int32Accepted();
    void int32Refused_data();
    void int32Refused();
    void int64Accepted_data();
    void int64Accepted();
    void int64Refused_data();
    void int64Refused();
    void profileBooleanReadsNumbers_data();
    void profileBooleanReadsNumbers();

private:
    static void addRefusedForBothWidths();
};

void IntegersTest::int32Accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("expected");
    QTest::newRow("plain decimal") << "42" << 42;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("leading blanks") << "   7" << 7;
    QTest::newRow("plus sign") << "+15" << 15;
    QTest::newRow("minus sign") << "-15" << -15;
    QTest::newRow("blanks before sign") << "  -3" << -3;
    QTest::newRow("leading zeros") << "007" << 7;
    // Both prefixes mean base 16: $1F is 1 * 16 + 15 = 31.
    QTest::newRow("hex with dollar prefix") << "$1F" << 31;
    QTest::newRow("hex with 0x prefix") << "0x10" << 16;
    QTest::newRow("hex with 0X prefix") << "0X10" << 16;
    QTest::newRow("lower-case hex digits") << "$ff" << 255;
    // The sign belongs before the prefix. Behind it, as in "$-1", it is refused.
    QTest::newRow("minus before dollar") << "-$10" << -16;
    QTest::newRow("plus before 0x") << "+0x10" << 16;
    QTest::newRow("largest 32-bit value") << "2147483647" << std::numeric_limits<qint32>::max();
    QTest::newRow("smallest 32-bit value") << "-2147483648" << std::numeric_limits<qint32>::min();
    QTest::newRow("largest in hex") << "$7FFFFFFF" << std::numeric_limits<qint32>::max();
    // The range is checked on the signed result: the magnitude 2147483648 fits only with the minus
    // sign, so "$80000000" alone is refused.
    QTest::newRow("smallest in hex") << "-$80000000" << std::numeric_limits<qint32>::min();
    // Overflow must be judged by the value and not by the number of digits, since leading zeros
    // add nothing.
    QTest::newRow("many leading zeros beyond 64 bits of digits")
        << "0000000000000000000000000001" << 1;
}

void IntegersTest::int32Accepted()
{
    QFETCH(QString, text);
    QFETCH(qint32, expected);
    QCOMPARE(toInt32(text), expected);
    // Comparing with a filled optional checks in one step that there is a value and that it is the
    // right one.
    QCOMPARE(tryToInt32(text), std::optional<qint32>(expected));
}

// Texts that are no whole number at any width.
void IntegersTest::addRefusedForBothWidths()
{
    // The helper adds the column too, so callers must run it before their own rows and must not
    // add "text" themselves.
    QTest::addColumn<QString>("text");
    QTest::newRow("empty text") << "";
    QTest::newRow("only blanks") << "   ";
    QTest::newRow("trailing blank") << "12 ";
    QTest::newRow("trailing letter") << "12a";
    // Only blanks may lead a number; a tab is refused although it is white space.
    QTest::newRow("tab before digits") << "\t12";
    QTest::newRow("blank between sign and digits") << "- 1";
    QTest::newRow("two signs") << "+-1";
    QTest::newRow("sign only") << "-";
    QTest::newRow("dollar only") << "$";
    QTest::newRow("0x prefix only") << "0x";
    QTest::newRow("hex digits without prefix") << "1F";
    QTest::newRow("sign after prefix") << "$-1";
    QTest::newRow("both prefixes") << "0x$1";
    QTest::newRow("x without leading zero") << "x10";
    QTest::newRow("non-hex digit after prefix") << "$1G";
    QTest::newRow("decimal point") << "1.0";
    QTest::newRow("thousands separator") << "1,000";
    // QChar::isDigit() is true for these and for the next row's digits, so a parser has to test
    // for 0 to 9 itself.
    QTest::newRow("fullwidth digits") << QString::fromUtf8("\uFF11\uFF12");
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662");
    QTest::newRow("words") << "true";
    QTest::newRow("more digits than 64 bits hold") << "99999999999999999999999";
}

void IntegersTest::int32Refused_data()
{
    addRefusedForBothWidths();
    QTest::newRow("one above largest") << "2147483648";
    QTest::newRow("one below smallest") << "-2147483649";
    QTest::newRow("hex magnitude above largest") << "$80000000";
    // Hex digits are read as a magnitude, not as a bit pattern: this is 4294967295, which is above
    // the 32-bit limit. The 64-bit table accepts the same text.
    QTest::newRow("all bits set is not -1") << "$FFFFFFFF";
    QTest::newRow("fits 64 bits only") << "5000000000";
}

void IntegersTest::int32Refused()
{
    QFETCH(QString, text);
    QCOMPARE(tryToInt32(text), std::nullopt);
    try {
        toInt32(text);
        // Reached only when nothing was thrown; without this line a wrongly accepted text would
        // pass.
        QFAIL("no ConversionError");
    } catch (const ConversionError& error) {
        QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

void IntegersTest::int64Accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("item number") << "1234567890123" << Q_INT64_C(1234567890123);
    QTest::newRow("leading blanks and minus") << "  -5000000000" << Q_INT64_C(-5000000000);
    QTest::newRow("above 32 bits in hex") << "$100000000" << Q_INT64_C(0x100000000);
    QTest::newRow("32-bit all bits set is a positive 64-bit value")
        << "$FFFFFFFF" << Q_INT64_C(0xFFFFFFFF);
    QTest::newRow("largest 64-bit value")
        << "9223372036854775807" << std::numeric_limits<qint64>::max();
    // The magnitude 9223372036854775808 does not fit a qint64, so a parser that gathers a positive
    // qint64 and negates it last would fail here.
    QTest::newRow("smallest 64-bit value")
        << "-9223372036854775808" << std::numeric_limits<qint64>::min();
    QTest::newRow("largest in hex") << "0x7FFFFFFFFFFFFFFF" << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest in hex") << "-$8000000000000000" << std::numeric_limits<qint64>::min();
}

void IntegersTest::int64Accepted()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(toInt64(text), expected);
    QCOMPARE(tryToInt64(text), std::optional<qint64>(expected));
}

void IntegersTest::int64Refused_data()
{
    addRefusedForBothWidths();
    QTest::newRow("one above largest") << "9223372036854775808";
    QTest::newRow("one below smallest") << "-9223372036854775809";
    QTest::newRow("hex magnitude above largest") << "$8000000000000000";
    QTest::newRow("all 64 bits set is not -1") << "$FFFFFFFFFFFFFFFF";
    // This is 2 to the power of 64. A 64-bit sum would wrap round to 0, so overflow has to be
    // noticed while the digits are gathered.
    QTest::newRow("seventeen hex digits") << "$10000000000000000";
}

void IntegersTest::int64Refused()
{
    QFETCH(QString, text);
    QCOMPARE(tryToInt64(text), std::nullopt);
    try {
        toInt64(text);
        QFAIL("no ConversionError");
    } catch (const ConversionError& error) {
        QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

void IntegersTest::profileBooleanReadsNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("one") << "1" << true;
    QTest::newRow("minus one") << "-1" << true;
    // Any number other than zero is true, not just 1 and -1.
    QTest::newRow("two") << "2" << true;
    QTest::newRow("seven") << "7" << true;
    QTest::newRow("hex one") << "0x1" << true;
    QTest::newRow("hex sixteen") << "0x10" << true;
    QTest::newRow("dollar hex") << "$1F" << true;
    QTest::newRow("leading blanks") << "  1" << true;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("hex zero") << "$0" << false;
    QTest::newRow("negative zero") << "-0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("word true") << "true" << false;
    QTest::newRow("word yes") << "yes" << false;
    // Trailing blanks make the text no number here. A caller with raw text has to trim it first.
    QTest::newRow("trailing blank") << "1 " << false;
    // The number is not zero, but it lies outside the 32-bit range and so counts as unreadable.
    QTest::newRow("beyond 32 bits") << "4294967296" << false;
}

void IntegersTest::profileBooleanReadsNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(profileBoolean(text), expected);
}

QTEST_GUILESS_MAIN(IntegersTest)
#include "test_integers.moc"
