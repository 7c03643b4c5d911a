#include "DialogAnswers.h"
#include "MainWindowFixture.h"
#include "ValidationFixture.h"

#include "count/CountJournal.h"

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
    void cleanup()
    {
        m_fixture.reset();
        m_journal.reset();
    }

    void emptyWindowClosesAtOnce();
    void totalRowAloneClosesAtOnce();
    void unsavedWorkAsksFirst_data();
    void unsavedWorkAsksFirst();
    void endOfSessionClosesTheQuestionAndTheWindow();

private:
    PosTestInstallation m_installation;
    std::optional<MainWindowFixture> m_fixture;
    // Outlives the window's count, which writes to it.
    std::optional<CountJournal> m_journal;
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
    QTest::addColumn<bool>("journaled");
    QTest::addColumn<QMessageBox::StandardButton>("answer");

    const QString ready = scanLine("101", "12345678", "00001");
    const QString failing = scanLine("101", "999999999001", "00001");
    QTest::newRow("scan buffer, Stay")
        << "101  unvalidated" << QStringList() << true << QMessageBox::Cancel;
    QTest::newRow("scan buffer, Discard")
        << "101  unvalidated" << QStringList() << true << QMessageBox::Discard;
    QTest::newRow("ready rows, Keep for Next Start")
        << QString() << QStringList{ready} << true << QMessageBox::Save;
    QTest::newRow("error rows, Stay")
        << QString() << QStringList{failing} << true << QMessageBox::Cancel;
    QTest::newRow("no journal, Discard")
        << "101  unvalidated" << QStringList() << false << QMessageBox::Discard;
}

// The question offers to keep the count for the next start (when the journal holds it), to discard
// it, or to stay; the window closes on the first two, and the run leaves the count behind only on
// the first.
void ClosingTest::unsavedWorkAsksFirst()
{
    QFETCH(QString, bufferText);
    QFETCH(QStringList, validatedLines);
    QFETCH(bool, journaled);
    QFETCH(QMessageBox::StandardButton, answer);

    TfrmMain& window = *m_fixture->window;
    if (journaled)
        window.session().keepJournal(m_journal.emplace());
    window.Memo1->setPlainText(validatedLines.join('\n'));
    window.Button4Click();
    window.Memo1->setPlainText(bufferText);
    const int readyRows = window.SGAllGood->rowCountValue();

    bool keepOffered = false;
    const MessageBoxAnswers answers(answer, [&keepOffered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        keepOffered = box->button(QMessageBox::Save) != nullptr;
    });
    const bool quit = answer != QMessageBox::Cancel;
    QCOMPARE(window.close(), quit);

    QCOMPARE(answers.texts(),
             QStringList{"There are scans that have not been uploaded. Quit anyway?"});
    QCOMPARE(keepOffered, journaled);
    QCOMPARE(answers.informativeTexts().constFirst().contains(
                 QStringLiteral("It cannot be kept for the next start")),
             !journaled);
    QCOMPARE(window.isVisible(), !quit);
    QCOMPARE(window.countKeptForNextStart(), answer == QMessageBox::Save);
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
