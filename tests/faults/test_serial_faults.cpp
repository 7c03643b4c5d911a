#include "IntakeTestHelpers.h"
#include "PosTestInstallation.h"
#include "ProgressBetweenTurns.h"
#include "PseudoTerminalPair.h"
#include "ValidationFixture.h"

#include "data/DataModule.h"

#include "ui/FormMain.h"

#include <QDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {

// Scan lines as the scanner sends them, CR LF after each, `bytes` long at least.
QByteArray scannerStream(qsizetype bytes)
{
    QByteArray stream;
    stream.reserve(bytes + 32);
    for (int line = 0; stream.size() < bytes; ++line)
        stream += QByteArray::number(10000 + line % 90000) + "12345678      00002\r\n";
    return stream;
}

// The stream as the scan buffer holds it: each CR LF one line break.
QString asBufferText(const QByteArray& stream)
{
    return QString::fromLatin1(stream).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// The scanner's serial line under load and failing: a pseudo-terminal pair stands for the
// scanner and its cable, the real main window opens it as COM19 at start.
class SerialFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_installation = std::make_unique<PosTestInstallation>();
        m_scanner = std::make_unique<PseudoTerminalPair>(
            PseudoTerminalPair::Options{.folder = m_installation->prefix(), .name = "scanner"});
        QVERIFY(m_scanner->start());
        writeSerialPortRegistry(m_installation->prefix(),
                                {registryValueLine(m_scanner->programEnd(), "COM19")});
        m_window = std::make_unique<TfrmMain>();
        m_window->setMessagePresenter(
            [this](const OperatorMessage& message) { m_messages << message.text; });
        m_window->FormShow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_window->ComPort1.isOpen());
    }
    void cleanup()
    {
        if (m_sender && !m_sender->wait(10000)) {
            // The window stopped reading and the sender is stuck on a full line: pull the plug.
            ::kill(pid_t(m_scanner->processId()), SIGTERM);
            m_sender->wait();
        }
        m_sender.reset();
        m_window.reset();
        m_scanner.reset();
        m_installation.reset();
        m_messages.clear();
    }

    void megabyteBurstIsAppendedPieceByPiece();
    void scannerUnpluggedMidTransfer();
    void scansArriveWhileALongPassRuns();

private:
    // Sends the bytes into the scanner's end of the line from a thread of its own, as fast as
    // the line takes them, while this thread handles the window's events.
    void sendInBackground(const QByteArray& bytes)
    {
        m_sender.reset(QThread::create([this, bytes] { m_sent = m_scanner->send(bytes); }));
        m_sender->start();
    }

    std::unique_ptr<PosTestInstallation> m_installation;
    std::unique_ptr<PseudoTerminalPair> m_scanner;
    std::unique_ptr<TfrmMain> m_window;
    std::unique_ptr<QThread> m_sender;
    std::atomic<bool> m_sent = false;
    QStringList m_messages;
};

// A megabyte burst into a buffer that already holds a long count not yet validated: each piece
// that arrives is added at the end and nothing else changes, so an append costs the same however
// long the buffer is and the text is held once. Setting the whole text again for each piece, as a
// plain reading of the receive handler would, replaces the buffer at every piece, stalls the
// window more with every one and falls behind the line.
void SerialFaultsTest::megabyteBurstIsAppendedPieceByPiece()
{
    const QString earlierScans = asBufferText(scannerStream(5 << 20));
    const QByteArray burst = scannerStream(1 << 20);
    const QString expected = earlierScans + asBufferText(burst);
    QPlainTextEdit& buffer = *m_window->Memo1;
    buffer.setPlainText(earlierScans);
    int length = buffer.document()->characterCount() - 1;
    int pieces = 0;
    QStringList otherChanges;
    connect(
        buffer.document(), &QTextDocument::contentsChange, this,
        [&](int position, int removed, int added) {
            if (position == length && removed == 0)
                ++pieces;
            else
                otherChanges << QStringLiteral("%1 -%2 +%3").arg(position).arg(removed).arg(added);
            length += added - removed;
        });
    sendInBackground(burst);

    // A change that is not an append fails at once, without waiting for the rest of the burst.
    QTRY_VERIFY_WITH_TIMEOUT(
        buffer.document()->characterCount() > expected.size() || !otherChanges.isEmpty(), 60000);
    QCOMPARE(otherChanges, QStringList());
    QCOMPARE(buffer.toPlainText(), expected);
    // The line holds far less than a megabyte: the burst cannot arrive in a single read.
    QVERIFY2(pieces > 1, qPrintable(QString::number(pieces)));
    QVERIFY(m_sender->wait(10000) && m_sent);
    QCOMPARE(m_messages, QStringList());
}

