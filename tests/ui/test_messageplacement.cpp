#include "MainWindowFixture.h"
#include "ValidationFixture.h"

#include "ui/BayPrintPrompts.h"
#include "ui/OperatorMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>

namespace {

// As long as the reasons and advice the program gives: a box that needs most of a small screen.
QString longInformativeText()
{
    QStringList paragraphs;
    for (int paragraph = 1; paragraph <= 6; ++paragraph)
        paragraphs << QStringLiteral("Paragraph %1 of what happened and what to do next: the "
                                     "rows, the lines and the bays it touched, and the command "
                                     "that goes on from here.")
                          .arg(paragraph);
    return paragraphs.join(QStringLiteral("\n\n"));
}

// The frame of the message box that `open` shows, taken once the box is on the screen; the box
// is then closed without an answer.
QRect frameOfBoxOpenedBy(const std::function<void()>& open)
{
    QRect frame;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            poll.stop();
            if (QTest::qWaitForWindowExposed(box))
                frame = box->frameGeometry();
            box->done(0);
            return;
        }
    });
    poll.start(10);
    open();
    return frame;
}

} // namespace

// Message boxes open where the operator looks: wholly inside the screen and over the main window,
// even when that window sits near the bottom right of a small screen and reaches past its edge.
class MessagePlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_installation.createDatabase(validationFixtureSql); }
    void cleanup() { m_fixture.reset(); }

    void boxOpensInsideTheScreenOverTheMainWindow_data();
    void boxOpensInsideTheScreenOverTheMainWindow();

private:
    PosTestInstallation m_installation;
    std::optional<MainWindowFixture> m_fixture;
};

void MessagePlacementTest::boxOpensInsideTheScreenOverTheMainWindow_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("mainWindowActive");
    for (const char* box : {"message", "question", "print-all question"}) {
        QTest::addRow("%s, main window active", box) << box << true;
        QTest::addRow("%s, main window not active", box) << box << false;
    }
}

void MessagePlacementTest::boxOpensInsideTheScreenOverTheMainWindow()
{
    QFETCH(QString, box);
    QFETCH(bool, mainWindowActive);
    m_installation.writeDefaultSettings();
    m_fixture.emplace(m_installation);
    TfrmMain& window = *m_fixture->window;
    const QRect available = window.screen()->availableGeometry();
    window.move(available.topLeft() +
                QPoint(available.width() * 9 / 16, available.height() * 5 / 8));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (mainWindowActive) {
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    } else if (QApplication::activeWindow()) {
        QSKIP("this platform makes every window shown active");
    }
    const std::map<QString, std::function<void()>> openers{
        {"message",
         [&] {
             showOperatorMessage({QStringLiteral("The upload stopped."), longInformativeText()});
         }},
        {"question",
         [&] {
             operatorAnswersYes(&window, QStringLiteral("Replace the scan buffer?"),
                                longInformativeText());
         }},
        {"print-all question", [&] { askPrintAllItems(&window); }},
    };

    const QRect frame = frameOfBoxOpenedBy(openers.at(box));

    const QString where = QStringLiteral("box %1,%2 %3x%4; screen %5x%6; main window at %7,%8")
                              .arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(available.width())
                              .arg(available.height())
                              .arg(window.x())
                              .arg(window.y());
    QVERIFY2(frame.isValid(), "no box opened");
    QVERIFY2(available.contains(frame), qPrintable(where));
    // Over the part of the main window that the operator sees.
    QVERIFY2((window.frameGeometry() & available).contains(frame.center()), qPrintable(where));
}

QTEST_MAIN(MessagePlacementTest)
#include "test_messageplacement.moc"
