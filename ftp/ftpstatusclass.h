#pragma once

#include <QPointer>
#include <QString>

class FTPLogSink;
class FTPSessionClass;

// The status callbacks of one FTP session: everything the session has to
// say reaches the program through here, as log lines and completion flags
// (through the session's log sink). With the trace off the log shows the
// connecting text, the log-on success, completed transfers, the first file
// retrieval of the run and every error; all other lines are trace lines.
class FTPStatusClass
{
public:
    explicit FTPStatusClass(FTPSessionClass *session);

    // The session reported for; the session sets it again before each echo.
    QPointer<FTPSessionClass> Session;

    // An operation ended with an error: error flag, always-shown line.
    void Error_FTP(const QString &text);
    // Bytes moved so far by a transfer; not logged.
    void Progress_FTP(qint64 byteCount);
    // An operation succeeded: done flag; transfers and the log-on are
    // always shown, every other success is a trace line.
    void Successful_FTP(const QString &text);
    // A command as sent (secrets already masked) or a reply line as read.
    void Response_FTP(const QString &text);
    // A byte count for people: "512 bytes", "2 KB", "1.5 MB".
    static QString FormatBytes(qint64 byteCount);
    // The status text of a step; the connecting text is always shown.
    void Status_FTP(const QString &text);
    // Something the user must see that is no operation's outcome (the
    // session's connection lost after its work was done): an always-shown
    // line, without a completion flag.
    void Notice_FTP(const QString &text);
    // An operation that was never started (the session was busy): an
    // always-shown line, but no completion flag, since the flags belong to
    // the operation that is still running.
    void Rejected_FTP(const QString &text);

    // The fixed texts the program's routines recognise.
    static QString fileTransferComplete();
    static QString connectedText();

private:
    FTPLogSink *sink() const;
    void write(const QString &text, bool verbose) const;
};
