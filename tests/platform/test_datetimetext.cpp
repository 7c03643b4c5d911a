/*
 * Tests the fixed day, month, year and time layout of scan times, and the search for the separator
 * character in a locale's format string. The layout is checked first with separators passed in,
 * which keeps the results independent of the machine. The search is checked on hand-written
 * formats and then on named locales. The last test lets the formatter choose the separators itself
 * and checks only the shape of the text.
 */
#include "platform/DateTimeText.h"
#include "platform/RegionalSeparators.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTest>

class DateTimeTextTest : public QObject
{
    Q_OBJECT

private slots:
    void fieldsArePaddedAndOrdered_data();
    void fieldsArePaddedAndOrdered();
    void separatorsAreTheRegionalOnes();
    void invalidDateTimeGivesEmptyText();
    void separatorFoundInFormat_data();
    void separatorFoundInFormat();
    void separatorOfRealLocales_data();
    void separatorOfRealLocales();
    void systemSeparatorsAreUsed();
};

void DateTimeTextTest::fieldsArePaddedAndOrdered_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("expected");
    QTest::newRow("single-digit day and month padded")
        << QDateTime(QDate(2024, 3, 5), QTime(9, 4, 7)) << "05/03/2024 09:04:07";
    QTest::newRow("afternoon on the 24-hour clock")
        << QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)) << "31/12/2023 23:59:58";
    QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0))
                              << "01/01/2024 00:00:00";
    // Rounding 23:59:59.999 up would move the scan to midnight of the next day, and here into the
    // next month.
    QTest::newRow("milliseconds cut, not rounded")
        << QDateTime(QDate(2024, 6, 30), QTime(23, 59, 59, 999)) << "30/06/2024 23:59:59";
    QTest::newRow("year below 1000 padded to four digits")
        << QDateTime(QDate(999, 7, 14), QTime(12, 0, 0)) << "14/07/0999 12:00:00";
}

void DateTimeTextTest::fieldsArePaddedAndOrdered()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, expected);
    QCOMPARE(formatScanDateTime(when, u'/', u':'), expected);
}

void DateTimeTextTest::separatorsAreTheRegionalOnes()
{
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 4, 7));
    // Date and time may share one separator; the blank between the two halves still keeps them
    // apart.
    QCOMPARE(formatScanDateTime(when, u'.', u'.'), QStringLiteral("05.03.2024 09.04.07"));
    QCOMPARE(formatScanDateTime(when, u'-', u':'), QStringLiteral("05-03-2024 09:04:07"));
}

void DateTimeTextTest::invalidDateTimeGivesEmptyText()
{
    // QString comparison treats null and empty text as equal, so this accepts either.
    QCOMPARE(formatScanDateTime(QDateTime(), u'/', u':'), QString());
}

void DateTimeTextTest::separatorFoundInFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QChar>("expected");
    // The QChar wrapper gives the value exactly the column's type, which Qt Test requires.
    QTest::newRow("slash date") << "dd/MM/yyyy" << QChar(u'/');
    QTest::newRow("dotted date") << "dd.MM.yy" << QChar(u'.');
    QTest::newRow("year first with dashes") << "yyyy-MM-dd" << QChar(u'-');
    QTest::newRow("colon time") << "HH:mm:ss" << QChar(u':');
    // The first character that is not a field letter is the blank after AP. Taking it would give
    // times such as "09 04 07", so the search goes on to the colon.
    QTest::newRow("blank before the fields skipped") << "AP h:mm" << QChar(u':');
    QTest::newRow("dot and blank date") << "d. M. yy" << QChar(u'.');
    // The slash lies inside quotes and is literal text, and blanks do not count, so the comma is
    // the first real separator.
    QTest::newRow("quoted literal skipped") << "d 'de/' MMM, yyyy" << QChar(u',');
    // The invisible mark U+200F stands directly before the slash and must not be taken for the
    // separator.
    QTest::newRow("right-to-left mark skipped")
        << QString::fromUtf8("d\u200F/M\u200F/yyyy") << QChar(u'/');
    QTest::newRow("no separator gives fallback") << "dMMMyyyy" << QChar(u'#');
}

void DateTimeTextTest::separatorFoundInFormat()
{
    QFETCH(QString, format);
    QFETCH(QChar, expected);
    // The fallback # occurs in none of the formats, so getting it back shows that no separator was
    // found.
    QCOMPARE(separatorInFormat(format, u'#'), expected);
}

void DateTimeTextTest::separatorOfRealLocales_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("dateSeparator");
    QTest::addColumn<QChar>("timeSeparator");
    QTest::newRow("English, United Kingdom")
        << QLocale(QLocale::English, QLocale::UnitedKingdom) << QChar(u'/') << QChar(u':');
    QTest::newRow("German, Germany")
        << QLocale(QLocale::German, QLocale::Germany) << QChar(u'.') << QChar(u':');
    QTest::newRow("Dutch, Netherlands")
        << QLocale(QLocale::Dutch, QLocale::Netherlands) << QChar(u'-') << QChar(u':');
    // Finnish writes times with a dot as well, so a colon cannot be assumed for the time.
    QTest::newRow("Finnish, Finland")
        << QLocale(QLocale::Finnish, QLocale::Finland) << QChar(u'.') << QChar(u'.');
}

void DateTimeTextTest::separatorOfRealLocales()
{
    QFETCH(QLocale, locale);
    QFETCH(QChar, dateSeparator);
    QFETCH(QChar, timeSeparator);
    // The question mark is a fallback that no row expects, so a failed search shows up as a
    // mismatch.
    QCOMPARE(separatorInFormat(locale.dateFormat(QLocale::ShortFormat), u'?'), dateSeparator);
    QCOMPARE(separatorInFormat(locale.timeFormat(QLocale::ShortFormat), u'?'), timeSeparator);
}

// Whatever the machine's region, the fields stay in place with one separator of each kind.
void DateTimeTextTest::systemSeparatorsAreUsed()
{
    const QString text = formatScanDateTime(QDateTime(QDate(2024, 3, 5), QTime(9, 4, 7)));
    // Each \D captures one non-digit, and the back-reference demands the same character again. The
    // form \g{1} is needed because a digit follows: \1 directly before 2024 would be read as a
    // different number.
    static const QRegularExpression shape(
        QStringLiteral("^05(\\D)03\\g{1}2024 09(\\D)04\\g{2}07$"));
    QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));
}

QTEST_GUILESS_MAIN(DateTimeTextTest)
#include "test_datetimetext.moc"
