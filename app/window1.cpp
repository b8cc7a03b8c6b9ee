/*
 * Implements the main window as a lazily created singleton. instance() builds it, registers it
 * with MainWindowHosts and runs Event_Open, which loads the preferences, asks for the licence on a
 * first run, opens the saved port and records a StartupResult that App::run acts on. Closing goes
 * through closeEvent, which waits while start-up, a tool or a serial exchange is busy; Event_Close
 * then writes every setting back through EasyPrefs. Menu entries are looked up by name in MenuBar1
 * and bound once in the constructor. The destructor cuts the children off and unregisters the
 * window before Qt deletes the widgets.
 */
#include "app/window1.h"

#include "app/easyprefs.h"
#include "app/mainwindowhosts.h"
#include "app/menubar1.h"
#include "device/serialexchange.h"
#include "device/serialline.h"
#include "dialogs/aboutwindow.h"
#include "dialogs/designfont.h"
#include "dialogs/licenseagreement.h"
#include "dialogs/messagewindow.h"
#include "dialogs/mymsgboxwin.h"
#include "firmware/firmwareserver.h"
#include "foundation/activitylog.h"
#include "foundation/basictext.h"
#include "foundation/clock.h"
#include "foundation/designlayout.h"
#include "foundation/globals.h"
#include "foundation/prompts.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSerialPort>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

// Set by instance() and cleared by destroyInstance or the destructor; exists() tests it without
// creating a window.
Window1 *Window1::s_instance = nullptr;

Window1 *Window1::instance()
{
    // s_instance is set before Event_Open runs, so start-up code that calls instance() or exists()
    // gets this window instead of building a second one.
    if (!s_instance) {
        s_instance = new Window1();
        // Registered before Event_Open, so anything start-up calls through the hosts,
        // MainWindowHandle or DeviceLink already finds this window.
        MainWindowHosts::registerWindow(s_instance);
        s_instance->Event_Open();
    }
    return s_instance;
}

bool Window1::exists()
{
    return s_instance != nullptr;
}

void Window1::destroyInstance()
{
    if (!s_instance)
        return;
    Window1 *window = s_instance;
    // closeEvent runs while the window is still registered. s_instance is cleared only afterwards,
    // so the destructor skips its own unregistering.
    window->close();
    s_instance = nullptr;
    MainWindowHosts::registerWindow(nullptr);
    delete window;
}

QString Window1::versionTitle()
{
    return QStringLiteral("Quorvane ZEV Utility Version ") + QCoreApplication::applicationVersion();
}

Window1::Window1()
{
    setAttribute(Qt::WA_QuitOnClose, true);
    // Layout, then the controls, then the handlers: bindMenuHandlers dereferences w_MenuBar1,
    // which must exist by then.
    Layout();
    CreateControls();
    bindMenuHandlers();
}

Window1::~Window1()
{
    // Qt deletes the children one by one after this body, and several
    // signal on the way (the command runner as curl is stopped, the page
    // panel as its pages go, a field losing the focus): none of that may
    // reach a window that is half destroyed. The timers stop and every
    // child is cut off from the window first.
    w_Timer1->stop();
    w_KillTimer->stop();
    const QList<QObject *> children = findChildren<QObject *>();
    // Only connections into this window are cut; connections among the children themselves stay.
    for (QObject *child : children)
        QObject::disconnect(child, nullptr, this, nullptr);
    for (QWidget *watched : {static_cast<QWidget *>(w_PortField), static_cast<QWidget *>(w_FolderPath),
                             static_cast<QWidget *>(w_TesterField), static_cast<QWidget *>(w_TesterTermField)})
        watched->removeEventFilter(this);
    // A download still running ends now, while the runner it drives is
    // whole.
    delete mFirmwareDownload;
    mFirmwareDownload = nullptr;
    // Closed rather than dropped, so that the driver gets its low-latency
    // setting back.
    mSerialLine->close();
    // The log is given up only while it is still this window's status field, so a log that was set
    // elsewhere is kept.
    if (Globals::activityLog() == w_StatusField)
        Globals::setActivityLog(nullptr);
    // Skipped when destroyInstance has already cleared s_instance and unregistered.
    if (s_instance == this) {
        s_instance = nullptr;
        MainWindowHosts::registerWindow(nullptr);
    }
}

