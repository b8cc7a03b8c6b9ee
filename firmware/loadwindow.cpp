/*
 * Runs a firmware load inside a modal window that has a single instance, and shows the load's log
 * and progress. runLoad shows the window through Prompts; the first showEvent calls Event_Open,
 * which sends Globals log lines into this window's log and starts a 25 ms one-shot timer. The
 * timer calls BeginLoad, which runs MCULoader through runLoader while mLoading is true, so done
 * and closeEvent refuse to close the window. Every close passes through done, which calls
 * Event_Close to stop the log routing and clears s_instance.
 */
#include "firmware/loadwindow.h"

#include "device/devicelink.h"
#include "firmware/firmwarehost.h"
#include "firmware/mculoader.h"
#include "foundation/globals.h"
#include "foundation/mainwindowhandle.h"
#include "foundation/prompts.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextDocumentFragment>
#include <QTimer>

// A QPointer goes null when the window is deleted on close, so instance() then builds a fresh
// window.
QPointer<LoadWindow> LoadWindow::s_instance;

namespace {

// The outcome of the last load, kept past the window's deletion.
bool s_lastResult = false;

void copySelection(QPlainTextEdit *log)
{
    const QString selected = log->textCursor().selection().toPlainText();
    // An empty selection leaves the clipboard as it was.
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

void deleteSelection(QPlainTextEdit *log)
{
    // The log is read-only for typing only; its own commands may remove text.
    QTextCursor cursor = log->textCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        // Writing the edited cursor back keeps the view's caret where the removed text was.
        log->setTextCursor(cursor);
    }
}

} // namespace

bool LoadWindow::runLoad()
{
    // One load at a time: a window already open keeps its load.
    if (exists() && s_instance->isVisible())
        return false;
    // If the window closes before BeginLoad runs, the result stays false.
    s_lastResult = false;
    Prompts::instance().runModal(instance());
    // BeginLoad sets this static, which outlives the window that was deleted on close.
    return s_lastResult;
}

LoadWindow *LoadWindow::instance()
{
    if (!s_instance)
        s_instance = new LoadWindow;
    return s_instance;
}

bool LoadWindow::exists()
{
    return !s_instance.isNull();
}

LoadWindow::LoadWindow()
    : QDialog(MainWindowHandle::widget(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Deletion on close is what nulls s_instance.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setObjectName(QStringLiteral("LoadWindow"));
    setWindowTitle(QStringLiteral("Loading ZEV Firmware"));
    setModal(true);
    setFixedSize(500, 317);

    w_GroupBox1 = new QGroupBox(this);
    w_GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    w_GroupBox1->setGeometry(12, 14, 476, 242);

    // Design positions are in window pixels; the log sits in the group box.
    w_ActivityLog = new QPlainTextEdit(w_GroupBox1);
    w_ActivityLog->setObjectName(QStringLiteral("ActivityLog"));
    // The design coordinates (20, 23) minus the group box origin (12, 14) give (8, 9) inside the
    // box.
    w_ActivityLog->setGeometry(20 - 12, 23 - 14, 460, 225);
    w_ActivityLog->setReadOnly(true);
    w_ActivityLog->setUndoRedoEnabled(false);
    w_ActivityLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    w_ActivityLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w_ActivityLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    w_ActivityLog->setContextMenuPolicy(Qt::CustomContextMenu);
    {
        // Black on white, and no selection shown while the log has no focus.
        QPalette palette = w_ActivityLog->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
        w_ActivityLog->setPalette(palette);
    }
    // The filter sees key presses before the log does, and eventFilter always passes them on
    // afterwards.
    w_ActivityLog->installEventFilter(this);
    connect(w_ActivityLog, &QPlainTextEdit::customContextMenuRequested, this,
            [this](const QPoint &position) { ActivityLog_MouseDown(position); });
    // Each change moves the caret to the end, so the view follows new lines.
    connect(w_ActivityLog, &QPlainTextEdit::textChanged, this, [this] { ActivityLog_TextChange(); });

    w_ProgressBar1 = new QProgressBar(this);
    w_ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    w_ProgressBar1->setGeometry(12, 275, 360, 20);
    w_ProgressBar1->setRange(0, 100);
    w_ProgressBar1->setValue(0);
    w_ProgressBar1->setTextVisible(false);

    w_Timer1 = new QTimer(this);
    w_Timer1->setObjectName(QStringLiteral("Timer1"));
    // A single shot means the load starts once per opening.
    w_Timer1->setSingleShot(true);
    w_Timer1->setInterval(25);
    connect(w_Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });

    w_CloseIt = new QPushButton(QStringLiteral("Close"), this);
    w_CloseIt->setObjectName(QStringLiteral("CloseIt"));
    w_CloseIt->setGeometry(398, 272, 90, 20);
    // With neither flag set, Enter does not press Close.
    w_CloseIt->setAutoDefault(false);
    w_CloseIt->setDefault(false);
    connect(w_CloseIt, &QPushButton::clicked, this, [this] { CloseIt_Action(); });
}

