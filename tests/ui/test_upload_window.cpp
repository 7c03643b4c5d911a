/*
 * Drives the upload from the main window against a test database, with a file in place of the
 * printer, and compares the messages shown, the window's grids and fields, the stock_take rows and
 * the printed text. Before each test, init builds an installation and a window on it. validate
 * then puts scan lines in the buffer and runs a pass, a click on Button1 uploads the ready rows,
 * and stockTakeQuantity reads back what was saved. The tests differ in where that path is
 * disturbed: the printer, the commit, a quantity, a bay, the answer to a commit, or the scanner
 * while the upload waits.
 */
#include "CommitRefusal.h"
#include "MainFormFields.h"
#include "MainWindowFixture.h"
#include "SupportLogEvents.h"
#include "ValidationFixture.h"

#include "count/CountSession.h"
#include "platform/SupportLog.h"
#include "scan/ResultGrids.h"
#include "upload/StockTakeUpload.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace ResultGrids;

// The Upload command as the operator runs it from the main window.
class UploadWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // The window is built on the installation, so the installation comes first, and cleanup takes
    // them down the other way round. The added SQL makes the database refuse a commit for bay 777.
    // Printer_COM points at a plain file so that a test can read what was printed, or see from its
    // absence that nothing was.
    void init()
    {
        m_installation.emplace();
        m_installation->createDatabase(validationFixtureSql + commitRefusedForBay777Sql);
        m_installation->writeDefaultSettings();
        m_fixture.emplace(*m_installation);
        window().Printer_COM = m_installation->prefix() + "/printer.txt";
    }
    void cleanup()
    {
        m_fixture.reset();
        m_installation.reset();
    }

    void uploadCommitsPrintsAndStartsAfresh();
    void printerFailureStillCommits();
    void failedUploadKeepsEverythingForARetry();
    void failedCommitPrintsNothingAndLeavesNothingToCommit();
    void bayThatIsNotANumberIsCorrectedInPlaceAndUploads();
    void settledUploadShowsTheCountAfresh_data();
    void settledUploadShowsTheCountAfresh();
    void cutTransferDuringAWaitForAnotherStationIsToldAfterTheUpload();

private:
    TfrmMain& window() { return *m_fixture->window; }
    // The sum over no rows is null in SQL. coalesce turns it into 0, so a bay without any saved
    // rows gives 0.
    qint64 stockTakeQuantity(const QString& location)
    {
        TDM1& dm = *m_fixture->dm;
        dm.IBQuery1.open(
            QStringLiteral(
                "select coalesce(sum(qty), 0) as qty from stock_take where location = ?"),
            {location});
        return dm.IBQuery1.fieldAsInteger(QStringLiteral("qty"));
    }
    // Replaces whatever the buffer held, then runs the pass through the button's handler without a
    // simulated click.
    void validate(const QStringList& lines)
    {
        window().Memo1->setPlainText(lines.join('\n'));
        window().Button4Click();
    }

    std::optional<PosTestInstallation> m_installation;
    std::optional<MainWindowFixture> m_fixture;
};

void UploadWindowTest::uploadCommitsPrintsAndStartsAfresh()
{
    validate({scanLine("101", "123456789974", "00003"), scanLine("101", "123456789974", "00004")});
    window().TextBox1->setText(QStringLiteral("Alice"));
    QTest::mouseClick(window().Button1, Qt::LeftButton);

    QCOMPARE(m_fixture->messages, QStringList());
    // Two lines for the same bay and item add up: 3 + 4 = 7.
    QCOMPARE(stockTakeQuantity(QStringLiteral("101")), qint64(7));
    QCOMPARE(window().SGAllGood->rowCountValue(), 2);
    QCOMPARE(window().SGAllGood->cell(ReadyColumn::ItemCode, 0), QStringLiteral("ItemCode"));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("0"));
    QCOMPARE(window().TextBox1->text(), QString());
    QFile printed(window().Printer_COM);
    QVERIFY(printed.open(QIODevice::ReadOnly));
    QVERIFY(printed.readAll().contains("Scanned by :Alice\r\n"));

    // The bay now counts as scanned.
    validate({scanLine("101", "123456789974", "00001")});
    QCOMPARE(window().SGErrors->cell(ErrorColumn::Reason, 1),
             QStringLiteral("Bay Already Scanned"));
}