// --------------------------------------------------------------- menu bar

QAction *Window1::FileQuit() const { return w_MenuBar1->entry(QStringLiteral("FileQuit")); }
// Each of these getters searches the menu bar by the entry's object name and yields nullptr when
// there is none.
QAction *Window1::ViewTraceMenu() const { return w_MenuBar1->entry(QStringLiteral("ViewTraceMenu")); }
QAction *Window1::WindowMinimize() const { return w_MenuBar1->entry(QStringLiteral("WindowMinimize")); }
QAction *Window1::WindowZoom() const { return w_MenuBar1->entry(QStringLiteral("WindowZoom")); }
QAction *Window1::WindowSettodefaultposition() const { return w_MenuBar1->entry(QStringLiteral("WindowSettodefaultposition")); }
QAction *Window1::HelpZEVUtilHelp() const { return w_MenuBar1->entry(QStringLiteral("HelpZEVUtilHelp")); }
QAction *Window1::HelpReleaseNotes() const { return w_MenuBar1->entry(QStringLiteral("HelpReleaseNotes")); }
QAction *Window1::HelpAboutZEVUtil() const { return w_MenuBar1->entry(QStringLiteral("HelpAboutZEVUtil")); }
QAction *Window1::BrowserHelp() const { return w_MenuBar1->entry(QStringLiteral("BrowserHelp")); }

void Window1::bindMenuHandlers()
{
    // Quit closes the main window, so its close handler saves the
    // preferences as on any normal end.
    connect(FileQuit(), &QAction::triggered, this, [this] { close(); });
    connect(ViewTraceMenu(), &QAction::triggered, this, [this] { _ViewTraceMenu_Action(); });
    connect(WindowMinimize(), &QAction::triggered, this, [this] { _WindowMinimize_Action(); });
    connect(WindowZoom(), &QAction::triggered, this, [this] { _WindowZoom_Action(); });
    connect(WindowSettodefaultposition(), &QAction::triggered, this, [this] { _WindowSettodefaultposition_Action(); });
    connect(HelpZEVUtilHelp(), &QAction::triggered, this, [this] { _HelpZEVUtilHelp_Action(); });
    connect(HelpReleaseNotes(), &QAction::triggered, this, [this] { _HelpReleaseNotes_Action(); });
    connect(HelpAboutZEVUtil(), &QAction::triggered, this, [this] { _HelpAboutZEVUtil_Action(); });
    connect(BrowserHelp(), &QAction::triggered, this, [this] { _BrowserHelp_Action(); });
}

bool Window1::_ViewTraceMenu_Action()
{
    QAction *trace = ViewTraceMenu();
    if (mStartup) {
        // The menu toggled the check mark itself; put it back.
        const QSignalBlocker block(trace);
        trace->setChecked(Globals::m_Verbose);
        return true;
    }
    // Outside start-up, the check mark the menu has just flipped becomes the trace setting.
    Globals::m_Verbose = trace->isChecked();
    return true;
}

bool Window1::_WindowMinimize_Action()
{
    showMinimized();
    return true;
}

bool Window1::_WindowZoom_Action()
{
    showMaximized();
    return true;
}

bool Window1::_WindowSettodefaultposition_Action()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return true;
    const QScreen *first = screens.first();
    const int width = contentSize().width();
    const int height = contentSize().height();
    // Centres the window across the first screen's available width and puts the top a third of the
    // content height below the screen's top edge. For example, a 1920-wide area with 800x600
    // content gives left 560 and top 200 plus the screen top.
    const int left = int((double(first->availableGeometry().width()) - width) / 2);
    const int top = int(double(height) / 3 + first->geometry().top());
    move(left, top);
    return true;
}

bool Window1::_HelpZEVUtilHelp_Action()
{
    VorUravEngine *engine = VorUravGlobals::VorUrav();
    // Does nothing when no engine was set; App::Event_Open sets one before the window runs.
    if (engine)
        engine->Run(QDir(engine->HelpFolder).filePath(QStringLiteral("ZEVUtility.htm")));
    return true;
}

bool Window1::_HelpReleaseNotes_Action()
{
    MessageWindow::openReleaseNotes();
    return true;
}

bool Window1::_HelpAboutZEVUtil_Action()
{
    AboutWindow::showWindow();
    return true;
}

