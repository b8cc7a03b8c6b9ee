#include "firmware/curltransferlog.h"

#include "foundation/globals.h"

#include <utility>

namespace {

// curl's progress bar: runs of "#", a percentage, blanks and the carriage
// returns it redraws itself with, and nothing else.
bool isProgressBar(const QString &line)
{
    bool hasBar = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('#'))
            hasBar = true;
        else if (!(c.isSpace() || c == QLatin1Char('.') || c == QLatin1Char('%')
                   || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    }
    return hasBar;
}

} // namespace

CurlTransferLog::CurlTransferLog(Sink sink)
    : mSink(std::move(sink))
{
}

void CurlTransferLog::start(const QString &folderPath)
{
    mFolderPath = folderPath;
    mConnected = false;
    mCurlMessages.clear();
    Globals::m_Data.clear();
}

bool CurlTransferLog::takeOutput(const QByteArray &bytes)
{
    // Only the new piece is searched: what waits from earlier pieces holds
    // no line end, and searching it again on every piece would make a long
    // line (curl redrawing its progress) cost the square of its length.
    const qsizetype lastEnd = bytes.lastIndexOf('\n');
    if (lastEnd < 0) {
        Globals::m_Data += bytes;
        return true;
    }
    // Take the complete lines out before logging: logging lets events run,
    // and the next piece of output must find only the unfinished line.
    const QByteArray complete = Globals::m_Data + bytes.left(lastEnd);
    Globals::m_Data = bytes.mid(lastEnd + 1);
    const QList<QByteArray> lines = complete.split('\n');
    for (const QByteArray &line : lines) {
        if (!handleLine(line))
            return false;
    }
    return true;
}

bool CurlTransferLog::finish()
{
    const QByteArray rest = Globals::m_Data;
    Globals::m_Data.clear();
    return handleLine(rest);
}

bool CurlTransferLog::handleLine(const QByteArray &raw)
{
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || isProgressBar(line))
        return true;
    if (line.startsWith(QLatin1String("curl: (")))
        mCurlMessages += line.toUtf8() + '\n';
    const bool announcesConnection =
        !mConnected && line.contains(QLatin1String("connected"), Qt::CaseInsensitive);
    if (announcesConnection)
        mConnected = true;
    const QString folder = mFolderPath;
    Sink sink = mSink;
    if (!sink(line, true))
        return false;
    if (announcesConnection) {
        if (!sink(QStringLiteral("Connected to Quorvane server."), false))
            return false;
        if (!sink(QStringLiteral("Copying files to \"") + folder + QLatin1Char('"'), false))
            return false;
    }
    return true;
}