LoadWindow::~LoadWindow()
{
    // If the window is destroyed without passing through done, the log routing and the loading
    // flag are still cleared.
    if (mOpened && !mClosed)
        Event_Close();
}

void LoadWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show opens the window; later shows do not start a second load.
    if (!mOpened) {
        mOpened = true;
        Event_Open();
    }
}

void LoadWindow::Event_Open()
{
    if (const QWidget *main = MainWindowHandle::widget()) {
        // Centres the window over the main window, e.g. main x 100 and width 800 with width 500
        // gives 100 + 400 − 250 = 250; the window then drops 40 px.
        move(int(main->x() + main->width() / 2.0 - width() / 2.0), y());
    }
    move(x(), y() + 40);
    // The flag comes first, so that the version line is the first line of
    // this window's log.
    Globals::m_loadingfirmware = true;
    Globals::setLoadWindowLog(w_ActivityLog);
    Globals::SetStatusText(QStringLiteral("Quorvane ZEV Utility for Linux Version ")
                               + QCoreApplication::applicationVersion(),
                           false);
    repaint();
    // Logging lets events run, and one of them may have closed the window.
    if (!mClosed)
        w_Timer1->start();
}

void LoadWindow::Event_Close()
{
    mClosed = true;
    w_Timer1->stop();
    Globals::m_loadingfirmware = false;
    Globals::setLoadWindowLog(nullptr);
}

void LoadWindow::Timer1_Action()
{
    // Event_Close may have run before the timeout was handled; the load starts only in a window
    // that is still open.
    if (!mClosed)
        BeginLoad();
}

void LoadWindow::CloseIt_Action()
{
    close();
}

void LoadWindow::BeginLoad()
{
    {
        // The window counts as loading until its outcome is shown: every
        // log line lets events run, and a close accepted in one of them
        // would delete the window under this handler.
        QScopedValueRollback<bool> loading(mLoading, true);
        w_CloseIt->setEnabled(false);
        w_ProgressBar1->setValue(0);
        const bool ok = runLoader();
        mSucceeded = ok;
        s_lastResult = ok;
        if (!ok) {
            Globals::SetStatusText(QStringLiteral("ZEV firmware load failed"), false);
            showFinished();
            return;
        }
        // A successful load keeps the window open only while the trace is on and loading is still
        // flagged.
        if (Globals::m_loadingfirmware && Globals::m_Verbose) {
            showFinished();
            return;
        }
    }
    // close() reaches done and deletes the window, so nothing may follow it here.
    close();
}

bool LoadWindow::runLoader()
{
    FirmwareHost *page = FirmwareHost::current();
    MCULoader loader(DeviceLink::port());
    // The handler checks this guard, so progress reported after the bar is gone does nothing.
    QPointer<QProgressBar> bar(w_ProgressBar1);
    loader.setProgressHandler([bar](int value, int maximum) {
        if (!bar)
            return;
        // A maximum of 0 turns the bar into a busy bar.
        bar->setRange(0, qMax(maximum, 0));
        // The value is clamped into the range: a maximum of 0, or a negative one, gives range 0..0
        // and value 0.
        bar->setValue(qBound(0, value, qMax(maximum, 0)));
        bar->repaint();
    });
    // Without a firmware page, the loader gets no installed-version handler and no expected
    // version.
    if (page) {
        // Asked again for every line: the main window may go while the
        // load runs.
        loader.setInstalledVersionHandler([](const QString &text) {
            if (FirmwareHost *host = FirmwareHost::current())
                host->showInstalledVersion(text);
        });
        loader.setExpectedVersion(page->availableVersion());
    }
    return loader.Load();
}