bool Window1::_BrowserHelp_Action()
{
    const QString page = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Help/ZEVUtility.htm"));
    // Opens the page in the desktop's handler instead of the engine; the callback shows the reason
    // when that fails.
    Prompts::instance().openWithDesktop(QUrl::fromLocalFile(page), nullptr, [](const QString &reason) {
        Prompts::instance().message(QStringLiteral("The help could not be opened in the browser."), reason);
    });
    return true;
}

QSize Window1::contentSize() const
{
    // The content area is the window below its menu bar; computed from the
    // window's size so that it is right also before the window is shown.
    return QSize(width(), height() - menuBar()->sizeHint().height());
}

// -------------------------------------------------------- keys and messages

void Window1::keyPressEvent(QKeyEvent *event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    // The key as lower-case text: Key_A gives "a", the form that Event_KeyDown passes on to the
    // log's shortcut handling.
    const QString key = QKeySequence(event->key()).toString().toLower();
    // Event_KeyDown returns false in every case, so every key also goes on to QMainWindow's
    // default handling.
    if (!Event_KeyDown(key, control))
        QMainWindow::keyPressEvent(event);
}

bool Window1::Event_KeyDown(const QString &key, bool menuShortcutHeld)
{
    // Control+A/C/X act on the activity log while the "Firmware" page is
    // shown, even when the log itself does not have the focus.
    if (menuShortcutHeld && Globals::m_TabPanel == 1)
        w_StatusField->handleShortcutKey(key, false);
    return false;
}

void Window1::MyMsgBox(const QString &message)
{
    MyMsgBoxWin::showMessage(message);
}

// ------------------------------------------------------ start-up and close

