#pragma once

#include <QByteArray>
#include <QString>

class QSerialPort;

// Which port the device is on, and whether the device on it may be sent
// commands.
//
// The port is the main window's Serial1 unless a test or tool has set
// another one; the synchronous exchanges (sensing, EEPROM commands, the
// synchronous query) all reach the device through port().
//
// The identity is the wrong-device lock-out. When the identification
// ("I;") finds a sibling model, the identity becomes OtherDevice and stays
// so until the device is identified as a ZEV900 again (an identification
// that passes, or the boot loader's own "ZEV900" answer during sensing).
// Every sender of device commands asks deviceVerified() first and sends
// nothing while it is false; the control enabling keeps the device
// controls disabled meanwhile, whatever page is shown.
namespace DeviceLink {

// The port of the device: the one set with setPort(), else the main
// window's Serial1 when the main window exists, else nullptr. Never
// creates the main window.
QSerialPort *port();
// Uses port for every exchange instead of the main window's (tests and
// tools); nullptr goes back to the main window's port.
void setPort(QSerialPort *port);
// The main window's Serial1 while the main window exists, else nullptr.
// app/ sets it when it has made the main window and clears it when the
// window goes; reset() leaves it alone.
QSerialPort *mainWindowPort();
void setMainWindowPort(QSerialPort *port);

enum class Identity {
    NotChecked, // nothing identified yet (also: only a silent line so far)
    ZEV900,     // the last identification accepted the device
    OtherDevice // the last identification found another model: locked out
};
Identity identity();
void setIdentity(Identity identity);

// False while the device is locked out as another model; true otherwise
// (also before the first identification, so that a device that was not
// there at start-up can still be talked to once it answers).
bool deviceVerified();
// Whether an answer to "I;" comes from another model of the same command
// family: exactly "I;", "QW8;" or "LUM900;", letter case ignored.
bool isOtherModelAnswer(const QByteArray &answer);
// Model identification: flushes, writes "I;", collects what arrives in
// 200 ms into response and returns false when it names another model, true
// otherwise (no answer included). Sets the identity accordingly when "I;"
// was sent. Logs nothing.
bool identify(QByteArray *response);

// The reason a sender gives when it refuses because of the lock-out.
QString lockedOutText();

// Back to the state at program start (tests).
void reset();

} // namespace DeviceLink
