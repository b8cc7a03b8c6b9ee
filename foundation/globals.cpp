/*
 * Defines the shared state declared in the header with its start values, and routes each log line
 * from SetStatusText to the activity log and, during a firmware load, to the load window's log.
 * SetStatusText stamps the time, masks FTP passwords and stores the line in m_StatusMsg and
 * m_ifVerbose; setStatus reads those to choose where it goes. Both log targets are held by
 * QPointer, so a window that is destroyed stops receiving lines, and reset returns everything to
 * these values.
 */
#include "foundation/globals.h"

#include "foundation/activitylog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>

namespace Globals {

QString m_FirmwareStatus;
QByteArray m_ZEVdata;
double m_dwBaudRate = 0;
QString m_strMcuVersion;
double m_dwMcuVersion = 0;
qint64 m_SerialNumber = 0;
qint64 m_BandNumber = 0;
qint64 m_TabPanel = 0;
QString m_FolderPath;
QString m_ConfigFolderPath;
QString m_FaultFolderPath;
QString m_PortField;
bool m_PortCheck = false;
bool m_Verbose = false;
bool m_loadingfirmware = false;
QString mTIMESTAMP;
QString m_StatusMsg;
bool m_ifVerbose = false;
QStringList FaultCodes;
QStringList FaultBands;
QString appHelpFolder;
QString fileToDisplay;
QByteArray m_Data;
quint32 m_dwCrc32 = 0;
bool FTPDone = false;
bool FTPError = false;
QString FTPFile;
bool mRETR = false;

namespace {

QPointer<ActivityLog> s_activityLog;
QPointer<QPlainTextEdit> s_loadWindowLog;

void updateTimeStamp()
{
    // The time of day of the local clock: HH:MM:SS and one blank.
    mTIMESTAMP = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ');
}

void appendToLoadWindowLog(const QString &line)
{
    if (!s_loadWindowLog)
        return;
    // A cursor of its own, so the widget's visible cursor and selection are left where they are.
    QTextCursor cursor(s_loadWindowLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line);
    // The load window keeps its newest lines in view, eight lines above
    // the end as its first visible line.
    QScrollBar *bar = s_loadWindowLog->verticalScrollBar();
    const int lastLine = s_loadWindowLog->document()->lineCount() - 1;
    // With 20 lines, lastLine is 19 and the bar goes to 11; with fewer than 9 lines it stays at 0.
    bar->setValue(qMax(0, lastLine - 8));
    // repaint paints at once instead of waiting for the event loop to reach the widget.
    s_loadWindowLog->viewport()->repaint();
}

void setStatus()
{
    updateTimeStamp();
    const QString line = m_StatusMsg + QLatin1Char('\n');
    // The activity log misses only verbose lines met during a firmware load; those reach the load
    // window alone.
    if (!m_loadingfirmware || !m_ifVerbose) {
        if (s_activityLog)
            s_activityLog->appendLine(mTIMESTAMP + line);
    }
    // The load window gets the line without the time stamp.
    if (m_loadingfirmware)
        appendToLoadWindowLog(line);
}

} // namespace

void setActivityLog(ActivityLog *log)
{
    s_activityLog = log;
}

ActivityLog *activityLog()
{
    return s_activityLog;
}

void setLoadWindowLog(QPlainTextEdit *log)
{
    s_loadWindowLog = log;
}

void SetStatusText(const QString &message, bool verbose)
{
    updateTimeStamp();
    m_ifVerbose = verbose;
    // A dropped verbose line leaves m_StatusMsg holding the previous line, but m_ifVerbose is
    // still set, and the scrolling and event handling below still run.
    if (!verbose || m_Verbose) {
        m_StatusMsg = maskSecrets(message);
        setStatus();
    }
    if (s_activityLog) {
        s_activityLog->scrollToEnd();
        if (QWidget *window = s_activityLog->window(); window->isVisible())
            window->repaint();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString Hex2(qint64 value)
{
    const QString digits = QString::number(value, 16).toUpper();
    // 10 gives "0A", 255 "FF", 256 "100"; negative values get no padding, e.g. -1 gives "-1".
    return value < 16 && value >= 0 ? QLatin1Char('0') + digits : digits;
}

bool isFirmwareStatus(const QString &state)
{
    return m_FirmwareStatus.compare(state, Qt::CaseInsensitive) == 0;
}

QString maskSecrets(const QString &message)
{
    // The command word must start a line or follow a character that is not a letter, digit or
    // underscore, and be followed by spaces; the rest of that line is replaced. "PASS x1" becomes
    // "PASS ****", while "BYPASS x" is left alone.
    static const QRegularExpression command(
        QStringLiteral("(^|[^A-Za-z0-9_])(PASS|ACCT)( +)[^\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // When nothing matches, the message is returned unchanged and no masked copy is made.
    if (!message.contains(command))
        return message;
    QString masked = message;
    masked.replace(command, QStringLiteral("\\1\\2\\3****"));
    return masked;
}

void reset()
{
    m_FirmwareStatus.clear();
    m_ZEVdata.clear();
    m_dwBaudRate = 0;
    m_strMcuVersion.clear();
    m_dwMcuVersion = 0;
    m_SerialNumber = 0;
    m_BandNumber = 0;
    m_TabPanel = 0;
    m_FolderPath.clear();
    m_ConfigFolderPath.clear();
    m_FaultFolderPath.clear();
    m_PortField.clear();
    m_PortCheck = false;
    m_Verbose = false;
    m_loadingfirmware = false;
    mTIMESTAMP.clear();
    m_StatusMsg.clear();
    m_ifVerbose = false;
    FaultCodes.clear();
    FaultBands.clear();
    appHelpFolder.clear();
    fileToDisplay.clear();
    m_Data.clear();
    m_dwCrc32 = 0;
    FTPDone = false;
    FTPError = false;
    FTPFile.clear();
    mRETR = false;
    // The log targets are dropped too, so no line reaches a window registered before the reset.
    s_activityLog = nullptr;
    s_loadWindowLog = nullptr;
}

} // namespace Globals
