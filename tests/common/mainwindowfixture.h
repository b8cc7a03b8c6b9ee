#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QSerialPort;
class Window1;

namespace ZevTest {

// Starts a fresh main window as the program does at start: resets the
// shared state and the preferences store, writes a preferences file that
// holds "First" = 1 (no licence question) followed by the given pairs,
// points the help folder at the one beside the test executable, deletes
// any earlier main window and creates a new one, which runs its start-up.
// Serial port tests pass {"PortCheck","true"},{"PortField",devicePath}.
Window1 *startMainWindow(const QList<QPair<QString, QString>> &prefs = {});
// The same on the preferences file as it stands: the program started again.
Window1 *restartMainWindow();

// Connects a test to a running simulator: through the main window's port
// (a fresh main window with its start-up, "Configuration" page shown) when
// withMainWindow, else through a port of the test's own at 38400 bit/s that
// the device link uses, with no start-up sensing to wait for. Resets the
// device link either way. Returns false with errorText on failure.
bool connectSimulator(const QString &devicePath, bool withMainWindow, std::unique_ptr<QSerialPort> &ownPort,
                      Window1 **window, QString *errorText);

// Deletes the main window without saving anything.
void discardMainWindow();

// The preferences file's path in the test's configuration folder.
QString prefsFilePath();

// The main window's activity log, one entry a line, without time stamps.
QStringList logLines(Window1 *window);

} // namespace ZevTest