void LoadWindow::showFinished()
{
    // The loader may have left the bar busy or on its own scale; 100 of 100 shows it full.
    w_ProgressBar1->setRange(0, 100);
    w_ProgressBar1->setValue(100);
    Globals::SetStatusText(QStringLiteral("Click \"Close\" to close this window"), true);
    w_CloseIt->setEnabled(true);
}

void LoadWindow::done(int result)
{
    // The load runs inside this window's timer event: the window stays
    // until it has returned.
    if (mLoading)
        return;
    // Close box, Close button and close() all end here; returning early above leaves the dialog
    // open.
    if (!mClosed && mOpened)
        Event_Close();
    // Cleared before the dialog finishes, so a later instance() call never returns a window that
    // is being deleted.
    if (s_instance == this)
        s_instance = nullptr;
    QDialog::done(result);
}

void LoadWindow::closeEvent(QCloseEvent *event)
{
    if (mLoading) {
        // Ignoring the event keeps the window open when the close box is pressed during a load.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void LoadWindow::keyPressEvent(QKeyEvent *event)
{
    // The window has no cancel button, so Escape closes nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool LoadWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == w_ActivityLog && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Only Control combinations are passed on; e.g. Qt::Key_A gives "A", which
        // ActivityLog_KeyDown lowers to "a".
        if (keyEvent->modifiers() & Qt::ControlModifier)
            ActivityLog_KeyDown(QKeySequence(keyEvent->key()).toString());
    }
    return QDialog::eventFilter(watched, event);
}

void LoadWindow::ActivityLog_KeyDown(const QString &key)
{
    if (!w_ActivityLog->textCursor().hasSelection())
        return;
    const QString k = key.toLower();
    if (k == QLatin1String("a")) {
        w_ActivityLog->selectAll();
    } else if (k == QLatin1String("c")) {
        copySelection(w_ActivityLog);
    } else if (k == QLatin1String("x")) {
        copySelection(w_ActivityLog);
        deleteSelection(w_ActivityLog);
    }
}

void LoadWindow::ActivityLog_MouseDown(const QPoint &position)
{
    const bool hasSelection = w_ActivityLog->textCursor().hasSelection();
    // The menu belongs to the log and deletes itself when closed; the guarded pointer makes an
    // action do nothing if the log is gone.
    auto *menu = new QMenu(w_ActivityLog);
    menu->setObjectName(QStringLiteral("ActivityLogMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    QPointer<QPlainTextEdit> log(w_ActivityLog);
    QAction *copy = menu->addAction(QStringLiteral("Copy"), menu, [log] {
        if (log)
            copySelection(log);
    });
    QAction *cut = menu->addAction(QStringLiteral("Cut"), menu, [log] {
        if (log) {
            copySelection(log);
            deleteSelection(log);
        }
    });
    QAction *remove = menu->addAction(QStringLiteral("Delete"), menu, [log] {
        if (log)
            deleteSelection(log);
    });
    for (QAction *action : {copy, cut, remove})
        action->setEnabled(hasSelection);
    menu->popup(w_ActivityLog->viewport()->mapToGlobal(position));
}

void LoadWindow::ActivityLog_TextChange()
{
    QTextCursor cursor = w_ActivityLog->textCursor();
    // The end of the text is characterCount() − 1, because the document counts one trailing
    // separator; "ab" gives 3, so the end is 2. Moving to the end otherwise also drops any
    // selection.
    if (cursor.position() == w_ActivityLog->document()->characterCount() - 1 && !cursor.hasSelection())
        return;
    cursor.movePosition(QTextCursor::End);
    w_ActivityLog->setTextCursor(cursor);
}
