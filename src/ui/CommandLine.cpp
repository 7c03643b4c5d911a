/*
 * Turns the arguments into a StartRequest: either a wish for the window or a text with an exit
 * code. readCommandLine runs its checks in a fixed order and returns at the first one that settles
 * the matter, so a refusal for an unknown option or a stray argument comes before the help and the
 * version. Nothing is printed while it parses; answerWithoutTheWindow does that afterwards.
 * usePrefix changes the process's environment, so it has to run before POS_PREFIX is read.
 */
#include "ui/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cstdio>
#include <utility>

namespace {

constexpr int badCommandLine = 2;

const QString description = QStringLiteral(
    "Stock-take tool for the Osterlane and Velmora point of sale: takes the batch scanner's lines\n"
    "from a serial port or a file, checks them against the POS database, uploads the good ones\n"
    "into its stock-take table and prints a report per bay.");

// What the program reads from its environment, one line each, its meaning in the column where the
// parser puts the options'.
QString environmentHelp()
{
    const QList<std::pair<const char*, const char*>> variables{
        {"POS_PREFIX", "The POS prefix folder (default ~/.pos)."},
        {"ISC_USER", "The database user (default sysdba)."},
        {"ISC_PASSWORD", "The database user's password (never shown)."},
        {"FIREBIRD_LOCK", "The embedded engine's lock folder."},
        {"STOCKTAKE_NO_ANSWER_SECONDS", "Seconds a database call may go unanswered (60)."},
        {"QT_QPA_PLATFORM", "Qt's platform: offscreen needs no display."},
    };
    QString text = QStringLiteral("\nEnvironment:\n");
    // The negative width pads a name on the right to 32 characters: POS_PREFIX gets 22 blanks. A
    // longer name would not be cut, but would push its meaning out of the column.
    for (const auto& [name, meaning] : variables)
        text +=
            QStringLiteral("  %1%2\n").arg(QLatin1String(name), -32).arg(QLatin1String(meaning));
    return text +
           QStringLiteral("\nThe database is the one that pos.ini names (Database_Name under "
                          "[Database]).\nThe manual page tells the rest: man stocktake "
                          "(docs/stocktake.1 in the sources).\n");
}

// The defaults do the rest: no window, standard output and exit code 0.
StartRequest answer(const QString& text)
{
    StartRequest request;
    request.text = text;
    return request;
}

// Needs the core application, for the name the program was called by.
StartRequest refusal(const QString& reason)
{
    StartRequest request;
    // Both values go in with one arg call, so a reason that quotes an argument such as '%2' keeps
    // it as typed.
    request.text = QStringLiteral("%1\nTry '%2 --help'.\n")
                       .arg(reason, QCoreApplication::arguments().constFirst());
    request.textIsAnError = true;
    request.exitCode = badCommandLine;
    return request;
}

} // namespace

int StartRequest::answerWithoutTheWindow() const
{
    std::fputs(qPrintable(text), textIsAnError ? stderr : stdout);
    return exitCode;
}

// The core application ends with this function, which leaves the caller free to create its own: Qt
// allows one application object at a time.
StartRequest readCommandLine(int argc, char* argv[])
{
    // The parser names the program as it was called; it needs a core application for that, and
    // a core application needs no display.
    QCoreApplication reader(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(STOCKTAKE_VERSION));
    QCommandLineParser parser;
    // "-platform" is one unknown option, not eight.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(description);
    // Not the parser's own help option, which adds --help-all for Qt's options: those are not
    // taken here.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption prefix(
        QStringLiteral("prefix"),
        QStringLiteral("The POS installation's prefix folder, as POS_PREFIX names it (default "
                       "~/.pos)."),
        QStringLiteral("DIR"));
    parser.addOption(prefix);
    const QCommandLineOption credentialsRefused(
        QStringLiteral("credentials-refused"),
        QStringLiteral("Given by the desktop start when it refuses the credentials file: shows "
                       "REASON and ends, without opening any installation."),
        QStringLiteral("REASON"));
    parser.addOption(credentialsRefused);

    // parse only reports, where process would print and exit by itself; the caller gets every
    // outcome as a StartRequest.
    if (!parser.parse(QCoreApplication::arguments()))
        return refusal(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refusal(QStringLiteral("Unexpected argument '%1'.")
                           .arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help))
        return answer(parser.helpText() + environmentHelp());
    if (parser.isSet(version))
        return answer(QStringLiteral("stocktake %1\n").arg(QCoreApplication::applicationVersion()));
    // "--prefix=" parses without error but gives an empty value. Of several prefixes the parser's
    // value is the last.
    if (parser.isSet(prefix) && parser.value(prefix).isEmpty())
        return refusal(QStringLiteral("--prefix needs a folder."));
    StartRequest request;
    request.runsTheWindow = true;
    if (parser.isSet(prefix))
        request.prefix = parser.value(prefix);
    // runsTheWindow stays true beside a refusal, so the caller has to look at credentialsRefusal
    // first. Even an empty reason counts as one.
    if (parser.isSet(credentialsRefused))
        request.credentialsRefusal = parser.value(credentialsRefused);
    return request;
}

void usePrefix(const QString& prefix)
{
    // Started in /srv, "pos" becomes /srv/pos. The folder need not exist for this.
    qputenv("POS_PREFIX", QFile::encodeName(QFileInfo(prefix).absoluteFilePath()));
}