void UploadWindowTest::printerFailureStillCommits()
{
    // With no device name, printing fails after the rows are saved. The count must be cleared all
    // the same: if it were kept, the same rows could be uploaded twice.
    window().Printer_COM.clear();
    validate({scanLine("102", "12345678", "00002")});
    QTest::mouseClick(window().Button1, Qt::LeftButton);
    QCOMPARE(m_fixture->messages, QStringList{"Error Printing"});
    QCOMPARE(m_fixture->informativeTexts,
             QStringList{"No printer device is set: the POS setting \"Printer Port\" is empty\n\n"
                         "The stock-take rows were saved."});
    // The upload ended its own transaction: the rows are committed.
    QVERIFY(!m_fixture->dm->UploadTransaction.inTransaction());
    QCOMPARE(stockTakeQuantity(QStringLiteral("102")), qint64(2));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("0"));
}

// Printing comes after the commit: no bay sheet for rows that were never saved.
void UploadWindowTest::failedCommitPrintsNothingAndLeavesNothingToCommit()
{
    // Both bays go up in one transaction, so the refusal of 777 must take the good row of bay 105
    // with it.
    validate({scanLine("777", "12345678", "00002"), scanLine("105", "12345678", "00003")});
    window().TextBox1->setText(QStringLiteral("Cy"));
    QTest::mouseClick(window().Button1, Qt::LeftButton);

    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(m_fixture->messages.first().contains("refused by the test database"),
             qPrintable(m_fixture->messages.first()));
    QVERIFY(!QFile::exists(window().Printer_COM));
    // Nothing was cleared: the heading, two ready rows and the Total row make 4, and the counter
    // still shows 2 + 3 = 5.
    QCOMPARE(window().SGAllGood->rowCountValue(), 4);
    QCOMPARE(window().StaticText1->text(), QStringLiteral("5"));
    QCOMPARE(window().TextBox1->text(), QStringLiteral("Cy"));
    QCOMPARE(stockTakeQuantity(QStringLiteral("105")), qint64(0));

    // The refused rows are gone from the transaction: the next count commits alone.
    window().Button2Click();
    validate({scanLine("106", "12345678", "00001")});
    QTest::mouseClick(window().Button1, Qt::LeftButton);
    QCOMPARE(m_fixture->messages.size(), 1);
    QCOMPARE(stockTakeQuantity(QStringLiteral("777")), qint64(0));
    QCOMPARE(stockTakeQuantity(QStringLiteral("105")), qint64(0));
    QCOMPARE(stockTakeQuantity(QStringLiteral("106")), qint64(1));
}

void UploadWindowTest::failedUploadKeepsEverythingForARetry()
{
    validate({scanLine("103", "12345678", "00002"), scanLine("104", "12345678", "00005")});
    window().TextBox1->setText(QStringLiteral("Bob"));
    // Row 2 is bay 104, below the heading and bay 103. Its quantity cannot be read as a number, so
    // the upload fails with a good row ahead of the bad one.
    window().SGAllGood->setCell(ReadyColumn::Quantity, 2, QStringLiteral("five"));
    QTest::mouseClick(window().Button1, Qt::LeftButton);

    QCOMPARE(m_fixture->messages.size(), 1);
    QVERIFY2(m_fixture->messages.first().contains("five"), qPrintable(m_fixture->messages.first()));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("7"));
    QCOMPARE(window().TextBox1->text(), QStringLiteral("Bob"));
    QCOMPARE(window().SGAllGood->rowCountValue(), 4);

    window().SGAllGood->setCell(ReadyColumn::Quantity, 2, QStringLiteral("5"));
    QTest::mouseClick(window().Button1, Qt::LeftButton);
    QCOMPARE(m_fixture->messages.size(), 1);
    // Bay 103 must hold 2, not 4: had the failed attempt kept its good row, the retry would have
    // added it a second time.
    QCOMPARE(stockTakeQuantity(QStringLiteral("103")), qint64(2));
    QCOMPARE(stockTakeQuantity(QStringLiteral("104")), qint64(5));
}

