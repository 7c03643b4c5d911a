#include "FormMain.h"

#include "OperatorMessages.h"
#include "data/DataModule.h"
#include "data/PosSettings.h"
#include "platform/Errors.h"
#include "platform/SupportLog.h"
#include "ui/BayPrintPrompts.h"
#include "ui/BufferAppend.h"
#include "ui/CaptionFit.h"
#include "ui/FixedCellsProxy.h"
#include "ui/GridCellDelegate.h"
#include "ui/LongCommandPacing.h"
#include "ui/ScanBufferKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScopeGuard>

namespace {

constexpr int gridRowHeight = 24;
// How long a pass or an import may keep the window from handling events; well
// below the tenth of a second after which an operator feels the window stall,
// and long enough that laying out and painting the window costs little beside
// the work itself.
constexpr qint64 eventIntervalMs = 10;

// Labels size themselves to their caption, as the window was designed with
// Tahoma; where that font is missing the caption still shows whole.
QLabel* createLabel(QWidget* parent, const QString& caption, QPoint place)
{
    auto* label = new QLabel(caption, parent);
    label->move(place);
    label->adjustSize();
    return label;
}

QFont windowFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

// Marks a long command (the validation pass, a file import) that lets the
// window handle events. Nothing is disabled, so the focus stays where the
// operator left it: meanwhile the command buttons do nothing, text typed into
// the buffer goes to its end, and the buffer's other edits wait for the end of
// the command, however it ends.
class LongCommandGuard
{
public:
    explicit LongCommandGuard(TfrmMain& window) : m_window(window)
    {
        m_window.m_longCommandRunning = true;
    }
    ~LongCommandGuard() { m_window.m_longCommandRunning = false; }
    LongCommandGuard(const LongCommandGuard&) = delete;
    LongCommandGuard& operator=(const LongCommandGuard&) = delete;

private:
    TfrmMain& m_window;
    const AfterCommand::Running m_command{m_window.session().afterCommand(),
                                          AfterCommand::Kind::Command};
};

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent), m_showMessage(showOperatorMessage),
      m_counterFont(windowFont(32, QFont::Bold))
{
    setWindowTitle(QStringLiteral("frmMain"));
    resize(935, 562);
    setFont(windowFont(11));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    m_databaseWait = new DatabaseWaitLoop(this);
    createControls();
}

void TfrmMain::setDataModule(TDM1* dm)
{
    if (TDM1* previous = m_session->dataModuleIfAny())
        previous->IBDatabase1.setCallWait({});
    // A data module that outlives the window waits blocking.
    if (dm)
        dm->IBDatabase1.setCallWait(
            [wait = QPointer<DatabaseWaitLoop>(m_databaseWait), &after = m_session->afterCommand()](
                PendingCall& call, std::chrono::milliseconds bound) {
                if (!wait)
                    return waitBlocking(call, bound);
                const AfterCommand::Running waiting(after, AfterCommand::Kind::DatabaseWait);
                return wait->wait(call, bound);
            });
    m_session->setDataModule(dm);
}

void TfrmMain::setMessagePresenter(MessagePresenter showMessage)
{
    m_showMessage = std::move(showMessage);
}

