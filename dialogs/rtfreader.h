#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Reads the small RTF documents the program ships itself (its licence text)
// into a QTextDocument: groups, paragraphs, bold, italic, underline, font
// size, the \'hh and \uN escapes. Font, colour and style tables and other
// destinations are skipped; unknown control words are ignored. A document
// whose braces do not balance is refused with an error rather than shown
// half-read.
class RtfReader
{
public:
    enum class Error {
        None,
        FileNotFound,     // the file does not exist
        FileUnreadable,   // it exists but cannot be opened or read
        NotRtf,           // it does not start with "{\rtf"
        UnbalancedBraces, // a group is not closed, or a "}" closes nothing
        TextAfterEnd,     // something other than blanks follows the document
    };

    // Replaces the document's contents with the formatted text. On failure
    // the document is left empty and error() tells why.
    bool read(const QByteArray &rtf, QTextDocument *document);
    // The same for a file, read whole.
    bool readFile(const QString &path, QTextDocument *document);

    Error error() const { return mError; }
    QString errorString() const { return mErrorString; }

private:
    bool fail(Error error, const QString &text);

    Error mError = Error::None;
    QString mErrorString;
};