// Such a row in the ready grid, which cannot be edited, would refuse the whole upload.
void UploadWindowTest::bayThatIsNotANumberIsCorrectedInPlaceAndUploads()
{
    validate({scanLine("AB", "123456789974", "00002"), scanLine("XY", "123456789974", "00003"),
              scanLine("105", "12345678", "00002")});
    // The cells keep the padding of the scan line, 5 characters for the bay and 14 for the item.
    // mid(1) leaves out the first column.
    QCOMPARE(window().SGErrors->rowCells(1).mid(1),
             QStringList({"AB   ", "123456789974  ", "2", "Bay Already Scanned"}));
    QCOMPARE(window().SGErrors->rowCells(2).mid(1),
             QStringList({"XY   ", "123456789974  ", "00003", "Error"}));
    QCOMPARE(window().SGAllGood->rowCountValue(), 3); // bay 105 and the Total row

    window().Button5Click();
    // A recheck without a correction gives both rows the same reason and leaves the counter at 2,
    // the quantity of bay 105 alone.
    QCOMPARE(window().SGErrors->cell(ErrorColumn::Reason, 1),
             QStringLiteral("Error. Please Fix and Resubmit"));
    QCOMPARE(window().SGErrors->cell(ErrorColumn::Reason, 2),
             QStringLiteral("Error. Please Fix and Resubmit"));
    QCOMPARE(window().StaticText1->text(), QStringLiteral("2"));

    window().SGErrors->setCell(ErrorColumn::Location, 1, QStringLiteral("107"));
    window().SGErrors->setCell(ErrorColumn::Location, 2, QStringLiteral("106"));
    window().Button5Click();
    // The heading and one more row are what remains: both errors have moved to the ready grid,
    // which brings the counter to 2 + 2 + 3 = 7.
    QCOMPARE(window().SGErrors->rowCountValue(), 2);
    QCOMPARE(window().StaticText1->text(), QStringLiteral("7"));

    QTest::mouseClick(window().Button1, Qt::LeftButton);
    QCOMPARE(m_fixture->messages, QStringList());
    QCOMPARE(stockTakeQuantity(QStringLiteral("105")), qint64(2));
    QCOMPARE(stockTakeQuantity(QStringLiteral("106")), qint64(3));
    QCOMPARE(stockTakeQuantity(QStringLiteral("107")), qint64(2));
}

void UploadWindowTest::settledUploadShowsTheCountAfresh_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("printerWorks");
    QTest::newRow("Validate") << "Validate" << true;
    QTest::newRow("Recheck Errors, no printer") << "Recheck Errors" << false;
    QTest::newRow("Print Bay") << "Print Bay" << true;
}

