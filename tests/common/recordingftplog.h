#pragma once

#include "ftp/ftplogsink.h"

#include <QList>
#include <QStringList>

#include <functional>

// A log sink for the FTP tests: keeps every line with its trace flag and
// the completion flags. With runEvents set it lets pending events run
// inside every line, as the program's activity log does.
class RecordingFtpLog : public FTPLogSink
{
public:
    struct Line
    {
        QString text;
        bool verbose;
    };

    void writeLine(const QString &text, bool verbose) override;
    void markDone() override { done = true; }
    void markError() override { error = true; }
    QString firmwareServerHost() const override { return host; }
    QString firmwareFolder() const override { return folder; }
    QString fetchedFileName() const override { return fileName; }
    bool claimFirstRetrieval() override;

    // Every line's text, and only the lines shown with the trace off.
    QStringList texts() const;
    QStringList shownTexts() const;
    // Every line joined, for "the password is nowhere" checks.
    QString all() const;
    void clear();

    QList<Line> lines;
    bool done = false;
    bool error = false;
    bool retrievalClaimed = false;
    bool runEvents = false;
    // Runs inside every line once it is kept: a log that lets events run
    // for a while on some lines, say.
    std::function<void(const QString &text)> whileWriting;
    QString host;
    QString folder;
    QString fileName;
};