void Window1::Event_Open()
{
    QApplication::setQuitOnLastWindowClosed(true);
    // While mStartup is true, closeEvent waits, Event_Close saves nothing and the trace menu
    // cannot change the setting.
    mStartup = true;
    setWindowTitle(versionTitle());

    // The help folder must sit beside the program with the licence in it.
    if (!QFileInfo(QDir(Globals::appHelpFolder).filePath(QStringLiteral("License.rtf"))).isFile()) {
        // The window is moved far below any screen, and QuitLater makes App::run enter the event
        // loop without showing it. There the started w_KillTimer runs, and KillTimer_Action shows
        // the error and exits with code 1.
        mHelpFolderMissing = true;
        mStartupResult = StartupResult::QuitLater;
        mStartupExitCode = 1;
        move(x(), 10000);
        w_KillTimer->start();
        return;
    }

    QString prefsError;
    // A refused file does not stop start-up: every Get below returns its default, and EasyPrefs
    // leaves the file untouched at the end.
    if (!EasyPrefs::InitPrefFile(QStringLiteral(".ZEVUtilPrefs"), &prefsError))
        Prompts::instance().message(QStringLiteral("The ZEV Utility settings could not be read."),
                                    prefsError + QStringLiteral("\n\nThe program runs on its default settings this "
                                                                "time and does not change the settings file."));
    Globals::m_PortField = EasyPrefs::GetPrefString(QStringLiteral("PortField"), QStringLiteral("/dev/ttyUSB0"));
    Globals::m_PortCheck = EasyPrefs::GetPrefBoolean(QStringLiteral("PortCheck"), false);
    // -1 means no port; it stays so unless openSavedPort finds one, and it is the index later
    // given to the port pop-up, where -1 shows no selection.
    m_Port = -1;
    m_portName = EasyPrefs::GetPrefString(QStringLiteral("PortName"), QString());
    Globals::m_FolderPath = EasyPrefs::GetPrefString(QStringLiteral("FolderPath"), QString());
    Globals::m_ConfigFolderPath = EasyPrefs::GetPrefString(QStringLiteral("ConfigFolderPath"), QString());
    Globals::m_FaultFolderPath = EasyPrefs::GetPrefString(QStringLiteral("FaultFolderPath"), QString());
    // The firmware server's address is a setting, so that it can change
    // without a new program (and tests can point it at their own server).
    FirmwareServer::m_Address = EasyPrefs::GetPrefString(FirmwareServer::prefName(), FirmwareServer::defaultAddress());
    FirmwareServer::m_AnonymousPassword =
        EasyPrefs::GetPrefString(FirmwareServer::passwordPrefName(), FirmwareServer::defaultAnonymousPassword());
    Globals::m_Verbose = EasyPrefs::GetPrefBoolean(QStringLiteral("Verbose"), false);
    {
        // Blocks toggled while the saved trace state is applied to the menu.
        const QSignalBlocker block(ViewTraceMenu());
        ViewTraceMenu()->setChecked(Globals::m_Verbose);
    }
    // Read as a plain number; it is limited to the pages 0 to 4 only when the page is chosen
    // below.
    Globals::m_TabPanel = EasyPrefs::GetPrefNumber(QStringLiteral("Tab"), 0);
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");

    mCommandMacroButtonText.clear();
    mCommandMacroCommandText.clear();
    // Fifteen labels, then fifteen commands, under the keys Macro1Button to Macro15Button and
    // Macro1Command to Macro15Command. A missing label defaults to "Macro n" and a missing command
    // to empty text, so both lists hold exactly 15 entries, which the button loop relies on.
    for (int n = 1; n <= 15; ++n)
        mCommandMacroButtonText.append(EasyPrefs::GetPrefString(QStringLiteral("Macro%1Button").arg(n), QStringLiteral("Macro %1").arg(n)));
    for (int n = 1; n <= 15; ++n)
        mCommandMacroCommandText.append(EasyPrefs::GetPrefString(QStringLiteral("Macro%1Command").arg(n), QString()));
    for (int i = 0; i < 15; ++i)
        CommandMacroButton(i)->setText(mCommandMacroButtonText.at(i));

    // Applied before the licence question, so restoredTop holds the saved top, and the later moves
    // put the window back there.
    applySavedGeometry();
    const int restoredTop = y();

    // First is 0 or missing until a run ends after agreement; only Event_Close writes it, as 1.
    if (EasyPrefs::GetPrefNumber(QStringLiteral("First"), 0) == 0) {
        // Hidden so that only the licence dialog shows while it runs modally.
        hide();
        LicenseAgreement::ShowModal();
        if (!m_Agree) {
            // Declined: the preferences are still written (without
            // "First"), so the agreement is asked for again next time.
            mStartup = false;
            move(x(), restoredTop);
            // QuitNow makes App::run return 0 without entering the event loop. mStartup is cleared
            // before Event_Close, which would otherwise return at once.
            mStartupResult = StartupResult::QuitNow;
            mStartupExitCode = 0;
            Event_Close();
            return;
        }
        show();
        move(x(), restoredTop);
    }

    createDefaultFolders();
    {
        const QSignalBlocker block(w_FolderPath);
        // Colons are shown as slashes, so a stored Disk:Firmware: reads Disk/Firmware/. The
        // blocker keeps the field's change signals from firing for this text.
        w_FolderPath->setText(QString(Globals::m_FolderPath).replace(QLatin1Char(':'), QLatin1Char('/')));
    }
    Globals::SetStatusText(QStringLiteral("Quorvane ZEV Utility for Linux Version ") + QCoreApplication::applicationVersion(), false);

    openSavedPort();

    // Every button with a valid design rectangle gets height 25 and keeps its position and width.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        QRect r = mDesign->designRect(b);
        if (r.isValid()) {
            r.setHeight(25);
            mDesign->setDesignRect(b, r);
        }
    }
    {
        const QSignalBlocker block(w_SerialPortMenu);
        // Blocked so that choosing the saved index emits no selection signals.
        w_SerialPortMenu->setCurrentIndex(m_Port);
    }
    CreateFaultArrays();
    Checklocalfiles();

    // Only a port that is actually open is worth asking: a device check on
    // a closed port would wait many seconds for nothing.
    if (m_Port >= 0 || (Globals::m_PortCheck && w_Serial1->isOpen())) {
        if (w_Serial1->isOpen()) {
            CheckZEVVersion();
            CheckNewVersion();
        }
        // The saved tab is bounded to the pages 0 to 4: a stored 9 gives page 4 and -2 gives page
        // 0.
        const int page = int(qBound(qint64(0), Globals::m_TabPanel, qint64(4)));
        if (w_TabPanel1->currentIndex() != page)
            w_TabPanel1->setCurrentIndex(page);
    } else {
        if (w_TabPanel1->currentIndex() != 0)
            w_TabPanel1->setCurrentIndex(0);
    }

    mStartup = false;
    // Puts the window back at the saved top after any move that the licence dialog or showing it
    // caused.
    move(x(), restoredTop);
    // Running makes App::run show the window and enter the event loop.
    mStartupResult = StartupResult::Running;
}