// An upload whose commit went through while its answer was lost is in doubt until a command that
// needs the database settles it; the count then starts afresh, and whichever command it was, the
// window shows that: an empty ready grid, a counter at 0 and no scanner user. The upload's bay
// reports are printed then, and the operator is told what became of the upload once the command
// has returned: that it was saved, and that its reports were printed or why not.
void UploadWindowTest::settledUploadShowsTheCountAfresh()
{
    QFETCH(QString, command);
    QFETCH(bool, printerWorks);
    if (!printerWorks)
        window().Printer_COM = m_installation->prefix() + "/no-such-folder/printer.txt";
    window().AllowBayPrint = true;
    // Bay 130 becomes the upload. The quantity "0000x" of bay 131 is not a number, so that line
    // stays an error row and shows at the end that settling leaves the errors alone.
    validate({scanLine("130", "12345678", "00002"), scanLine("131", "0000x", "00001")});
    window().TextBox1->setText(QStringLiteral("Ann"));
    CountSession& count = window().session();
    // Builds the doubtful state by hand. The copy is taken before the upload, so it still holds
    // the ready row; uploadReadyRows then commits, and its callback puts the transaction number
    // into the copy. Restoring that copy gives a session that has the row and the number but not
    // the outcome, just as if the answer had been lost.
    CountState state = count.state();
    QStringList uploaded;
    uploadReadyRows(
        *m_fixture->dm, count.ready(), uploaded, [](const QList<int>&) {},
        [&](qint64 transaction, const UploadedRows&) { state.uploadInDoubt = transaction; });
    count.restore(state);
    window().showCount();
    QCOMPARE(window().StaticText1->text(), QStringLiteral("2"));

    // The Print Bay prompt is cancelled once it opens.
    QTimer cancelPrompt;
    // The prompt is modal, so the click below does not return until it closes. The timer goes on
    // firing in the prompt's own event loop and rejects it there. When no modal dialog is open, it
    // does nothing.
    connect(&cancelPrompt, &QTimer::timeout, this, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    cancelPrompt.start(10);
    const QHash<QString, QPushButton*> buttons{{QStringLiteral("Validate"), window().Button4},
                                               {QStringLiteral("Recheck Errors"), window().Button5},
                                               {QStringLiteral("Print Bay"), window().Button8}};
    const QString logPath = m_installation->prefix() + QStringLiteral("/support.log");
    {
        SupportLog log(logPath);
        buttons.value(command)->click();
    }
    const QStringList settled = supportLogEvents(logPath).filter(QStringLiteral("Upload"));
    QCOMPARE(settled.size(), 1);
    const QString settledAs =
        QStringLiteral("Upload in doubt (transaction %1): saved; ").arg(*state.uploadInDoubt);
    // With a printer the whole line is known and compared in full. Without one a reason follows,
    // so only the start is compared.
    QVERIFY2(printerWorks ? settled.first() == settledAs + QStringLiteral("1 reports printed")
                          : settled.first().startsWith(
                                settledAs + QStringLiteral("0 reports printed, then printing "
                                                           "failed: ")),
             qPrintable(settled.first()));

    QVERIFY(!count.uploadInDoubt());
    QCOMPARE(m_fixture->messages,
             QStringList{"The last upload, which could not be confirmed, was saved."});
    const QString& told = m_fixture->informativeTexts.constFirst();
    QVERIFY2(told.startsWith(QStringLiteral("Its 1 ready rows are in the stock-take table, so the "
                                            "count starts afresh. ")),
             qPrintable(told));
    if (printerWorks) {
        QVERIFY2(told.endsWith(QStringLiteral("The reports of its bays (130) were printed.")),
                 qPrintable(told));
        QFile printed(window().Printer_COM);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QVERIFY(printed.readAll().contains("Location   :130"));
    } else {
        QVERIFY2(
            told.contains(QStringLiteral("The reports of its bays (130) were not printed: ")) &&
                told.endsWith(QStringLiteral(" Print them with Print Bay.")),
            qPrintable(told));
    }
    // 2 and not 4: settling must find the row already in the table and not insert it again.
    QCOMPARE(stockTakeQuantity(QStringLiteral("130")), qint64(2));
    // The heading row and one row without a bay: the blank row, or the Total row of a pass.
    QCOMPARE(window().SGAllGood->rowCountValue(), 2);
    QCOMPARE(window().SGAllGood->cell(ReadyColumn::Location, 1), QString());
    QCOMPARE(window().StaticText1->text(), QStringLiteral("0"));
    QCOMPARE(count.scannerUser(), QString());
    QCOMPARE(window().TextBox1->text(), QString());
    QCOMPARE(window().SGErrors->cell(ErrorColumn::Location, 1), QStringLiteral("131  "));
}

// The scanner is unplugged while the upload waits for another station's upload to end. Its
// message waits for the upload to return: a box in the middle of it would hold the tables
// reserved, and every other station's upload with them, for as long as the operator left it.
void UploadWindowTest::cutTransferDuringAWaitForAnotherStationIsToldAfterTheUpload()
{
    validate({scanLine("108", "12345678", "00002")});
    MainFormFields otherFields;
    TDM1 otherStation(otherFields, otherFields);
    // This open transaction is what the window's upload has to wait for. The commit in the timer
    // below ends it.
    otherStation.UploadTransaction.startTransaction();
    MainFormFields thirdFields;
    TDM1 thirdStation(thirdFields, thirdFields);

    ScannerTransfer cut;
    cut.add(QStringLiteral("109  123456789974  00001\n109  1234"), 0);
    QTimer whileWaiting;
    whileWaiting.callOnTimeout([&] {
        // Polls until the upload is waiting, then stops itself so that the rest happens once. The
        // commit comes last: it lets the upload go on, so the failure must be reported before it
        // to fall within the wait. The timer can fire here because the wait keeps handling events.
        if (!window().session().afterCommand().waitingForDatabase())
            return;
        whileWaiting.stop();
        window().ComPort1RxChar(QStringLiteral("109  123456789974  00001\n109  1234"));
        window().ComPort1ReceiveFailed(QStringLiteral("Unable to read from com port"), cut);
        otherStation.UploadTransaction.commit();
    });
    whileWaiting.start(10);

    QStringList told;
    bool uploadedWhenTold = false;
    bool thirdStationHeldUp = false;
    // Runs at the moment the message appears and only notes what it sees, because a failed check
    // in here would return from the lambda and not from the test. thirdStation looks for bay 108
    // in the table, then starts an upload transaction of its own, where a StockTakeError counts as
    // being held up. The rollback ends that transaction without saving anything.
    window().setMessagePresenter([&](const OperatorMessage& message) {
        told << message.text;
        IBQuery& query = thirdStation.IBQuery1;
        query.open(QStringLiteral("select count(*) as found from stock_take where location = ?"),
                   {QStringLiteral("108")});
        uploadedWhenTold = query.fieldAsInteger(QStringLiteral("found")) > 0;
        query.close();
        // Another station's upload does not wait for this message.
        try {
            thirdStation.UploadTransaction.startTransaction();
            thirdStation.UploadTransaction.rollback();
        } catch (const StockTakeError&) {
            thirdStationHeldUp = true;
        }
    });
    QTest::mouseClick(window().Button1, Qt::LeftButton);

    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(QStringLiteral("Unable to read from com port")),
             qPrintable(told.first()));
    QVERIFY(uploadedWhenTold);
    QVERIFY(!thirdStationHeldUp);
    // The line the failure cut short came after the upload and left the buffer again.
    QCOMPARE(window().Memo1->toPlainText(), QStringLiteral("109  123456789974  00001\n"));
}

QTEST_MAIN(UploadWindowTest)
#include "test_upload_window.moc"