void TfrmMain::createControls()
{
    createPortSelector();
    Memo1 = new QPlainTextEdit(this);
    m_session = std::make_unique<CountSession>(*this, *Memo1->document());
    m_session->setTell([this](const OperatorMessage& message) { m_showMessage(message); });
    // Text reaches the buffer through its editor, which keeps the operator's cursor and the view
    // where they were.
    m_session->setBufferWriter(
        {[this](const QString& text) { appendToEnd(*Memo1, text); },
         [this](const QString& text, const std::function<void()>& betweenChanges) {
             replaceAllText(*Memo1, text, betweenChanges);
         }});
    Memo1->setGeometry(8, 35, 298, 518);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the buffer, as it leaves a memo; pasted text keeps its tabs.
    Memo1->setTabChangesFocus(true);

    SGErrors = &m_session->errors();
    SGErrorsView = createGridView(SGErrors, {312, 48, 522, 188});
    SGAllGood = &m_session->ready();
    SGAllGoodView = createGridView(SGAllGood, {312, 261, 617, 260});

    Button1 = createButton(QStringLiteral("Upload"), {393, 529, 75, 25});
    Button2 = createButton(QStringLiteral("Clear"), {842, 527, 87, 25});
    Button4 = createButton(QStringLiteral("Validate"), {312, 529, 75, 25});
    Button5 = createButton(QStringLiteral("Recheck Errors"), {840, 48, 89, 25});
    Button6 = createButton(QStringLiteral("Clear Errors"), {840, 79, 87, 25});

    QLabel* userLabel = createLabel(this, QStringLiteral("Scanner User:"), {0, 12});
    userLabel->move(312 - 3 - userLabel->width(), 12);
    TextBox1 = new QLineEdit(this);
    TextBox1->setGeometry(312, 8, 121, 21);
    connect(TextBox1, &QLineEdit::textChanged, this,
            [this](const QString& name) { m_session->setScannerUser(name); });

    StaticText1 = new QLabel(QStringLiteral("0"), this);
    StaticText1->setGeometry(832, 4, 97, 40);
    StaticText1->setFrameStyle(QFrame::Box | QFrame::Plain);
    StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticText1->setAutoFillBackground(true);
    StaticText1->setBackgroundRole(QPalette::Button);
    StaticText1->setFont(m_counterFont);
    StaticText1->setStyleSheet(QStringLiteral("color: red;"));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(397, 238, 437, 17);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    Button7 = createButton(QStringLiteral("Import File"), {463, 8, 75, 25});
    Button8 = createButton(QStringLiteral("Print Bay"), {544, 8, 87, 25});

    createLabel(this, QStringLiteral("Select Port"), {24, 11});
    createLabel(this, QStringLiteral("Errors"), {312, 29});
    createLabel(this, QStringLiteral("Ready to Import"), {312, 242});

    // Every control but Print Bay passes F2 on to the window's key-up handler.
    serveKeyUp({Memo1, SGErrorsView, ComComboBox1, Button1, Button2, SGAllGoodView, Button4,
                Button5, Button6, TextBox1, Button7});
    setTabOrder({Memo1, SGErrorsView, ComComboBox1, Button1, Button2, SGAllGoodView, Button4,
                 Button5, Button6, TextBox1, Button7, Button8});
    StaticText1->setFocusPolicy(Qt::NoFocus);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);

    connectCommand(Button4, &TfrmMain::Button4Click);
    connectCommand(Button5, &TfrmMain::Button5Click);
    connectCommand(Button6, &TfrmMain::Button6Click);
    connectCommand(Button2, &TfrmMain::Button2Click);
    connectCommand(Button1, &TfrmMain::Button1Click);
    connectCommand(Button8, &TfrmMain::Button8Click);
    connectCommand(Button7, &TfrmMain::Button7Click);
    Memo1->setFocus();
}

void TfrmMain::createPortSelector()
{
    ComComboBox1 = new ComComboBox(ComSetting::Port, this);
    ComComboBox1->setGeometry(82, 8, 145, 21);
    ComComboBox1->showSettingOf(ComPort1);
    connect(&ComPort1, &ScannerLink::textReceived, this, &TfrmMain::ComPort1RxChar);
    connect(&ComPort1, &ScannerLink::receiveFailed, this, &TfrmMain::ComPort1ReceiveFailed);
    connect(ComComboBox1, &ComComboBox::changed, this, [this] {
        runCommand(QStringLiteral("Select Port %1").arg(ComComboBox1->value()),
                   [this] { ComComboBox1Change(); });
    });
}

