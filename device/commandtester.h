#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

class QTextDocument;

// The command tester's rules, apart from the window: which keys send a typed
// command and what goes to the device, how received bytes are shown, and the
// running transcript in the terminal's document (echoes in green, received
// batches in black, the oldest text dropped once the transcript grows past
// its bound).
//
// Everything is appended at the end of the document, never at the terminal's
// insertion point, so a selection the user made in the terminal neither
// receives an echo nor is replaced by one.
class CommandTester
{
public:
    // The transcript is cut before a batch is appended once it holds more
    // than this many characters; the oldest kDropChars give way.
    static constexpr int kBoundChars = 32000;
    static constexpr int kDropChars = 16000;

    static QColor echoColour() { return QColor(0x00, 0x80, 0x08); }
    static QColor receivedColour() { return QColor(0x00, 0x00, 0x00); }

    // Key texts as the entry field reports them: Return is "\r" (13),
    // Enter "\x03" (3).
    static bool isSendKey(const QString &key);
    static bool isLineEndKey(const QString &key);

    // The bytes a typed line sends when key ends it. ";" sends the text with
    // the ";" appended and white space trimmed from both ends. Return and
    // Enter send the trimmed text closed by ";" when it does not end in one:
    // without it the device would keep the text and take it as the start of
    // the next command.
    static QByteArray typedCommand(const QString &fieldText, const QString &key);
    // What the terminal shows for a typed line: a line end, then exactly
    // the bytes typedCommand sends (the ";" that Return and Enter add
    // included), so that the transcript never shows what was not sent.
    static QString typedEcho(const QString &fieldText, const QString &key);
    // What the terminal shows for a macro: a line end and the command text.
    static QString macroEcho(const QString &commandText);

    // Each byte 32..126 stands for itself; every other byte becomes "\x"
    // and its value in upper-case hexadecimal without leading zeros.
    static QString printableForm(const QByteArray &bytes);

    // Works on the terminal's document; the document must outlive this.
    explicit CommandTester(QTextDocument *terminal);

    // Appends an echo at the end, in green. An echo starts a new line,
    // except in an empty terminal, whose first line it becomes.
    void appendEcho(const QString &echo);
    // Bounds the transcript, then appends the printable form of bytes at
    // the end, in black. Empty bytes change nothing.
    void appendReceived(const QByteArray &bytes);
    // Drops the oldest kDropChars characters when the transcript holds more
    // than kBoundChars. Returns true when it cut.
    bool bound();
    // The transcript's length in characters (a line end counts one).
    int length() const;
    QString text() const;

private:
    void append(const QString &text, const QColor &colour);

    QTextDocument *mTerminal;
};
