/*
 * Turns the session's status callbacks into lines on the session's log sink, each with a verbose
 * flag: false marks a line that is always shown, true a trace line. Every write goes through
 * sink(), so with no session or no sink nothing is written. Error_FTP and Successful_FTP also set
 * the sink's error or done mark before writing.
 */
#include "ftp/ftpstatusclass.h"

#include "ftp/ftplogsink.h"
#include "ftp/ftpsessionclass.h"

FTPStatusClass::FTPStatusClass(FTPSessionClass *session)
    : Session(session)
{
}

QString FTPStatusClass::fileTransferComplete()
{
    return QStringLiteral("File Transfer Complete.");
}

QString FTPStatusClass::connectedText()
{
    return QStringLiteral("Connected to Quorvane server.");
}

FTPLogSink *FTPStatusClass::sink() const
{
    // Session is a QPointer, so a destroyed session reads as null here and no line is written.
    return Session ? Session->logSink() : nullptr;
}

void FTPStatusClass::write(const QString &text, bool verbose) const
{
    if (FTPLogSink *target = sink())
        target->writeLine(text, verbose);
}

void FTPStatusClass::Error_FTP(const QString &text)
{
    if (FTPLogSink *target = sink())
        target->markError();
    // A failure is never hidden behind the trace switch.
    write(text, false);
}

void FTPStatusClass::Progress_FTP(qint64 byteCount)
{
    Q_UNUSED(byteCount);
}

void FTPStatusClass::Successful_FTP(const QString &text)
{
    FTPLogSink *target = sink();
    if (!target)
        return;
    target->markDone();
    // Compared with the fixed texts case-insensitively; a transfer's completion is replaced by an
    // always-shown line naming the fetched file.
    if (text.compare(fileTransferComplete(), Qt::CaseInsensitive) == 0) {
        write(QStringLiteral("Copied \"") + target->fetchedFileName() + QStringLiteral("\" from Quorvane"), false);
    } else if (text.compare(connectedText(), Qt::CaseInsensitive) == 0) {
        write(text, false);
    } else {
        write(text, true);
    }
}

void FTPStatusClass::Response_FTP(const QString &text)
{
    FTPLogSink *target = sink();
    if (!target || text.isEmpty())
        return;
    // A RETR line is replaced by the folder line only when claimFirstRetrieval returns true; any
    // other RETR line falls through to the trace.
    if (text.left(4).compare(QLatin1String("RETR"), Qt::CaseInsensitive) == 0 && target->claimFirstRetrieval()) {
        write(QStringLiteral("Copying files to \"") + target->firmwareFolder() + QLatin1Char('"'), false);
        return;
    }
    write(text, true);
}

QString FTPStatusClass::FormatBytes(qint64 byteCount)
{
    // The comparisons are strict, so 1048576 bytes gives "1024 KB", 2048 gives "2 KB", 1024 gives
    // "1024 bytes" and 1572864 gives "1.5 MB".
    if (byteCount > 1048576)
        return QString::number(double(byteCount) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (byteCount > 1024)
        return QString::number(double(byteCount) / 1024.0, 'f', 0) + QStringLiteral(" KB");
    return QString::number(byteCount) + QStringLiteral(" bytes");
}

void FTPStatusClass::Status_FTP(const QString &text)
{
    // Only the session's connecting text is always shown; with no session, every status is a trace
    // line.
    const bool connecting = Session && text.compare(Session->connectingText(), Qt::CaseInsensitive) == 0;
    write(text, !connecting);
}

void FTPStatusClass::Notice_FTP(const QString &text)
{
    write(text, false);
}

void FTPStatusClass::Rejected_FTP(const QString &text)
{
    Notice_FTP(text);
}