void TfrmMain::setTabOrder(const QList<QWidget*>& order)
{
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QPushButton* TfrmMain::createButton(const QString& caption, const QRect& place)
{
    auto* button = new QPushButton(caption, this);
    button->setGeometry(place);
    button->installEventFilter(m_returnPressesButtons);
    return button;
}

QTableView* TfrmMain::createGridView(StringGrid* grid, const QRect& place)
{
    auto* view = new QTableView(this);
    view->setGeometry(place);
    view->setModel(new FixedCellsProxy(grid, view));
    // The headers hold the heading row and the fixed column, as a string grid's fixed cells:
    // they stay in view while the body scrolls, and keep their designed sizes.
    QHeaderView* headings = view->horizontalHeader();
    headings->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    headings->setHighlightSections(false);
    headings->setSectionResizeMode(QHeaderView::Fixed);
    headings->setFixedHeight(gridRowHeight);
    QHeaderView* fixedColumn = view->verticalHeader();
    fixedColumn->setSectionResizeMode(QHeaderView::Fixed);
    fixedColumn->setDefaultSectionSize(gridRowHeight);
    fixedColumn->setHighlightSections(false);
    // Tab leaves the grid, as it leaves a string grid; the arrow keys move between cells.
    view->setTabKeyNavigation(false);
    view->setItemDelegate(new GridCellDelegate(this, view));
    // F2 belongs to the settings dialog, so it does not start editing a cell.
    view->setEditTriggers(grid->editable() ? QAbstractItemView::DoubleClicked |
                                                 QAbstractItemView::SelectedClicked |
                                                 QAbstractItemView::AnyKeyPressed
                                           : QAbstractItemView::NoEditTriggers);
    const auto applyWidth = [view](int column, int pixels) {
        if (column == 0)
            view->verticalHeader()->setFixedWidth(pixels);
        else
            view->setColumnWidth(column - 1, pixels);
    };
    const auto applyWidths = [grid, applyWidth] {
        for (int column = 0; column < grid->colCount(); ++column)
            applyWidth(column, grid->colWidth(column));
    };
    connect(grid, &StringGrid::columnWidthChanged, view, applyWidth);
    connect(grid, &QAbstractItemModel::modelReset, view, applyWidths);
    applyWidths();
    return view;
}

// A running pass or import owns the grids and the buffer: a command asked for
// meanwhile does nothing.
void TfrmMain::connectCommand(QPushButton* button, void (TfrmMain::*handler)())
{
    connect(button, &QPushButton::clicked, this, [this, button, handler] {
        if (!m_longCommandRunning)
            runCommand(button->text(), [this, handler] { (this->*handler)(); });
    });
}

// A failure that leaves a command is shown to the operator, and the program
// goes on. Whatever the command did, the session may have changed more (an
// upload in doubt settled before the command started it afresh), so the
// window first shows the whole count. The support log has each command,
// whether it ended by a failure, and what the count holds after it.
void TfrmMain::runCommand(const QString& name, const std::function<void()>& handler)
{
    const AfterCommand::Running command(m_session->afterCommand(), AfterCommand::Kind::Command);
    logSupportEvent(QStringLiteral("%1: started").arg(name));
    std::optional<QString> failure;
    try {
        handler();
    } catch (const StockTakeError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    showCount();
    if (failure)
        m_showMessage(*failure);
    logSupportEvent(QStringLiteral("%1: %2; %3")
                        .arg(name, failure ? QStringLiteral("failed") : QStringLiteral("done"),
                             m_session->summary()));
}

void TfrmMain::showTotal()
{
    StaticText1->setText(QString::number(m_session->total()));
    fitCaption(*StaticText1, m_counterFont);
}

void TfrmMain::FormShow()
{
    openPortAtStart();
    ClearGrid(*SGErrors);
    ClearGrid(*SGAllGood);
    SetupGrids();
    Printer_COM = readPrinterPort(WhichSystem);
    logSupportEvent(
        QStringLiteral("Scanner port %1, printer port %2")
            .arg(ComComboBox1->value().isEmpty() ? QStringLiteral("(none)") : ComComboBox1->value(),
                 Printer_COM.isEmpty() ? QStringLiteral("(none)") : Printer_COM));
    Button8->setVisible(AllowBayPrint);
}

// A port that fails to open is reported, and start-up goes on without it:
// the grids and the printer port must still be prepared.
void TfrmMain::openPortAtStart()
{
    if (ComComboBox1->value().isEmpty() || ComPort1.isOpen())
        return;
    try {
        ComPort1.open();
    } catch (const StockTakeError& failure) {
        m_showMessage(failure.message());
    }
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_shown, true))
        return;
    runCommand(QStringLiteral("Window start-up"), [this] { FormShow(); });
}

void TfrmMain::SetupGrids()
{
    m_session->SetupGrids();
}

// Validate: every line of the scan buffer once, in order, into the grids. The
// window handles pending events between lines, whenever some milliseconds have
// passed, so serial data keeps arriving and the progress and the counter move;
// the new rows reach the grids' views then, in one notice per grid, since
// laying out and painting the window per line would cost more than the checks.
void TfrmMain::Button4Click()
{
    LongCommandGuard guard(*this);
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    HeldGridRows heldRows({SGErrors, SGAllGood});
    auto afterwards = qScopeGuard([this] {
        ProgressBar1->hide();
        showTotal();
    });
    EventPacer pacer(eventIntervalMs);
    m_session->validate([&](int line, int lines) {
        if (line == 0)
            ProgressBar1->setRange(0, lines);
        if (!pacer.due())
            return;
        heldRows.announce();
        ProgressBar1->setValue(line);
        showTotal();
        QCoreApplication::processEvents();
    });
}

// Recheck Errors: the corrected error rows through the item and size checks.
// It handles no events; the progress bar, which paints itself at once, moves
// only every few milliseconds, and the moved rows reach the ready grid's view
// at the end.
void TfrmMain::Button5Click()
{
    ProgressBar1->setRange(0, SGErrors->rowCountValue());
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    HeldGridRows heldRows({SGAllGood});
    auto afterwards = qScopeGuard([this] {
        ProgressBar1->hide();
        showTotal();
    });
    EventPacer pacer(eventIntervalMs);
    int moved = 0;
    m_session->recheck([&] {
        ++moved;
        if (pacer.due())
            ProgressBar1->setValue(moved);
    });
}