// A pass of 20,000 lines handles the window's events as it goes: it yields every few milliseconds,
// so no half of the lines runs between two turns of the event loop on any machine, while a pass
// that never yields shows all its rows in one step. A scan that arrives meanwhile reaches the
// buffer behind the lines being examined and stays there for the next pass.
void SerialFaultsTest::scansArriveWhileALongPassRuns()
{
    m_installation->createDatabase(validationFixtureSql);
    m_installation->writeDefaultSettings();
    QDir().mkpath(m_installation->prefix() + "/drive_c/Temp");
    TDM1 dm(*m_window, m_window->session().currentItem);
    QVERIFY(!dm.connectionFailed());
    m_window->setDataModule(&dm);
    constexpr int lineCount = 20000;
    QStringList lines;
    for (int line = 0; line < lineCount; ++line)
        lines << scanLine("101", "12345678", "00001");
    m_window->Memo1->setPlainText(lines.join(u'\n') + u'\n');
    const QByteArray late = "102  12345678      00002\r\n";
    QTimer::singleShot(0, this, [&] { sendInBackground(late); });

    ProgressBetweenTurns readyRows([&] { return qint64(m_window->SGAllGood->rowCountValue()); });
    readyRows.start();
    m_window->Button4Click();
    readyRows.stop();
    QVERIFY2(readyRows.largestStep() <= lineCount / 2,
             qPrintable(QStringLiteral("%1 lines between two turns of the event loop")
                            .arg(readyRows.largestStep())));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Memo1->toPlainText().isEmpty(), 10000);
    QCOMPARE(m_window->Memo1->toPlainText(), asBufferText(late));
    QCOMPARE(m_window->SGAllGood->rowCountValue(), lineCount + 2);
    m_window->setDataModule(nullptr);
}

// The scanner's cable is pulled while it sends: one message, the port closed, what arrived
// kept; plugged in again and picked again, the port delivers once more.
void SerialFaultsTest::scannerUnpluggedMidTransfer()
{
    const QByteArray stream = scannerStream(4 << 20);
    const QString sent = asBufferText(stream);
    QPlainTextEdit& buffer = *m_window->Memo1;
    sendInBackground(stream);
    QTRY_VERIFY(buffer.document()->characterCount() > 1000);
    m_scanner->stop(); // the sender's next write fails: the line is gone
    QVERIFY(m_sender->wait(10000));
    QVERIFY(!m_sent);

    QTRY_COMPARE(m_messages, QStringList{"Unable to read from com port (Error: 5)"});
    QVERIFY(!m_window->ComPort1.isOpen());
    const QString received = buffer.toPlainText();
    QVERIFY(received.size() > 1000 && received.size() < sent.size());
    QVERIFY2(sent.startsWith(received), "the received text was changed or doubled");

    QVERIFY(m_scanner->start());
    emit m_window->ComComboBox1->activated(m_window->ComComboBox1->currentIndex());
    QVERIFY(m_window->ComPort1.isOpen());
    QVERIFY(m_scanner->send("\r\n20001  12345678      00003\r\n"));
    QTRY_COMPARE(buffer.toPlainText(), received + "\n20001  12345678      00003\n");
    QCOMPARE(m_messages.size(), 1);
}

QTEST_MAIN(SerialFaultsTest)
#include "test_serial_faults.moc"
