#include "DialogAnswers.h"
#include "MainWindowFixture.h"
#include "ValidationFixture.h"

#include <QMessageBox>
#include <QTest>

#include <optional>

// Closing the main window never silently drops scans that were not uploaded.
class ClosingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_installation.createDatabase(validationFixtureSql); }
    void init()
    {
        m_installation.writeDefaultSettings();
        m_fixture.emplace(m_installation);
        m_fixture->window->show();
    }
    void cleanup() { m_fixture.reset(); }

    void emptyWindowClosesAtOnce();
    void totalRowAloneClosesAtOnce();
    void unsavedWorkAsksFirst_data();
    void unsavedWorkAsksFirst();
    void endOfSessionClosesTheQuestionAndTheWindow();

private:
    PosTestInstallation m_installation;
    std::optional<MainWindowFixture> m_fixture;
};

void ClosingTest::emptyWindowClosesAtOnce()
{
    QVERIFY(m_fixture->window->close());
    QVERIFY(!m_fixture->window->isVisible());
}

void ClosingTest::totalRowAloneClosesAtOnce()
{
    m_fixture->window->Button4Click(); // an empty pass leaves only a Total row
    QVERIFY(m_fixture->window->close());
}

void ClosingTest::unsavedWorkAsksFirst_data()
{
    QTest::addColumn<QString>("bufferText");
    QTest::addColumn<QStringList>("validatedLines");
    QTest::addColumn<bool>("quit");

    const QString ready = scanLine("101", "12345678", "00001");
    const QString failing = scanLine("101", "999999999001", "00001");
    QTest::newRow("scan buffer, answered No") << "101  unvalidated" << QStringList() << false;
    QTest::newRow("scan buffer, answered Yes") << "101  unvalidated" << QStringList() << true;
    QTest::newRow("ready rows, answered No") << QString() << QStringList{ready} << false;
    QTest::newRow("error rows, answered No") << QString() << QStringList{failing} << false;
}

void ClosingTest::unsavedWorkAsksFirst()
{
    QFETCH(QString, bufferText);
    QFETCH(QStringList, validatedLines);
    QFETCH(bool, quit);

    TfrmMain& window = *m_fixture->window;
    window.Memo1->setPlainText(validatedLines.join('\n'));
    window.Button4Click();
    window.Memo1->setPlainText(bufferText);
    const int readyRows = window.SGAllGood->rowCountValue();

    const MessageBoxAnswers answers(quit ? QMessageBox::Yes : QMessageBox::No);
    QCOMPARE(window.close(), quit);

    QCOMPARE(answers.texts(),
             QStringList{"There are scans that have not been uploaded. Quit anyway?"});
    QCOMPARE(window.isVisible(), !quit);
    QCOMPARE(window.Memo1->toPlainText(), bufferText);
    QCOMPARE(window.SGAllGood->rowCountValue(), readyRows);
}

// The session ends (a signal) while the question is open: the question goes, and the window closes
// without asking again, keeping the count for the next start.
void ClosingTest::endOfSessionClosesTheQuestionAndTheWindow()
{
    TfrmMain& window = *m_fixture->window;
    window.Memo1->setPlainText(QStringLiteral("101  unvalidated"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            window.closeForSignal();
        }
    });
    poll.start(10);
    QVERIFY(!window.close()); // the question, taken away
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(window.countKeptForNextStart());
    QCOMPARE(m_fixture->messages, QStringList());
}

QTEST_MAIN(ClosingTest)
#include "test_closing.moc"
