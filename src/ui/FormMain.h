#pragma once

#include "count/CountSession.h"
#include "data/MainFormFields.h"
#include "intake/ScannerLink.h"
#include "scan/StringGrid.h"
#include "ui/ComComboBox.h"
#include "ui/DatabaseWaitLoop.h"
#include "ui/OperatorMessages.h"
#include "ui/ReturnPressesButton.h"
#include "upload/BayReportPrinting.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDM1;

// The main window: the face of one count (CountSession). It shows the count's
// scan buffer, its two result grids and its total, and has one button per
// command, the scanner user box and the port selector. It also carries the POS
// settings for the rest of the program (PosSettingsFields). Handlers read the
// widgets, call the count and write the widgets; a failure they raise is shown
// in a message box. Lives on the user-interface thread for the whole run.
class TfrmMain : public QWidget, public PosSettingsFields
{
    Q_OBJECT

public:
    explicit TfrmMain(QWidget* parent = nullptr);

    // The data module is created after the window and handed over here; its database calls are
    // waited for the window's way (DatabaseWaitLoop) until it is taken back (nullptr).
    void setDataModule(TDM1* dm);
    CountSession& session() { return *m_session; }
    // The scanner port settings dialog that F2 opens.
    void setSettingsDialog(QDialog* dialog) { m_settingsDialog = dialog; }
    // How failures reach the operator; a message box unless replaced.
    void setMessagePresenter(MessagePresenter showMessage);

    // Prepares the window when it is first shown: grids, printer port, Print Bay.
    void FormShow();
    void SetupGrids();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button2Click();
    void Button1Click();
    void Button8Click();
    void Button7Click();
    // Serial data from the scanner, appended at the end of the scan buffer (after the imported
    // lines when it arrives during an import; once the command has returned when it arrives
    // while the window waits for the database).
    void ComPort1RxChar(const QString& text);
    // The scanner's port failed while reading: the line it cut short leaves the buffer and the
    // operator is told what of the transfer arrived, once the running command, if any, has
    // returned.
    void ComPort1ReceiveFailed(const QString& failure, const ScannerTransfer& cut);
    // The operator picked another port: the scanner link moves to it.
    void ComComboBox1Change();
    // Imports a scan file into the buffer (the file dialog's part done),
    // handling events meanwhile as the validation pass does.
    void importScanFile(const QString& path);

    // F2 released opens the settings dialog, modally, once per release.
    void FormKeyUp(int key);

    // A validation pass or an import is running and handling events.
    bool longCommandRunning() const { return m_longCommandRunning; }

    // The session is ending (a signal): open dialogs close, a running pass or import stops at
    // its next event point, a wait for the database ends within DatabaseWaitLoop::endingWait,
    // and once the command has returned the window closes without asking, leaving the count to
    // be restored at the next start. Messages are no longer shown.
    void closeForSignal();
    bool closedForSignal() const { return m_closingForSignal; }
    // Whether the run ended leaving a count for the next start: the window closed for a signal
    // while the count held scans or an upload in doubt, or the operator chose to keep the count.
    bool countKeptForNextStart() const { return m_countKeptForNextStart; }
    // The counter and the scanner user show what the count holds (after it was restored).
    void showCount();

    ScannerLink ComPort1;
    ComComboBox* ComComboBox1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    StringGrid* SGErrors = nullptr;
    StringGrid* SGAllGood = nullptr;
    QTableView* SGErrorsView = nullptr;
    QTableView* SGAllGoodView = nullptr;
    QLabel* StaticText1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLineEdit* TextBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class LongCommandGuard;

    void createControls();
    QPushButton* createButton(const QString& caption, const QRect& place);
    QTableView* createGridView(StringGrid* grid, const QRect& place);
    void connectCommand(QPushButton* button, void (TfrmMain::*handler)());
    void runCommand(const QString& name, const std::function<void()>& handler);

    // The counter shows the count's total, whole, in a font that fits.
    void showTotal();
    // A key pressed in the buffer while a pass or an import runs: typed text goes to the end,
    // keys that only move act, every other edit waits for the end of the command. True when
    // the key was taken.
    bool takeBufferKeyDuringLongCommand(const QKeyEvent& key);
    // The error-cell editor that watched is, if it is one, puts its text into its cell.
    void commitErrorCellEditor(QObject* watched);
    // "Quit anyway?" with the answers Keep for Next Start (when the journal holds the count),
    // Discard and Stay (Save, Discard and Cancel), and below it what the count holds.
    QMessageBox::StandardButton askWhatBecomesOfTheCount();
    // Whether the operator lets a long-layout file replace the lines in the buffer.
    bool operatorLetsTheFileReplaceTheBuffer();

    void serveKeyUp(const QList<QWidget*>& controls);
    void createPortSelector();
    void setTabOrder(const QList<QWidget*>& order);
    void openPortAtStart();

    // Made with the scan buffer's editor, whose document it works on; it goes
    // before the widgets, and the grid views let go of its grids as they go.
    std::unique_ptr<CountSession> m_session;
    QDialog* m_settingsDialog = nullptr;
    MessagePresenter m_showMessage;
    bool m_longCommandRunning = false;
    DatabaseWaitLoop* m_databaseWait = nullptr;
    // Serves every command button.
    ReturnPressesButton* m_returnPressesButtons = new ReturnPressesButton(this);
    // The counter's designed font; a smaller one only when a total would not fit.
    const QFont m_counterFont;
    bool m_shown = false;
    bool m_closingForSignal = false;
    bool m_countKeptForNextStart = false;
    // The scan file chosen at the last Import File, offered again by the next.
    QString m_lastImportFile;
};
