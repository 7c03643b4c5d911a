// The whole program (its start, journal, restore, signals and end) with its window on Qt's
// offscreen platform (or the one QT_QPA_PLATFORM names), driven by one command per line on standard
// input, for the tests that kill it or end it with a signal and start it again. Messages the
// program shows are written as "message: <text>" lines (line breaks as blanks); each command then
// answers with one line:
//
//   scan <text>            <text> and a line break arrive from the scanner        -> ok
//   scan-many <n> <bay>    n valid lines for bays <bay>, <bay>+1... arrive at once -> ok
//   validate | recheck | upload | clear-errors | clear   the command's button     -> ok
//   import <path>          Import File with that file chosen, Yes the answer to whether it may
//                          replace the buffer's lines                 -> ok, or failed: <why>
//   announced <command>    the command, announcing "running" first                 -> its answer
//   fix <row> <column> <text>   the operator's text in an error cell              -> ok
//   user <name>            the scanner user box                                   -> ok
//   state                  -> buffer=<lines> errors=<rows> ready=<rows> total=<n> user=<name>
//                             in-doubt=<0|1>, the fields separated by tabs, lines and rows joined
//                             by ';', cells by '|', the grids' heading, blank and Total rows left
//                             out
//   kill-during-pass <n>   the next pass kills the process with SIGKILL once it has reached
//                          line n                                                  -> ok
//   kill-at-buffer-change <n>   the n-th change of the buffer from now on kills the process
//                          with SIGKILL, once the journal has it                    -> ok
//   close [keep|discard]   closes the window as the operator does, answering the question about
//                          scans not uploaded with Keep for Next Start or Discard  -> (the end)
//   kill-at-request <n>    from now on, the n-th request to the database server kills the
//                          process with SIGKILL just before it leaves                -> ok
//   stop-server-at-commit <pid>   the first request to the database server that leaves while
//                          an upload is in doubt (its commit) stops the process <pid> with SIGSTOP
//                          first, and says "server stopped"                         -> ok
//   kill-at-commit before|after   the first request to the database server that leaves while
//                          an upload is in doubt (its commit) kills the process with SIGKILL
//                          just before it leaves, or a moment after                   -> ok
//   count-requests         requests to the server are counted from now on          -> ok
//   requests               -> how many were counted
//   print-bay <bay>        Print Bay, <bay> typed into its prompt and All the answer to which
//                          report                                                  -> ok
//
// The first line is the answer to the first command: the program reads commands only once its
// window is up. SIGUSR1 makes every file call of the journal fail with EIO from then on, as a
// failing disk does, and SIGUSR2 mends it, so that another process can fail the disk while this
// one waits for the database.

#include "DialogAnswers.h"
#include "ServerRequests.h"
#include "ValidationFixture.h"

#include "platform/Errors.h"
#include "scan/ResultGrids.h"
#include "ui/FormMain.h"
#include "ui/ProgramEntry.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using namespace ResultGrids;

namespace {

std::unique_ptr<ServerRequests> countedRequests;

// The journal's file calls, failing with EIO while the disk is failed by SIGUSR1.
class FailableJournalCalls : public JournalFileCalls
{
public:
    int failureOf(Call) override { return diskFailing ? EIO : 0; }

    static void installSignals()
    {
        std::signal(SIGUSR1, [](int) { diskFailing = true; });
        std::signal(SIGUSR2, [](int) { diskFailing = false; });
    }

private:
    static inline std::atomic<bool> diskFailing = false;
};

int serverPort()
{
    return qEnvironmentVariableIntValue("STOCKTAKE_TEST_SERVER_PORT");
}

TfrmMain* windowIfAny()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* frmMain = qobject_cast<TfrmMain*>(window))
            return frmMain;
    }
    return nullptr;
}

TfrmMain& mainWindow()
{
    if (TfrmMain* window = windowIfAny())
        return *window;
    qFatal("no main window");
}

QString rowsText(const StringGrid& grid, bool ready)
{
    QStringList rows;
    for (int row = 1; row < grid.rowCountValue(); ++row) {
        if (ready && isTotalRow(grid, row))
            continue;
        const QStringList cells = grid.rowCells(row).mid(1);
        if (cells.join(QString()).isEmpty())
            continue;
        rows << cells.join(u'|');
    }
    return rows.join(u';');
}

QString stateText(TfrmMain& window)
{
    CountSession& count = window.session();
    QStringList lines = count.buffer().toPlainText().split(u'\n');
    lines.removeAll(QString());
    return QStringLiteral("buffer=%1\terrors=%2\tready=%3\ttotal=%4\tuser=%5\tin-doubt=%6")
        .arg(lines.join(u';'), rowsText(count.errors(), false), rowsText(count.ready(), true))
        .arg(count.total())
        .arg(count.scannerUser())
        .arg(count.uploadInDoubt() ? 1 : 0);
}

void say(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

// Print Bay as the operator runs it: the bay typed into its prompt, then All.
void printBay(TfrmMain& window, const QString& bay)
{
    QTimer answers;
    QObject::connect(&answers, &QTimer::timeout, [&bay] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (auto* prompt = qobject_cast<QInputDialog*>(dialog)) {
            prompt->setTextValue(bay);
            prompt->accept();
        } else if (auto* question = qobject_cast<QMessageBox*>(dialog)) {
            for (QAbstractButton* button : question->buttons()) {
                if (button->text() == QStringLiteral("&All"))
                    button->click();
            }
        }
    });
    answers.start(10);
    window.Button8->click();
}

