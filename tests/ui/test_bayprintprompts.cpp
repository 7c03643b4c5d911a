/*
 * Runs the bay printing dialogs and the whole print command against scripted operator answers. An
 * event filter on the application catches each dialog as it is shown, records its title and text,
 * and queues the next answer, which runs while the tested call still waits inside the dialog. The
 * first tests call the location prompt and the question on their own. The last one uploads a row
 * for bay 12, runs the command, and compares the dialogs, the support log, the error raised and
 * the printed file. An answerer must exist before the tested call, because it sees only dialogs
 * shown during its own life.
 */
#include "SupportLogEvents.h"
#include "UploadFixture.h"

#include "platform/Errors.h"
#include "platform/SupportLog.h"
#include "ui/BayPrintPrompts.h"
#include "upload/StockTakeUpload.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

using Answer = std::function<void(QDialog*)>;

// Answers the modal dialogs that the code under test opens, one scripted answer per dialog in
// order, from inside the dialog's own event loop. Each dialog's title and text are recorded; a
// dialog past the end of the script is recorded and rejected.
class DialogAnswerer : public QObject
{
public:
    explicit DialogAnswerer(QList<Answer> answers) : m_answers(std::move(answers))
    {
        // A filter on the application object sees the events of its widgets, so a dialog that the
        // tested code creates for itself is caught without a pointer to it.
        qApp->installEventFilter(this);
    }
    ~DialogAnswerer() override { qApp->removeEventFilter(this); }

    // One "title: text" entry per dialog, in the order shown. Tests compare the whole list, so an
    // unexpected extra dialog fails them too.
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // A dialog embedded in another widget is not a window and is passed over, so it uses up no
        // answer.
        if (event->type() != QEvent::Show || !dialog || !dialog->isWindow())
            return false;
        shown << dialog->windowTitle() + QStringLiteral(": ") + textOf(dialog);
        // Answers are taken from the front, so the second dialog gets the second answer. The
        // reject after the script's end keeps an unexpected dialog from blocking the tested call
        // for good.
        const Answer answer = m_answers.isEmpty() ? Answer([](QDialog* open) { open->reject(); })
                                                  : m_answers.takeFirst();
        // The Show event arrives before the dialog has begun to wait for input, so the answer is
        // put off until its event loop runs. With the dialog as context, the timer does nothing if
        // the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog, answer] { answer(dialog); });
        return false;
    }

private:
    static QString textOf(QDialog* dialog)
    {
        // An input dialog keeps its wording in a label and a message box in its text. Another kind
        // of dialog gives an empty string, and its entry ends after the colon.
        if (auto* prompt = qobject_cast<QInputDialog*>(dialog))
            return prompt->labelText();
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            return box->text();
        return {};
    }

    QList<Answer> m_answers;
};

// Sets the text as a whole instead of key by key, so blanks at either end reach the prompt exactly
// as given.
Answer typeLocation(const QString& text)
{
    return [text](QDialog* dialog) {
        auto* prompt = qobject_cast<QInputDialog*>(dialog);
        QVERIFY(prompt);
        prompt->setTextValue(text);
        prompt->accept();
    };
}

// Enters 12 before rejecting, so a prompt that returned its text in spite of the cancel would give
// "12" and not the empty text expected.
Answer cancelPrompt()
{
    return [](QDialog* dialog) {
        qobject_cast<QInputDialog*>(dialog)->setTextValue(QStringLiteral("12"));
        dialog->reject();
    };
}

// Compares the raw button text, in which the ampersand marks the shortcut letter: "&No" finds the
// button, "No" does not. Returns null when no button matches.
QPushButton* buttonNamed(QDialog* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The button is looked up when the answer runs, since the dialog does not exist yet when the
// script is written.
Answer clickButton(const QString& text)
{
    return [text](QDialog* dialog) {
        QPushButton* button = buttonNamed(dialog, text);
        QVERIFY2(button, qPrintable(text));
        button->click();
    };
}

// The key goes to the dialog's window and not to a chosen button, so Qt's own focus and default
// button handling decides what it does, as with a real keyboard.
Answer pressKey(Qt::Key key)
{
    return [key](QDialog* dialog) { QTest::keyClick(dialog->windowHandle(), key); };
}

// Tries to leave the dialog one way, checks that it is still open, then answers it.
Answer stillOpenAfter(const Answer& attempt, const Answer& answer)
{
    return [attempt, answer](QDialog* dialog) {
        attempt(dialog);
        QVERIFY(dialog->isVisible());
        answer(dialog);
    };
}

// In the form DialogAnswerer records: the title "Enter Location", a colon and a blank, then the
// label text.
const QString promptShown = QStringLiteral("Enter Location: Please enter Location Number to print");

// A function and not a constant, because a constant at this level would be set before QTEST_MAIN
// creates the application whose name it needs.
QString questionShown()
{
    return QApplication::applicationName() + QStringLiteral(": Print all items in the location?");
}

} // namespace

