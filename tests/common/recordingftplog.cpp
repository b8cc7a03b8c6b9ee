/*
 * Records every log line with its verbose flag, optionally running events and a callback after
 * each one. texts returns all lines, shownTexts only the non-verbose ones. claimFirstRetrieval is
 * a one-time flag.
 */
#include "recordingftplog.h"

#include <QCoreApplication>

void RecordingFtpLog::writeLine(const QString &text, bool verbose)
{
    lines.append({text, verbose});
    // Events run before the callback; user input is left queued.
    if (runEvents)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (whileWriting)
        whileWriting(text);
}

bool RecordingFtpLog::claimFirstRetrieval()
{
    // True for the first caller only, until the object goes; clear leaves the flag set.
    if (retrievalClaimed)
        return false;
    retrievalClaimed = true;
    return true;
}

QStringList RecordingFtpLog::texts() const
{
    QStringList result;
    for (const Line &line : lines)
        result.append(line.text);
    return result;
}

QStringList RecordingFtpLog::shownTexts() const
{
    QStringList result;
    for (const Line &line : lines) {
        if (!line.verbose)
            result.append(line.text);
    }
    return result;
}

QString RecordingFtpLog::all() const
{
    return texts().join(QLatin1Char('\n'));
}

void RecordingFtpLog::clear()
{
    lines.clear();
    done = false;
    error = false;
}
