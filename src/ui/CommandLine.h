#pragma once

#include <QString>

#include <optional>

// What a start's command line asks for: the window (on the POS prefix it names, if any), or only a
// text to print (the help, the version, what was wrong with the options) and an exit code.
struct StartRequest
{
    bool runsTheWindow = false;
    std::optional<QString> prefix;
    // The desktop start refused the credentials file, for this reason: the window is not to open.
    std::optional<QString> credentialsRefusal;
    QString text;
    bool textIsAnError = false;
    int exitCode = 0;

    // Prints the text to standard output, or an error to standard error; gives the exit code.
    int answerWithoutTheWindow() const;
};

// Reads the options before anything needs a display, so that --help and --version work on a
// machine without one. Qt's own options (-platform and the like) are not taken: Qt reads those
// from its environment variables.
StartRequest readCommandLine(int argc, char* argv[]);

// A prefix named on the command line stands for POS_PREFIX, made absolute so that the program's
// reading of it cannot depend on the folder it runs in.
void usePrefix(const QString& prefix);
