/*
 * Checks where the POS prefix folder is found and how Windows path texts become paths below it.
 * The functions under test take the prefix from the process environment, so every test first puts
 * POS_PREFIX into a known state through a local EnvironmentGuard. The mapping tests take their
 * rows from the partner method ending in _data and run once for each row.
 */
#include "PlatformTestHelpers.h"
#include "platform/FixedPaths.h"

#include <QTest>

class FixedPathsTest : public QObject
{
    Q_OBJECT

private slots:
    void prefixComesFromEnvironment();
    void prefixDefaultsUnderHome_data();
    void prefixDefaultsUnderHome();
    void windowsPathMapsUnderPrefix_data();
    void windowsPathMapsUnderPrefix();
    void otherTextStaysAsWritten_data();
    void otherTextStaysAsWritten();
    void registryFilesLieInPrefix();
};

void FixedPathsTest::prefixComesFromEnvironment()
{
    EnvironmentGuard prefix("POS_PREFIX", "/srv/pos");
    QCOMPARE(posPrefix(), QStringLiteral("/srv/pos"));
}

void FixedPathsTest::prefixDefaultsUnderHome_data()
{
    QTest::addColumn<bool>("setEmpty");
    QTest::newRow("POS_PREFIX unset") << false;
    QTest::newRow("POS_PREFIX set but empty") << true;
}

void FixedPathsTest::prefixDefaultsUnderHome()
{
    QFETCH(bool, setEmpty);
    // HOME is pinned as well, because the fallback is built from it: /home/counter gives
    // /home/counter/.pos.
    EnvironmentGuard home("HOME", "/home/counter");
    EnvironmentGuard prefix("POS_PREFIX");
    // Unset and set but empty are two different states of the environment, and both must lead to
    // the fallback.
    if (setEmpty)
        qputenv("POS_PREFIX", "");
    else
        qunsetenv("POS_PREFIX");
    QCOMPARE(posPrefix(), QStringLiteral("/home/counter/.pos"));
}

void FixedPathsTest::windowsPathMapsUnderPrefix_data()
{
    QTest::addColumn<QString>("windowsPath");
    QTest::addColumn<QString>("expected");
    QTest::newRow("settings file, case of the rest kept")
        << "c:\\program files\\Osterlane\\Point of Sale\\pos.ini"
        << "/p/drive_c/program files/Osterlane/Point of Sale/pos.ini";
    QTest::newRow("upper-case drive letter") << "C:\\Temp\\ScannerDump.log"
                                             << "/p/drive_c/Temp/ScannerDump.log";
    QTest::newRow("forward slashes") << "c:/Temp/x.log"
                                     << "/p/drive_c/Temp/x.log";
    QTest::newRow("mixed separators") << "c:\\a/b\\c"
                                      << "/p/drive_c/a/b/c";
    QTest::newRow("other drive letter in lower case") << "D:\\Data\\pos.fdb"
                                                      << "/p/drive_d/Data/pos.fdb";
    QTest::newRow("file in drive root") << "c:\\ClearedErrors.log"
                                        << "/p/drive_c/ClearedErrors.log";
    // Nothing follows the colon, so the result is the drive folder without a trailing slash.
    QTest::newRow("bare drive") << "c:"
                                << "/p/drive_c";
}

void FixedPathsTest::windowsPathMapsUnderPrefix()
{
    QFETCH(QString, windowsPath);
    QFETCH(QString, expected);
    EnvironmentGuard prefix("POS_PREFIX", "/p");
    QCOMPARE(mapWindowsPath(windowsPath), expected);
}

void FixedPathsTest::otherTextStaysAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("server and path") << "server:/data/pos.fdb";
    QTest::newRow("server with port and drive path") << "host/3051:c:\\data\\pos.fdb";
    // Starts like a drive, but unlike the bare "c:" the colon is followed by neither a separator
    // nor the end of the text.
    QTest::newRow("one-letter host name without separator") << "h:pos.fdb";
    QTest::newRow("relative name") << "pos.fdb";
    QTest::newRow("unix device") << "/dev/ttyUSB0";
    QTest::newRow("windows port name") << "COM1";
    QTest::newRow("empty text") << "";
    // The separator is there, but a digit is no drive letter.
    QTest::newRow("digit before colon") << "1:\\x";
}

void FixedPathsTest::otherTextStaysAsWritten()
{
    QFETCH(QString, text);
    EnvironmentGuard prefix("POS_PREFIX", "/p");
    QCOMPARE(mapWindowsPath(text), text);
}

void FixedPathsTest::registryFilesLieInPrefix()
{
    // The trailing slash tests the joining: the results must hold one slash, not "/p//user.reg".
    EnvironmentGuard prefix("POS_PREFIX", "/p/");
    QCOMPARE(userRegistryPath(), QStringLiteral("/p/user.reg"));
    QCOMPARE(systemRegistryPath(), QStringLiteral("/p/system.reg"));
}

QTEST_GUILESS_MAIN(FixedPathsTest)
#include "test_fixedpaths.moc"
