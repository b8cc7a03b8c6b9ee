/*
 * Builds the main window's four menus in a fixed order and gives every menu, entry and separator
 * an object name, so Window1 finds them with entry(). addItem parents each action to the menu bar
 * itself, not to its menu, and gives it an application-wide shortcut context. Roles mark the quit
 * and about entries, and the trace entry is checkable.
 */
#include "app/menubar1.h"

#include <QAction>
#include <QMenu>

MenuBar1::MenuBar1(QWidget *parent)
    : QMenuBar(parent)
{
    setObjectName(QStringLiteral("MenuBar1"));
    // Linux desktops keep the menu bar in the window.
    setNativeMenuBar(false);
    // The order of these calls is the order of the menus on the bar.
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
}

QAction *MenuBar1::entry(const QString &name) const
{
    // findChild searches the whole tree below the bar, so it finds actions parented to the bar as
    // well as the menus' own actions.
    return findChild<QAction *>(name);
}

QMenu *MenuBar1::addNamedMenu(const QString &name, const QString &text)
{
    QMenu *menu = addMenu(text);
    menu->setObjectName(name);
    // The menu's title action carries the same name, so entry() finds the menu title by it too.
    menu->menuAction()->setObjectName(name);
    return menu;
}

QAction *MenuBar1::addItem(QMenu *menu, const QString &name, const QString &text, const QKeySequence &shortcut)
{
    QAction *action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // ApplicationShortcut lets Ctrl+Q or Ctrl+M act while another window of the program has the
    // focus.
    action->setShortcutContext(Qt::ApplicationShortcut);
    menu->addAction(action);
    return action;
}

void MenuBar1::Untitled0()
{
    QMenu *file = addNamedMenu(QStringLiteral("FileMenu"), QStringLiteral("File"));
    QAction *quit = addItem(file, QStringLiteral("FileQuit"), QStringLiteral("Quit"), QKeySequence(QStringLiteral("Ctrl+Q")));
    // QuitRole, and AboutRole below, let a platform with an application menu move the entry there.
    quit->setMenuRole(QAction::QuitRole);
}

void MenuBar1::Untitled1()
{
    QMenu *view = addNamedMenu(QStringLiteral("ViewMenu"), QStringLiteral("View"));
    QAction *trace = addItem(view, QStringLiteral("ViewTraceMenu"), QStringLiteral("Trace"));
    // Checkable, so triggering it flips the check mark before Window1's handler reads it.
    trace->setCheckable(true);
}

void MenuBar1::Untitled2()
{
    QMenu *window = addNamedMenu(QStringLiteral("WindowMenu"), QStringLiteral("Window"));
    addItem(window, QStringLiteral("WindowMinimize"), QStringLiteral("Minimize"), QKeySequence(QStringLiteral("Ctrl+M")));
    addItem(window, QStringLiteral("WindowZoom"), QStringLiteral("Zoom"));
    // Separators are named as well, so findChild reaches them like the entries.
    window->addSeparator()->setObjectName(QStringLiteral("UntitledSeparator0"));
    addItem(window, QStringLiteral("WindowSettodefaultposition"), QStringLiteral("Set To Default Position"));
}

void MenuBar1::Untitled3()
{
    QMenu *help = addNamedMenu(QStringLiteral("HelpMenu"), QStringLiteral("Help"));
    // Control with "?". One sequence only: where "?" needs Shift, the X11
    // key mapper offers the press as both Ctrl+Shift+? and Ctrl+?, and an
    // action that owned more than one of them would be an ambiguous
    // shortcut that Qt ignores.
    addItem(help, QStringLiteral("HelpZEVUtilHelp"), QStringLiteral("ZEV Utility Help..."), QKeySequence(QStringLiteral("Ctrl+?")));
    addItem(help, QStringLiteral("HelpReleaseNotes"), QStringLiteral("ZEV Firmware Release Notes..."));
    QAction *about = addItem(help, QStringLiteral("HelpAboutZEVUtil"), QStringLiteral("About ZEV Utility..."));
    about->setMenuRole(QAction::AboutRole);
    help->addSeparator()->setObjectName(QStringLiteral("UntitledSeparator"));
    addItem(help, QStringLiteral("BrowserHelp"), QStringLiteral("Open Help In Browser"));
}