// The Print Bay prompt and question, answered the way an operator would, and the whole command
// on a real embedded Firebird database.
class BayPrintPromptsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_database.create(); }
    // Runs before each data row. Removing the printer file here means that a file found at the end
    // of a row was printed by that row.
    void init()
    {
        m_dm = &m_database.start();
        QFile::remove(m_database.printerFile());
    }
    void cleanup() { m_database.stop(); }

    void locationPrompt_data();
    void locationPrompt();
    void questionLaysOutNoThenAllWithoutIcon();
    void questionAnswers_data();
    void questionAnswers();
    void printBayCommand_data();
    void printBayCommand();

private:
    UploadDatabase m_database;
    // Not owned. Taken anew by init() for each row, since cleanup() stops the database after it.
    TDM1* m_dm = nullptr;
};

void BayPrintPromptsTest::locationPrompt_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("location");

    // The prompt itself trims nothing. The blank before a bay number is dealt with later in the
    // command, as the " 12" rows of printBayCommand show.
    QTest::newRow("typed text comes back as typed, blanks kept")
        << typeLocation(QStringLiteral(" 12 ")) << " 12 ";
    QTest::newRow("cancel gives empty text whatever was typed") << cancelPrompt() << "";
}

void BayPrintPromptsTest::locationPrompt()
{
    QFETCH(Answer, answer);
    QFETCH(QString, location);

    DialogAnswerer operatorAnswers({answer});
    QCOMPARE(askBayLocation(nullptr), location);
    QCOMPARE(operatorAnswers.shown, QStringList{promptShown});
}

void BayPrintPromptsTest::questionLaysOutNoThenAllWithoutIcon()
{
    // The starting values cannot pass by themselves: if the answer never ran, the icon would still
    // be Warning and -1 is not less than -1.
    int noLeft = -1;
    int allLeft = -1;
    QMessageBox::Icon icon = QMessageBox::Warning;
    DialogAnswerer operatorAnswers({[&](QDialog* dialog) {
        icon = qobject_cast<QMessageBox*>(dialog)->icon();
        // Measured while the dialog is open and laid out. mapTo() turns each button's origin into
        // dialog coordinates, so the two can be compared whatever widget holds the buttons.
        noLeft = buttonNamed(dialog, QStringLiteral("&No"))->mapTo(dialog, QPoint()).x();
        allLeft = buttonNamed(dialog, QStringLiteral("&All"))->mapTo(dialog, QPoint()).x();
        QCOMPARE(dialog->findChildren<QPushButton*>().size(), 2);
        clickButton(QStringLiteral("&All"))(dialog);
    }});
    askPrintAllItems(nullptr);

    QCOMPARE(operatorAnswers.shown, QStringList{questionShown()});
    QCOMPARE(icon, QMessageBox::NoIcon);
    QVERIFY2(noLeft < allLeft, qPrintable(QString("No at %1, All at %2").arg(noLeft).arg(allLeft)));
}

void BayPrintPromptsTest::questionAnswers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("allItems");

    QTest::newRow("No button") << clickButton(QStringLiteral("&No")) << false;
    QTest::newRow("All button") << clickButton(QStringLiteral("&All")) << true;
    QTest::newRow("Return answers No, the first button") << pressKey(Qt::Key_Return) << false;
    QTest::newRow("Escape does nothing: still open for No")
        << stillOpenAfter(pressKey(Qt::Key_Escape), clickButton(QStringLiteral("&No"))) << false;
    // close() returns false when the dialog ignores the close event, and the question must then
    // still be visible for the click on All.
    QTest::newRow("close box does nothing: still open for All")
        << stillOpenAfter([](QDialog* dialog) { QVERIFY(!dialog->close()); },
                          clickButton(QStringLiteral("&All")))
        << true;
}

void BayPrintPromptsTest::questionAnswers()
{
    QFETCH(Answer, answer);
    QFETCH(bool, allItems);

    DialogAnswerer operatorAnswers({answer});
    // Compared with a filled optional, so a result without a value fails the rows for No as well
    // as those for All.
    QCOMPARE(askPrintAllItems(nullptr), std::optional<bool>(allItems));
}