QString run(const QString& command)
{
    TfrmMain& window = mainWindow();
    const QString argument = command.section(u' ', 1);
    if (command.startsWith(QStringLiteral("scan ")))
        window.ComPort1RxChar(argument + u'\n');
    else if (command.startsWith(QStringLiteral("scan-many "))) {
        const int firstBay = argument.section(u' ', 1).toInt();
        QString text;
        for (int line = 0; line < argument.section(u' ', 0, 0).toInt(); ++line)
            text += scanLine(QString::number(firstBay + line), "123456789974", "00001") + u'\n';
        window.ComPort1RxChar(text);
    } else if (command == QStringLiteral("validate"))
        window.Button4->click();
    else if (command.startsWith(QStringLiteral("import "))) {
        // As Import File runs it, its failure shown rather than raised.
        const MessageBoxAnswers answers(QMessageBox::Yes);
        try {
            window.importScanFile(argument);
        } catch (const StockTakeError& failure) {
            return QStringLiteral("failed: ") + failure.message();
        }
    } else if (command.startsWith(QStringLiteral("announced "))) {
        say(QStringLiteral("running"));
        return run(argument);
    } else if (command == QStringLiteral("recheck"))
        window.Button5->click();
    else if (command == QStringLiteral("upload"))
        window.Button1->click();
    else if (command == QStringLiteral("clear-errors"))
        window.Button6->click();
    else if (command == QStringLiteral("clear"))
        window.Button2->click();
    else if (command.startsWith(QStringLiteral("fix "))) {
        StringGrid& errors = *window.SGErrors;
        errors.setData(errors.index(argument.section(u' ', 0, 0).toInt(),
                                    argument.section(u' ', 1, 1).toInt()),
                       argument.section(u' ', 2), Qt::EditRole);
    } else if (command.startsWith(QStringLiteral("user ")))
        window.TextBox1->setText(argument);
    else if (command == QStringLiteral("state"))
        return stateText(window);
    else if (command.startsWith(QStringLiteral("kill-at-request "))) {
        const int request = argument.toInt();
        countedRequests = std::make_unique<ServerRequests>(serverPort(), [request](int sent) {
            if (sent == request)
                ::kill(::getpid(), SIGKILL);
        });
    } else if (command.startsWith(QStringLiteral("kill-during-pass "))) {
        const int line = argument.toInt();
        QObject::connect(window.ProgressBar1, &QProgressBar::valueChanged, &window,
                         [line](int reached) {
                             if (reached >= line)
                                 ::kill(::getpid(), SIGKILL);
                         });
    } else if (command.startsWith(QStringLiteral("kill-at-buffer-change "))) {
        // Connected after the count's own journaling of the buffer, so called after it.
        QObject::connect(window.Memo1->document(), &QTextDocument::contentsChange, &window,
                         [last = argument.toInt(), changes = 0](int, int, int) mutable {
                             if (++changes == last)
                                 ::kill(::getpid(), SIGKILL);
                         });
    } else if (command.startsWith(QStringLiteral("close"))) {
        const MessageBoxAnswers answers(argument == QStringLiteral("keep") ? QMessageBox::Save
                                                                           : QMessageBox::Discard);
        window.close();
    } else if (command.startsWith(QStringLiteral("stop-server-at-commit "))) {
        // The upload marks itself in doubt on this thread before it hands the commit to the
        // worker thread that sends it.
        const pid_t server = argument.toInt();
        countedRequests = std::make_unique<ServerRequests>(
            serverPort(), [&count = window.session(), server, stopped = false](int) mutable {
                if (stopped || !count.uploadInDoubt())
                    return;
                stopped = true;
                ::kill(server, SIGSTOP);
                say(QStringLiteral("server stopped"));
            });
    } else if (command.startsWith(QStringLiteral("kill-at-commit "))) {
        const bool afterItLeft = argument == QStringLiteral("after");
        countedRequests = std::make_unique<ServerRequests>(
            serverPort(), [&count = window.session(), afterItLeft](int) {
                if (!count.uploadInDoubt())
                    return;
                if (!afterItLeft)
                    ::kill(::getpid(), SIGKILL);
                // Long enough for the server to have the commit, too short for its answer to be
                // taken in.
                std::thread([] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    ::kill(::getpid(), SIGKILL);
                }).detach();
            });
    } else if (command == QStringLiteral("count-requests"))
        countedRequests = std::make_unique<ServerRequests>(serverPort());
    else if (command == QStringLiteral("requests"))
        return QString::number(countedRequests ? countedRequests->count() : 0);
    else if (command.startsWith(QStringLiteral("print-bay ")))
        printBay(window, argument);
    else
        return QStringLiteral("unknown command ") + command;
    return QStringLiteral("ok");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &application, [&commands] {
        // Commands stand for the operator's clicks and keys, which wait while the window waits
        // for the database.
        if (TfrmMain* window = windowIfAny();
            window && window->session().afterCommand().waitingForDatabase()) {
            commands.setEnabled(false);
            window->session().afterCommand().run([&commands] { commands.setEnabled(true); });
            return;
        }
        std::string line;
        if (!std::getline(std::cin, line)) {
            commands.setEnabled(false);
            return;
        }
        say(run(QString::fromStdString(line)));
    });
    static FailableJournalCalls journalCalls;
    FailableJournalCalls::installSignals();
    return runProgram(
        [](const OperatorMessage& message) {
            // One line each, whatever breaks the text has.
            QString text =
                message.text +
                (message.informativeText.isEmpty() ? QString() : u' ' + message.informativeText);
            say(QStringLiteral("message: ") + text.replace(u'\n', u' '));
        },
        journalCalls);
}
