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
// A line longer than MaxLineLength bytes is never buffered whole, and a
// multi-line reply may run to MaxReplyLength bytes: past either, the reader
// stops and reports overflowed() or replyOverflowed(), and the connection is
// to be dropped. A server can thus neither fill the memory nor hold an
// operation with one reply that never ends.
//
// Every byte is searched for a line end once, whatever the pieces it
// arrives in: a long line in many small reads costs no more than in one.
class FTPReplyReader
{
public:
    static constexpr qsizetype MaxLineLength = 64 * 1024;
    // The lines of one multi-line reply with their line ends.
    static constexpr qsizetype MaxReplyLength = 1024 * 1024;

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
    // The open multi-line reply has grown past MaxReplyLength: nothing more
    // is handed out.
    bool replyOverflowed() const { return mReplyLength > MaxReplyLength; }
    // Received text not taken off yet (complete lines and an unterminated
    // tail), as the error texts quote it.
    QByteArray pending() const { return mBuffer.mid(mHead); }
    // Inside a multi-line reply.
    bool insideReply() const { return mOpenCode != 0; }
    // Forgets everything: a new connection starts a new stream.
    void clear();

    // The code a line starts with (three digits then a blank, a hyphen or
    // the end of the line), 0 otherwise.
    static int codeOf(const QByteArray &line);

private:
    // Looks for the first line end after mHead in the bytes not searched yet.
    void findLineEnd();

    QByteArray mBuffer;
    // Where the text not taken yet begins in mBuffer.
    qsizetype mHead = 0;
    // The CR of the first CR LF at or after mHead; -1 when there is none yet.
    qsizetype mLineEnd = -1;
    // mBuffer has been searched for a line end up to here.
    qsizetype mSearched = 0;
    // The bytes of the open multi-line reply taken so far.
    qsizetype mReplyLength = 0;
    int mOpenCode = 0;
};
