#pragma once

#include <QString>

// The FTP library's one window onto the program that uses it. The library
// decides what each report says and whether it is an always-shown or a
// trace-only line; the sink writes it and keeps the program's own state
// (completion flags, the first-retrieval note). The program hands its sink
// in; a library user without one gets no log at all.
class FTPLogSink
{
public:
    virtual ~FTPLogSink();

    // One line for the program's log. Verbose lines are shown only while
    // the trace is on. The sink may let pending events run before it
    // returns: the library is written to survive that.
    virtual void writeLine(const QString &text, bool verbose) = 0;

    // An operation reported success or error (the program's blocking
    // routines wait on these).
    virtual void markDone() = 0;
    virtual void markError() = 0;

    // The host named in the connecting text (the firmware server setting);
    // empty when the program has none.
    virtual QString firmwareServerHost() const = 0;
    // The local folder named when the first file retrieval is announced.
    virtual QString firmwareFolder() const = 0;
    // The name of the file the program is fetching, for the "Copied" line.
    virtual QString fetchedFileName() const = 0;
    // True exactly once per program run: the first retrieval is announced
    // with an always-shown line, every later one is an ordinary trace line.
    virtual bool claimFirstRetrieval() = 0;

    // The sink every new session uses unless it is given its own; set once
    // by the program at start (tests set their own). Not owned.
    static FTPLogSink *defaultSink();
    static void setDefaultSink(FTPLogSink *sink);
};