void Window1::applySavedGeometry()
{
    // Each saved value defaults to the current geometry, so a missing key leaves that dimension
    // unchanged. Width and height are the content size, without the menu bar.
    const int left = int(EasyPrefs::GetPrefNumber(QStringLiteral("winLEFT"), x()));
    const int width = int(EasyPrefs::GetPrefNumber(QStringLiteral("winWIDTH"), contentSize().width()));
    const int top = int(EasyPrefs::GetPrefNumber(QStringLiteral("winTOP"), y()));
    const int height = int(EasyPrefs::GetPrefNumber(QStringLiteral("winHEIGHT"), contentSize().height()));

    // Saved geometry may come from another screen arrangement: keep the
    // window at least its minimum size and on a screen that exists now.
    QSize size(qBound(kDesignSize.width(), width, 32000), qBound(kDesignSize.height(), height, 32000));
    QRect available;
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The last screen whose available area holds the saved top-left corner wins; when none holds
    // it, the first screen is used.
    for (const QScreen *screen : screens) {
        if (screen->availableGeometry().contains(QPoint(left, top)))
            available = screen->availableGeometry();
    }
    if (available.isNull() && !screens.isEmpty())
        available = screens.first()->availableGeometry();
    QPoint at(left, top);
    if (!available.isNull()) {
        size = size.boundedTo(available.size()).expandedTo(kDesignSize);
        // Clamps the corner so the whole window fits. With an area spanning 0 to 1919 and a width
        // of 800, x stays within 0 to 1120; qMax keeps the range valid when the window is wider
        // than the area.
        at.setX(qBound(available.left(), left, qMax(available.left(), available.right() - size.width() + 1)));
        at.setY(qBound(available.top(), top, qMax(available.top(), available.bottom() - size.height() + 1)));
    }
    move(at);
    // The menu bar's height is added back to the saved content height; contentSize() subtracts it
    // again at close.
    resize(size.width(), size.height() + menuBar()->sizeHint().height());
}

void Window1::createDefaultFolders()
{
    const QString home = QDir::homePath();
    // Without a usable home folder there are no default folders and no messages.
    if (home.isEmpty() || !QFileInfo(home).isDir())
        return;
    const QString base = QDir(home).filePath(QStringLiteral("Quorvane"));
    auto ensure = [](const QString &path) {
        if (QFileInfo(path).isDir() || QDir().mkpath(path))
            return true;
        Globals::SetStatusText(QStringLiteral("Could not create the folder ") + path, false);
        return false;
    };
    const bool baseOk = ensure(base);
    const QString firmware = QDir(base).filePath(QStringLiteral("ZEV_Firmware"));
    // A path loaded from the preferences is kept. The new folder becomes the setting only when
    // none was saved, and it is stored ending in a slash.
    if (baseOk && ensure(firmware) && Globals::m_FolderPath.isEmpty())
        Globals::m_FolderPath = firmware + QLatin1Char('/');
    const QString config = QDir(base).filePath(QStringLiteral("ZEV_Configuration"));
    if (baseOk && ensure(config) && Globals::m_ConfigFolderPath.isEmpty())
        Globals::m_ConfigFolderPath = config + QLatin1Char('/');
    // The fault-table folder is only created here; m_FaultFolderPath is left as it was loaded.
    if (baseOk)
        ensure(QDir(base).filePath(QStringLiteral("ZEV_Fault_Tables")));
}

void Window1::KillTimer_Action()
{
    Prompts::instance().message(QStringLiteral("ERROR: The HELP folder must be in the\nsame location as the ZEV Utility app."));
    // exit(1) ends the event loop that App::run entered for QuitLater, so run returns 1.
    QCoreApplication::exit(1);
}