void BayPrintPromptsTest::printBayCommand_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<bool>("questionAsked");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QByteArray>("firstLinePrinted");
    QTest::addColumn<QByteArray>("locationLine"); // checked when something was printed
    QTest::addColumn<QStringList>("logged");      // the command's own support-log lines

    QTest::newRow("prompt cancelled: nothing asked, nothing printed")
        << QList<Answer>{cancelPrompt()} << false << QString() << QByteArray() << QByteArray()
        << QStringList();
    QTest::newRow("empty entry: nothing asked, nothing printed")
        << QList<Answer>{typeLocation(QString())} << false << QString() << QByteArray()
        << QByteArray() << QStringList();
    // The entry is refused by an error raised after the prompt, so one dialog is recorded and no
    // Print Bay line is logged.
    QTest::newRow("letters refused before the question")
        << QList<Answer>{typeLocation(QStringLiteral("1'2"))} << false
        << "'1'2' is not a valid location number" << QByteArray() << QByteArray() << QStringList();
    const QByteArray totalReport("Stock Take Bay Total Report");
    const QByteArray itemReport("Stock Take Bay Item Report");
    const QByteArray bayTwelveLine("Location   :12");
    const QString totalLogged = QStringLiteral("Print Bay: bay 12, bay total report (No): printed");
    const QString itemLogged = QStringLiteral("Print Bay: bay 12, bay item report (All): printed");
    // Three spellings of the bay, each with both buttons. " 12" and "0012" must give the same
    // location line and log line as "12".
    const struct
    {
        const char* name;
        QString typed;
        QString button;
        QByteArray report;
        QString logged;
    } printed[] = {
        {"No prints the bay total report", "12", "&No", totalReport, totalLogged},
        {"All prints the bay item report", "12", "&All", itemReport, itemLogged},
        {"blank before the bay: total report of bay 12", " 12", "&No", totalReport, totalLogged},
        {"blank before the bay: item report of bay 12", " 12", "&All", itemReport, itemLogged},
        {"leading zeros: total report of bay 12", "0012", "&No", totalReport, totalLogged},
        {"leading zeros: item report of bay 12", "0012", "&All", itemReport, itemLogged},
    };
    for (const auto& row : printed) {
        QTest::newRow(row.name) << QList<Answer>{typeLocation(row.typed), clickButton(row.button)}
                                << true << QString() << row.report << bayTwelveLine
                                << QStringList{row.logged};
    }
    // The test uploads a row for bay 12 only. The question is still asked for bay 77, and the log
    // line is the only trace that nothing was printed.
    QTest::newRow("a bay without rows prints nothing and says nothing")
        << QList<Answer>{typeLocation(QStringLiteral("77")), clickButton(QStringLiteral("&All"))}
        << true << QString() << QByteArray() << QByteArray()
        << QStringList{"Print Bay: bay 77, bay item report (All): nothing to print, the bay has no "
                       "rows"};
}

void BayPrintPromptsTest::printBayCommand()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(bool, questionAsked);
    QFETCH(QString, failure);
    QFETCH(QByteArray, firstLinePrinted);
    QFETCH(QByteArray, locationLine);
    QFETCH(QStringList, logged);

    // Uploaded before the answerer and the log are created, so neither records anything of this
    // preparation.
    QStringList slUploadedLocations;
    uploadReadyRows(*m_dm, *readyGrid({readyRow("12", "123456789", "M", "3")}), slUploadedLocations,
                    noRowTakenBack);

    DialogAnswerer operatorAnswers(answers);
    const QString logPath = m_database.folder() + QStringLiteral("/support.log");
    QFile::remove(logPath);
    QString raised;
    {
        // The inner block ends the log's life before its file is read below.
        SupportLog log(logPath);
        try {
            runPrintBay(nullptr, *m_dm, pinnedReportSettings(m_database.printerFile(), false));
        } catch (const StockTakeError& error) {
            raised = error.message();
        }
    }

    QCOMPARE(raised, failure);
    // Keeps only the command's own lines, so other events in the log do not matter.
    QCOMPARE(supportLogEvents(logPath).filter(QStringLiteral("Print Bay")), logged);
    QStringList expectedDialogs{promptShown};
    if (questionAsked)
        expectedDialogs << questionShown();
    QCOMPARE(operatorAnswers.shown, expectedDialogs);
    if (firstLinePrinted.isEmpty()) {
        QVERIFY(!QFileInfo::exists(m_database.printerFile()));
        return;
    }
    // Printed lines are separated by carriage returns. The location line is the fifth, and
    // value(4) gives an empty array when the file has fewer lines, so a short report fails the
    // comparison instead of reading past the end.
    const QList<QByteArray> lines = readFileBytes(m_database.printerFile()).split('\r');
    const QByteArray printedLocationLine = lines.value(4).trimmed();
    QCOMPARE(lines.first(), firstLinePrinted);
    QCOMPARE(printedLocationLine, locationLine);
}

QTEST_MAIN(BayPrintPromptsTest)
#include "test_bayprintprompts.moc"
