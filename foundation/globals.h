#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

class ActivityLog;
class QPlainTextEdit;

// State shared by the main window, the device link, the firmware update,
// the configuration tools and the dialogs, and the one log function all of
// them report through.
namespace Globals {

// "Unknown", "Main" or "Bootloader"; the sensing writes "BootLoader", so
// every reader compares without regard to letter case (isFirmwareStatus).
extern QString m_FirmwareStatus;
// Device text received on the "Operate" page and not yet decoded.
extern QByteArray m_ZEVdata;
// Line speed in bit/s found by the last sensing; 0 = not found.
extern double m_dwBaudRate;
// Firmware version as shown ("01.34"; "N/A" unreadable; "---" not sensed)
// and as a number (version x 100; 9999 for "N/A").
extern QString m_strMcuVersion;
extern double m_dwMcuVersion;
// Device serial number; 0 = not read.
extern qint64 m_SerialNumber;
// Last band number decoded from the device (0 to 10).
extern qint64 m_BandNumber;
// Page shown in the main window: 0 "Port" ... 4 "Command Tester".
extern qint64 m_TabPanel;
// Folder paths: absolute, ending with the separator.
extern QString m_FolderPath;
extern QString m_ConfigFolderPath;
extern QString m_FaultFolderPath;
// Typed serial device path, and whether it is used instead of a listed port.
extern QString m_PortField;
extern bool m_PortCheck;
// Trace on: verbose-only log lines are shown.
extern bool m_Verbose;
// The firmware load window is open: log lines also go to its log.
extern bool m_loadingfirmware;
// The current log line, carried from SetStatusText to the log areas.
extern QString mTIMESTAMP;
extern QString m_StatusMsg;
extern bool m_ifVerbose;
// Fault texts by code k: short name at 2k, description at 2k + 1; band texts
// by the fault log's band index.
extern QStringList FaultCodes;
extern QStringList FaultBands;
// The folder "Help" beside the program, without a trailing separator.
extern QString appHelpFolder;
// Name of the file the licence viewer shows.
extern QString fileToDisplay;
// Output of the firmware download not yet split into lines.
extern QByteArray m_Data;
// Running CRC-32 of a configuration file's lines.
extern quint32 m_dwCrc32;
// Completion flags of the FTP firmware fetch.
extern bool FTPDone;
extern bool FTPError;
extern QString FTPFile;
extern bool mRETR;

// Where log lines are shown. The main window registers its activity log,
// the load window its own log while it is open.
void setActivityLog(ActivityLog *log);
ActivityLog *activityLog();
void setLoadWindowLog(QPlainTextEdit *log);

// The one log function: a time-stamped line in the activity log; verbose
// lines only while the trace is on. While a firmware load runs, lines also
// reach the load window's log without a stamp. Pending events are handled
// once before it returns (user input stays queued, so a click cannot start
// a second device exchange inside the one that is logging).
void SetStatusText(const QString &message, bool verbose);

// A byte as two upper-case hexadecimal digits (256 and more give more digits).
QString Hex2(qint64 value);

// Compares the firmware state without regard to letter case.
bool isFirmwareStatus(const QString &state);

// FTP passwords never reach the log: a PASS or ACCT command's argument is
// replaced by asterisks.
QString maskSecrets(const QString &message);

// Restores every value to its state at program start (used by tests).
void reset();

} // namespace Globals