void Window1::closeEvent(QCloseEvent *event)
{
    // A close while a state switch or a device exchange runs waits for its
    // end, so that the settings of this run are saved and no exchange is
    // cut off half-way.
    if (!mHelpFolderMissing && (mStartup || mToolRunning || SerialExchange::busy()) && mStartupResult == StartupResult::Running) {
        // A close is put off only while mStartupResult is Running; a window whose start-up ended
        // in QuitNow or QuitLater closes at once.
        event->ignore();
        // mCloseDeferred keeps repeated close requests from starting more than one polling chain.
        if (!mCloseDeferred) {
            mCloseDeferred = true;
            whenIdleClose();
        }
        return;
    }
    Event_Close();
    event->accept();
    // Other windows close only after this close is accepted, so a deferred close leaves them open.
    closeOtherWindows();
}

void Window1::closeOtherWindows()
{
    // The program ends with its main window: no other top-level window (the
    // help viewer, the About window, a message) may keep it running.
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window == this || !window->isWindow())
            continue;
        // Cleared so that closing these windows does not itself count toward the program quitting
        // when its last window is closed.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        window->close();
    }
}

void Window1::whenIdleClose()
{
    // Polls every 100 ms. The timer's context is this window, so a pending poll is dropped if the
    // window is destroyed first.
    QTimer::singleShot(100, this, [this] {
        if (mStartup || mToolRunning || SerialExchange::busy()) {
            whenIdleClose();
            return;
        }
        mCloseDeferred = false;
        // close() runs closeEvent again, which saves and closes if the window is still idle, or
        // starts another wait.
        close();
    });
}

void Window1::Event_Close()
{
    // Returns at once when the help folder is missing or start-up is still running, so a partial
    // start-up never overwrites the saved settings.
    if (mHelpFolderMissing || mStartup)
        return;
    EasyPrefs::SetPrefBoolean(QStringLiteral("PortCheck"), Globals::m_PortCheck);
    EasyPrefs::SetPrefString(QStringLiteral("PortField"), Globals::m_PortField);
    EasyPrefs::SetPrefNumber(QStringLiteral("winLEFT"), x());
    // Width and height are saved as the content size, the form applySavedGeometry reads back.
    EasyPrefs::SetPrefNumber(QStringLiteral("winWIDTH"), contentSize().width());
    EasyPrefs::SetPrefNumber(QStringLiteral("winTOP"), y());
    EasyPrefs::SetPrefNumber(QStringLiteral("winHEIGHT"), contentSize().height());
    // Written only after agreement; after a decline, First keeps its old value or stays absent.
    if (m_Agree)
        EasyPrefs::SetPrefNumber(QStringLiteral("First"), 1);
    EasyPrefs::SetPrefNumber(QStringLiteral("Tab"), Globals::m_TabPanel);
    EasyPrefs::SetPrefString(QStringLiteral("FolderPath"), Globals::m_FolderPath);
    EasyPrefs::SetPrefString(QStringLiteral("ConfigFolderPath"), Globals::m_ConfigFolderPath);
    EasyPrefs::SetPrefString(QStringLiteral("FaultFolderPath"), Globals::m_FaultFolderPath);
    EasyPrefs::SetPrefNumber(QStringLiteral("Port"), m_Port);
    EasyPrefs::SetPrefString(QStringLiteral("PortName"), m_portName);
    EasyPrefs::SetPrefBoolean(QStringLiteral("Verbose"), Globals::m_Verbose);
    // value(i) gives empty text past the end of a list, so all 15 keys are written even when a
    // list is shorter.
    for (int i = 0; i < 15; ++i)
        EasyPrefs::SetPrefString(QStringLiteral("Macro%1Button").arg(i + 1), mCommandMacroButtonText.value(i));
    for (int i = 0; i < 15; ++i)
        EasyPrefs::SetPrefString(QStringLiteral("Macro%1Command").arg(i + 1), mCommandMacroCommandText.value(i));
    EasyPrefs::SetPrefString(FirmwareServer::prefName(), FirmwareServer::m_Address);
    EasyPrefs::SetPrefString(FirmwareServer::passwordPrefName(), FirmwareServer::m_AnonymousPassword);
    QString error;
    // After a file refused at start-up, WritePrefsFile writes nothing and returns true, so no
    // message appears.
    if (!EasyPrefs::WritePrefsFile(&error))
        Prompts::instance().message(QStringLiteral("The settings could not be saved."), error);
}