// Clear Errors: the error grid into the cleared-errors log, then emptied.
void TfrmMain::Button6Click()
{
    m_session->clearErrors();
}

// Clear: the ready grid emptied and the counter back to 0.
void TfrmMain::Button2Click()
{
    m_session->clear();
    showTotal();
}

// Upload: the ready rows into Stock_take and committed, then one report per
// bay, then the operator starts afresh. A failed upload leaves the grid, the
// counter and the scanner user as they were, for the next attempt.
void TfrmMain::Button1Click()
{
    std::optional<QString> printingFailure;
    {
        // An upload may wait for another station's upload to end first.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restoreCursor = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        printingFailure = m_session->upload();
    }
    TextBox1->clear();
    showTotal();
    if (printingFailure)
        m_showMessage({QStringLiteral("Error Printing"),
                       *printingFailure + QStringLiteral("\n\nThe stock-take rows were saved.")});
}

// Print Bay: one bay's report on demand.
void TfrmMain::Button8Click()
{
    runPrintBay(this, m_session->connectedDataModule(), m_session->reportSettings());
}

// Import File: a scan file into the buffer, replacing it (long layout) or
// adding converted lines at its end (short layout).
void TfrmMain::Button7Click()
{
    // The dialog offers the file chosen the previous time.
    const QString path = QFileDialog::getOpenFileName(this, {}, m_lastImportFile);
    if (path.isEmpty())
        return;
    m_lastImportFile = path;
    logSupportEvent(QStringLiteral("Import File: %1").arg(path));
    importScanFile(path);
}

// The file is read a block at a time, and the window handles events between
// blocks, so that a large file does not freeze it; a long-layout text that
// replaces the buffer goes in while the window handles its events too.
void TfrmMain::importScanFile(const QString& path)
{
    LongCommandGuard guard(*this);
    EventPacer pacer(eventIntervalMs);
    const std::function<void()> handleEventsWhenDue = [&pacer] {
        if (pacer.due())
            QCoreApplication::processEvents();
    };
    const std::optional<OperatorMessage> failure = m_session->importFile(
        path,
        m_session->bufferSink([this] { return operatorLetsTheFileReplaceTheBuffer(); },
                              handleEventsWhenDue),
        handleEventsWhenDue);
    if (failure)
        m_showMessage(*failure);
}

// The buffer's lines are the count's only copy of those scans until a pass
// has checked them.
bool TfrmMain::operatorLetsTheFileReplaceTheBuffer()
{
    return operatorAnswersYes(this, QStringLiteral("The scan buffer holds lines that have not been "
                                                   "validated. Replace them with the file?"));
}

void TfrmMain::ComPort1RxChar(const QString& text)
{
    m_session->addAtEnd(text);
}

// The line the failure cut short leaves the buffer: validated, it would count a wrong quantity,
// and the next transfer's first line would join it. A running command owns the buffer, and its
// message box would hold the command, so both wait for its end.
void TfrmMain::ComPort1ReceiveFailed(const QString& failure, const ScannerTransfer& cut)
{
    m_session->afterCommand().run([this, failure, cut] {
        const bool removed = m_session->removeFromEnd(cut.unfinishedLine());
        m_showMessage(cutTransferMessage(failure, cut, removed));
    });
}

bool TfrmMain::takeBufferKeyDuringLongCommand(const QKeyEvent& key)
{
    if (ScanBufferKeys::isLineBreak(key)) {
        m_session->addAtEnd(QStringLiteral("\n"));
        return true;
    }
    if (ScanBufferKeys::isTypedText(key)) {
        m_session->addAtEnd(key.text());
        return true;
    }
    if (ScanBufferKeys::onlyMoves(key))
        return false;
    // In turn with the text held meanwhile, which goes in first.
    m_session->afterCommand().run([this, held = std::shared_ptr<QKeyEvent>(key.clone())] {
        if (!m_closingForSignal)
            QCoreApplication::sendEvent(Memo1, held.get());
    });
    return true;
}

