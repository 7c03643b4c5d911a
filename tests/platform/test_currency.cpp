/*
 * Tests a money type that holds an amount as a 64-bit count of ten-thousandths, so 12.3456 is the
 * integer 123456 and no binary fraction is involved. Parsing must be exact or refused, arithmetic
 * must be exact or throw, and rounding happens only when an amount is formatted with two decimals.
 * Data rows probe both ends of the qint64 range, where a careless negation or multiplication would
 * overflow.
 */
#include "platform/Currency.h"
#include "platform/Errors.h"

#include <QLocale>
#include <QTest>
#include <limits>

class CurrencyTest : public QObject
{
    Q_OBJECT

private slots:
    void parseIsExact_data();
    void parseIsExact();
    void parseRefuses_data();
    void parseRefuses();
    void arithmetic();
    void arithmeticOutOfRangeThrows_data();
    void arithmeticOutOfRangeThrows();
    void formatMoney_data();
    void formatMoney();
    void formatMoneyUsesSystemDecimalPoint();
};

void CurrencyTest::parseIsExact_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("tenThousandths");
    QTest::newRow("four decimals") << "12.3456" << Q_INT64_C(123456);
    QTest::newRow("negative half") << "-0.5" << Q_INT64_C(-5000);
    QTest::newRow("whole number") << "5" << Q_INT64_C(50000);
    QTest::newRow("plus sign") << "+1.25" << Q_INT64_C(12500);
    QTest::newRow("smallest step") << "0.0001" << Q_INT64_C(1);
    // An integer has no negative zero, so the sign disappears here.
    QTest::newRow("negative zero") << "-0.0000" << Q_INT64_C(0);
    QTest::newRow("leading zeros") << "007.10" << Q_INT64_C(71000);
    QTest::newRow("a tenth that binary floating point cannot hold") << "0.1" << Q_INT64_C(1000);
    QTest::newRow("largest amount") << "922337203685477.5807" << std::numeric_limits<qint64>::max();
    // The magnitude is one step larger than the largest positive amount. Reading the digits as a
    // positive qint64 and negating afterwards would overflow on this valid text.
    QTest::newRow("smallest amount")
        << "-922337203685477.5808" << std::numeric_limits<qint64>::min();
}

void CurrencyTest::parseIsExact()
{
    QFETCH(QString, text);
    QFETCH(qint64, tenThousandths);
    const std::optional<Currency> parsed = Currency::parse(text);
    QVERIFY(parsed.has_value());
    QCOMPARE(parsed->tenThousandths(), tenThousandths);
}

void CurrencyTest::parseRefuses_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    // A fifth decimal cannot be stored, so the text is refused, not rounded.
    QTest::newRow("five decimals") << "1.23456";
    QTest::newRow("point without decimals") << "5.";
    QTest::newRow("point without whole digits") << ".5";
    QTest::newRow("leading blank") << " 1.00";
    QTest::newRow("trailing blank") << "1.00 ";
    // A regular expression that ends in a plain $ also matches before a final line break, so this
    // row catches a pattern that is not anchored at the very end.
    QTest::newRow("trailing line break") << "7\n";
    QTest::newRow("comma as decimal separator") << "1,50";
    QTest::newRow("thousands separator") << "1,000.00";
    QTest::newRow("exponent") << "1e3";
    QTest::newRow("two signs") << "--1";
    QTest::newRow("sign only") << "-";
    QTest::newRow("hex") << "$10";
    // The same digits are valid with a minus sign, so the limit has to depend on the sign.
    QTest::newRow("one step above largest") << "922337203685477.5808";
    QTest::newRow("one step below smallest") << "-922337203685477.5809";
}

void CurrencyTest::parseRefuses()
{
    QFETCH(QString, text);
    // Bad text is an expected result and gives an empty optional; exceptions are kept for
    // arithmetic that leaves the range.
    QCOMPARE(Currency::parse(text), std::nullopt);
}

void CurrencyTest::arithmetic()
{
    const Currency price = Currency::fromTenThousandths(12345); // 1.2345
    // 12345 times 3 is 37035, which is 3.7035: products keep all four decimals and are not rounded
    // to cents.
    QCOMPARE((price * 3).tenThousandths(), Q_INT64_C(37035));
    QCOMPARE((3 * price).tenThousandths(), Q_INT64_C(37035));
    QCOMPARE((price * -2).tenThousandths(), Q_INT64_C(-24690));
    QCOMPARE((price + Currency::fromTenThousandths(-345)).tenThousandths(), Q_INT64_C(12000));
    // A default-constructed amount must be zero, because the running total below starts from it.
    Currency total;
    QCOMPARE(total.tenThousandths(), Q_INT64_C(0));
    total += price;
    total += price;
    QCOMPARE(total, Currency::fromTenThousandths(24690));
    QVERIFY(total != price);
}

