#pragma once

#include <QByteArray>

// Reads the control connection's byte stream as RFC 959 replies. Bytes are
// appended as they arrive; complete lines (ended by CR LF) are taken off
// the front one at a time, each marked final or not:
// - "xyz-" opens a multi-line reply that ends only at a line starting with
//   "xyz " or made of "xyz" alone; every line in between is a continuation,
//   whatever it looks like;
// - outside such a reply, "xyz text" and a bare "xyz" are final replies;
// - a line without a code outside a reply is final with code 0, so the
//   operation that waits reports it instead of waiting for ever.
// A line longer than MaxLineLength bytes is never buffered whole: the reader
// stops and reports overflowed(), and the connection is to be dropped.
class FTPReplyReader
{
public:
    static constexpr qsizetype MaxLineLength = 64 * 1024;

    struct Line
    {
        QByteArray bytes;  // without CR LF
        int code = 0;      // 100..599, or 0 for a line without a code
        bool final = false;
    };

    void append(const QByteArray &data);
    // A complete line is waiting (false once overflowed).
    bool hasLine() const;
    // Takes the next complete line; only call while hasLine().
    Line takeLine();

    // The next line is longer than MaxLineLength: nothing more is read.
    bool overflowed() const;
    // Received text not taken off yet (complete lines and an unterminated
    // tail), as the error texts quote it.
    const QByteArray &pending() const { return mPending; }
    // Inside a multi-line reply.
    bool insideReply() const { return mOpenCode != 0; }
    // Forgets everything: a new connection starts a new stream.
    void clear();

    // The code a line starts with (three digits then a blank, a hyphen or
    // the end of the line), 0 otherwise.
    static int codeOf(const QByteArray &line);

private:
    QByteArray mPending;
    int mOpenCode = 0;
};