void TfrmMain::closeForSignal()
{
    if (std::exchange(m_closingForSignal, true))
        return;
    m_showMessage = [](const OperatorMessage& message) {
        logSupportEvent(QStringLiteral("Message not shown, the session is ending: ") +
                        message.forSupport());
    };
    m_session->stopCommand();
    m_databaseWait->cutShort();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isModal() || !window->isVisible())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
    }
    m_session->afterCommand().run(
        [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
}

void TfrmMain::showCount()
{
    showTotal();
    TextBox1->setText(m_session->scannerUser());
}

void TfrmMain::commitErrorCellEditor(QObject* watched)
{
    auto* editor = qobject_cast<QWidget*>(watched);
    auto* delegate = qobject_cast<GridCellDelegate*>(SGErrorsView->itemDelegate());
    if (editor && delegate && editor->parentWidget() == SGErrorsView->viewport())
        delegate->commitAndClose(editor);
}

void TfrmMain::ComComboBox1Change()
{
    ComPort1.close();
    ComPort1.setPort(ComComboBox1->value());
    ComPort1.open();
}

void TfrmMain::serveKeyUp(const QList<QWidget*>& controls)
{
    for (QWidget* control : controls)
        control->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == Memo1) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (m_longCommandRunning)
            return takeBufferKeyDuringLongCommand(key);
        // Shift+Return would break the line inside one block, hiding a scan in the line before.
        if (ScanBufferKeys::isLineBreak(key) && key.modifiers() & Qt::ShiftModifier) {
            Memo1->insertPlainText(QStringLiteral("\n"));
            return true;
        }
    }
    if (event->type() == QEvent::KeyRelease) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (keyEvent->key() == Qt::Key_F2 && !keyEvent->isAutoRepeat()) {
            // What the operator typed into an error cell is kept.
            commitErrorCellEditor(watched);
            FormKeyUp(keyEvent->key());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::keyReleaseEvent(QKeyEvent* event)
{
    // The window's own key-up counts only when no control has the focus; a
    // control that does not serve it (Print Bay) passes its keys up here.
    const QWidget* focus = QApplication::focusWidget();
    if (!event->isAutoRepeat() && (!focus || focus == this))
        FormKeyUp(event->key());
    else
        QWidget::keyReleaseEvent(event);
}

void TfrmMain::FormKeyUp(int key)
{
    if (key != Qt::Key_F2 || !m_settingsDialog)
        return;
    logSupportEvent(QStringLiteral("Port settings: opened"));
    const bool saved = m_settingsDialog->exec() == QDialog::Accepted;
    logSupportEvent(QStringLiteral("Port settings: %1")
                        .arg(saved ? QStringLiteral("saved") : QStringLiteral("closed unsaved")));
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (m_session->afterCommand().commandRunning()) {
        // A command handling events must not lose its window underneath it; a close asked for
        // by a signal is made once it has returned.
        event->ignore();
        return;
    }
    if (m_closingForSignal) {
        m_countKeptForNextStart = m_session->keepsSomethingForNextStart();
        QWidget::closeEvent(event);
        return;
    }
    // Scans that never reached the database are not dropped without asking.
    if (!m_session->holdsUnsavedScans()) {
        QWidget::closeEvent(event);
        return;
    }
    switch (askWhatBecomesOfTheCount()) {
    case QMessageBox::Save:
        m_countKeptForNextStart = true;
        QWidget::closeEvent(event);
        break;
    case QMessageBox::Discard:
        QWidget::closeEvent(event);
        break;
    default:
        event->ignore();
    }
}

// Keeping the count needs a journal that holds it: without one the operator may only discard it
// or stay.
QMessageBox::StandardButton TfrmMain::askWhatBecomesOfTheCount()
{
    const bool mayKeep = m_session->journalHoldsTheCount();
    QList<OperatorAnswer> answers;
    if (mayKeep)
        answers << OperatorAnswer{QMessageBox::Save, QStringLiteral("Keep for Next Start")};
    answers << OperatorAnswer{QMessageBox::Discard, QStringLiteral("Discard")}
            << OperatorAnswer{QMessageBox::Cancel, QStringLiteral("Stay")};
    const QString holds =
        QStringLiteral("The count holds %1.").arg(holdingsText(m_session->holdings()));
    const QString keep =
        mayKeep ? QStringLiteral("Keep for Next Start closes the window and keeps the count: the "
                                 "next start brings it back.")
                : QStringLiteral("It cannot be kept for the next start: it is not being saved as "
                                 "it goes.");
    const QString discard = QStringLiteral("Discard closes the window and drops all of it: none "
                                           "of it is uploaded, and the next start does not bring "
                                           "it back.");
    return operatorChooses(
        this, QStringLiteral("There are scans that have not been uploaded. Quit anyway?"),
        QStringList{holds, keep, discard, QStringLiteral("Stay goes on counting.")}.join(u' '),
        answers, QMessageBox::Cancel);
}
