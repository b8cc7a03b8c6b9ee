#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// curl's verbose output during a firmware download, turned into log
// lines. Output arrives in pieces that may split a line: the unfinished
// last line waits in Globals::m_Data until the piece that ends it comes.
// Every complete line is logged as a trace (verbose) line; the first line
// of a run that announces the connection is followed by the two ordinary
// lines "Connected to Quorvane server." and "Copying files to "<folder>"".
// Progress-bar lines are dropped.
class CurlTransferLog
{
public:
    // Shows one line; returns false when the owner of this log went away
    // while the line was shown, and the log then stops at once.
    using Sink = std::function<bool(const QString &text, bool verbose)>;

    explicit CurlTransferLog(Sink sink);

    // A new run: nothing carried over, not yet connected. folderPath is
    // named in the "Copying files to" line.
    void start(const QString &folderPath);
    // The output of one output event. false: see Sink.
    bool takeOutput(const QByteArray &bytes);
    // The end of a curl run: logs a last line that had no line end.
    bool finish();

    bool bConnected() const { return mConnected; }
    // curl's own error lines of this run ("curl: (28) Operation timed
    // out ..."), one a line: what the end of a failed download is
    // explained with.
    QByteArray curlMessages() const { return mCurlMessages; }

private:
    bool handleLine(const QByteArray &raw);

    Sink mSink;
    QString mFolderPath;
    bool mConnected = false;
    QByteArray mCurlMessages;
};