void CurrencyTest::arithmeticOutOfRangeThrows_data()
{
    // Selects the operation for the row. The operand is then a whole quantity if true, or an
    // amount in ten-thousandths if false.
    QTest::addColumn<bool>("multiply");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("operand");
    const qint64 largest = std::numeric_limits<qint64>::max();
    QTest::newRow("sum past the largest amount") << false << largest << Q_INT64_C(1);
    QTest::newRow("sum past the smallest amount")
        << false << std::numeric_limits<qint64>::min() << Q_INT64_C(-1);
    // About 9.2e15 times 2000 is about 1.8e19, twice what a qint64 can hold, though each factor is
    // well within range.
    QTest::newRow("price times a huge quantity") << true << largest / 1000 << Q_INT64_C(2000);
    QTest::newRow("negative product past the smallest amount")
        << true << largest / 2 << Q_INT64_C(-3);
}

void CurrencyTest::arithmeticOutOfRangeThrows()
{
    QFETCH(bool, multiply);
    QFETCH(qint64, amount);
    QFETCH(qint64, operand);
    const Currency left = Currency::fromTenThousandths(amount);
    // The quantity is narrowed to qint32 for the multiplication, so operands in multiply rows must
    // fit in 32 bits. Those used, 2000 and -3, do.
    QVERIFY_THROWS_EXCEPTION(StockTakeError, multiply
                                                 ? left * qint32(operand)
                                                 : left + Currency::fromTenThousandths(operand));
}

void CurrencyTest::formatMoney_data()
{
    QTest::addColumn<qint64>("tenThousandths");
    QTest::addColumn<QString>("withPoint");
    QTest::addColumn<QString>("withComma");
    QTest::newRow("whole decimals padded") << Q_INT64_C(59000) << "5.90"
                                           << "5,90";
    QTest::newRow("zero") << Q_INT64_C(0) << "0.00"
                          << "0,00";
    // An exact half goes to the even cent: 1250 is 12.5 cents and gives 12, while 1350 in the next
    // row is 13.5 cents and gives 14.
    QTest::newRow("half cent rounds down to even") << Q_INT64_C(1250) << "0.12"
                                                   << "0,12";
    QTest::newRow("half cent rounds up to even") << Q_INT64_C(1350) << "0.14"
                                                 << "0,14";
    // This row and the next lie one step either side of the tie at 1250, showing that the even
    // rule applies to exact halves alone.
    QTest::newRow("below half cent rounds down") << Q_INT64_C(1249) << "0.12"
                                                 << "0,12";
    QTest::newRow("above half cent rounds up") << Q_INT64_C(1251) << "0.13"
                                               << "0,13";
    QTest::newRow("negative half") << Q_INT64_C(-5000) << "-0.50"
                                   << "-0,50";
    // The even rule works on the magnitude: -12.5 cents gives -12, just as 12.5 gives 12.
    QTest::newRow("negative half cent rounds to even") << Q_INT64_C(-1250) << "-0.12"
                                                       << "-0,12";
    QTest::newRow("half of a cent to zero") << Q_INT64_C(50) << "0.00"
                                            << "0,00";
    QTest::newRow("one and a half cents to two") << Q_INT64_C(150) << "0.02"
                                                 << "0,02";
    // -50 is minus half a cent and rounds to zero. The sign must follow the rounded result, or the
    // text would be "-0.00".
    QTest::newRow("negative amount rounding to zero has no minus") << Q_INT64_C(-50) << "0.00"
                                                                   << "0,00";
    // 99950 is 999.5 cents. The tie goes to 1000, so the carry has to run through the decimals
    // into the whole part and add a digit.
    QTest::newRow("rounding carries into units") << Q_INT64_C(99950) << "10.00"
                                                 << "10,00";
    QTest::newRow("no thousands separators") << Q_INT64_C(12345678900) << "1234567.89"
                                             << "1234567,89";
    QTest::newRow("largest amount") << std::numeric_limits<qint64>::max() << "922337203685477.58"
                                    << "922337203685477,58";
    // This value has no positive counterpart in a qint64, so taking its absolute value in that
    // type before formatting would overflow.
    QTest::newRow("smallest amount") << std::numeric_limits<qint64>::min() << "-922337203685477.58"
                                     << "-922337203685477,58";
}

void CurrencyTest::formatMoney()
{
    QFETCH(qint64, tenThousandths);
    QFETCH(QString, withPoint);
    QFETCH(QString, withComma);
    const Currency amount = Currency::fromTenThousandths(tenThousandths);
    // The leading :: reaches the free function, which the slot of the same name would otherwise
    // hide.
    QCOMPARE(::formatMoney(amount, u'.'), withPoint);
    QCOMPARE(::formatMoney(amount, u','), withComma);
}

void CurrencyTest::formatMoneyUsesSystemDecimalPoint()
{
    // The expected text is built from the machine's own locale, so the test passes whether the
    // decimal point is a dot or a comma.
    const QString point = QLocale::system().decimalPoint();
    QCOMPARE(::formatMoney(Currency::fromTenThousandths(12500)),
             QStringLiteral("1") + point + QStringLiteral("25"));
}

QTEST_GUILESS_MAIN(CurrencyTest)
#include "test_currency.moc"
