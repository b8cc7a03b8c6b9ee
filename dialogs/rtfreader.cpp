#include "dialogs/rtfreader.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVector>

namespace {

// \ansi documents carry Windows-1252 bytes in their \'hh escapes; only the
// range 0x80 to 0x9F differs from Latin-1 (0 marks an unassigned byte).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Bytes 0x80 to 0x9F are looked up at index byte - 0x80, where a zero entry gives U+FFFD; every
// other byte becomes the code point of the same value.
QChar fromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t code = kCp1252High[byte - 0x80];
        return code ? QChar(code) : QChar(QChar::ReplacementCharacter);
    }
    return QChar(byte);
}

// Groups that hold no text of the document: tables, document information,
// pictures, page furniture.
const QSet<QByteArray> &skippedDestinations()
{
    // Consulted only for the first control word of a group; a match sets skip for that group and
    // for every group nested in it.
    static const QSet<QByteArray> words = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "fldinst", "listtable",
        "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl", "xmlnstbl", "themedata",
        "colorschememapping", "datastore", "latentstyles", "pgdsctbl", "nonshppict", "bkmkstart",
        "bkmkend", "private", "userprops", "xe", "tc", "txe",
    };
    return words;
}

bool isBlank(char c)
{
    // '\0' counts as blank, so NUL padding after the document is accepted.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Only called after isHexDigit, so any other character here is 'A' to 'F'.
    return c - 'A' + 10;
}

struct GroupState
{
    QTextCharFormat format;
    bool skip = false;
    int unicodeSkip = 1; // \ucN: fallback characters that follow each \uN
};

// Writes runs of equally formatted text into the document, all of it in
// one edit block: a document shown in a text area is then laid out once at
// the end instead of again after every run, which would make reading grow
// with the square of the number of style changes.
class Writer
{
public:
    explicit Writer(QTextDocument *document)
        : mCursor(document)
    {
        mCursor.beginEditBlock();
    }
    ~Writer() { end(); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Closes the edit block; the document is laid out now.
    void end()
    {
        // Idempotent: the destructor calls it again after an explicit end().
        if (mOpen)
            mCursor.endEditBlock();
        mOpen = false;
    }

    void text(QChar c, const QTextCharFormat &format)
    {
        // Example: "ab" in bold followed by "c" in plain text gives two insertText calls, not
        // three.
        if (!mPending.isEmpty() && format != mPendingFormat)
            flush();
        mPendingFormat = format;
        mPending.append(c);
    }

    void paragraph()
    {
        flush();
        mCursor.insertBlock();
    }

    void flush()
    {
        if (!mPending.isEmpty())
            mCursor.insertText(mPending, mPendingFormat);
        mPending.clear();
    }

private:
    QTextCursor mCursor;
    bool mOpen = true;
    QString mPending;
    QTextCharFormat mPendingFormat;
};

} // namespace

// Always returns false, so a failing check can return fail(...) directly.
bool RtfReader::fail(Error error, const QString &text)
{
    mError = error;
    mErrorString = text;
    return false;
}

bool RtfReader::readFile(const QString &path, QTextDocument *document)
{
    // Cleared before any check, so the file errors also leave the document empty.
    document->clear();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return fail(Error::FileNotFound, QStringLiteral("The file %1 does not exist.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(Error::FileUnreadable, QStringLiteral("The file %1 cannot be opened: %2").arg(path, file.errorString()));
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(Error::FileUnreadable, QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString()));
    return read(contents, document);
}

bool RtfReader::read(const QByteArray &rtf, QTextDocument *document)
{
    mError = Error::None;
    mErrorString.clear();
    document->clear();

    const qsizetype size = rtf.size();
    qsizetype pos = 0;
    while (pos < size && isBlank(rtf.at(pos)))
        ++pos;
    // The position is not advanced: the loop below reads the opening brace again as the outermost
    // group.
    if (!rtf.mid(pos, 5).startsWith("{\\rtf"))
        return fail(Error::NotRtf, QStringLiteral("The text is not an RTF document."));

    Writer writer(document);
    // A refused document is left empty, not half-read.
    auto refuse = [&](Error error, const QString &text) {
        // The edit block is closed before the clear, and the Writer's destructor then finds
        // nothing left to close.
        writer.end();
        document->clear();
        return fail(error, text);
    };
    QVector<GroupState> stack;
    GroupState state;
    bool groupStart = false; // no token yet in the group just opened
    bool ended = false;
    int fallbackToSkip = 0;

    auto emitChar = [&](QChar c) {
        if (fallbackToSkip > 0) {
            --fallbackToSkip;
            return;
        }
        if (!state.skip)
            writer.text(c, state.format);
    };

    while (pos < size) {
        const char c = rtf.at(pos);
        // Once the outermost group has closed, only blanks may follow; a '}' here, or any other
        // character, is refused.
        if (ended) {
            if (c == '}') {
                return refuse(Error::UnbalancedBraces,
                              QStringLiteral("A closing brace at byte %1 closes no group (unbalanced braces).").arg(pos));
            }
            if (!isBlank(c)) {
                return refuse(Error::TextAfterEnd,
                              QStringLiteral("Text follows the end of the RTF document at byte %1.").arg(pos));
            }
            ++pos;
            continue;
        }
        if (c == '{') {
            stack.append(state);
            groupStart = true;
            fallbackToSkip = 0;
            ++pos;
            continue;
        }
        if (c == '}') {
            if (stack.isEmpty()) {
                return refuse(Error::UnbalancedBraces,
                              QStringLiteral("A closing brace at byte %1 closes no group (unbalanced braces).").arg(pos));
            }
            state = stack.takeLast();
            groupStart = false;
            fallbackToSkip = 0;
            // The document ends when the stack empties, that is when the group opened by "{\rtf"
            // closes.
            ended = stack.isEmpty();
            ++pos;
            continue;
        }
        // Bare line breaks in RTF are not text; paragraphs come only from \par, \sect or an
        // escaped line break.
        if (c == '\r' || c == '\n') {
            ++pos;
            continue;
        }
        if (c != '\\') {
            groupStart = false;
            emitChar(fromCp1252(static_cast<unsigned char>(c)));
            ++pos;
            continue;
        }

        // A control word or a control symbol.
        ++pos;
        // A backslash as the last byte leaves the loop while a group is still open, so the check
        // after the loop refuses it.
        if (pos >= size)
            break;
        const char s = rtf.at(pos);
        // Captured before it is cleared, because \* and destination words count only as the first
        // token of a group.
        const bool atGroupStart = groupStart;
        groupStart = false;
        if (!((s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z'))) {
            ++pos;
            switch (s) {
            case '\\':
            case '{':
            case '}':
                emitChar(QLatin1Char(s));
                break;
            case '~':
                emitChar(QChar(0x00A0));
                break;
            case '_':
                emitChar(QChar(0x2011));
                break;
            case '*':
                // {\*\word ...} marks an optional destination, and the whole group is skipped
                // whether the word is known or not.
                if (atGroupStart)
                    state.skip = true;
                break;
            case '\'':
                // Example: \'93 has its two hex digits and yields byte 147, which is looked up in
                // the table at index 19. With fewer than two digits the escape shows nothing and
                // the characters after it are read normally.
                if (pos + 1 < size && isHexDigit(rtf.at(pos)) && isHexDigit(rtf.at(pos + 1))) {
                    emitChar(fromCp1252(static_cast<unsigned char>(hexValue(rtf.at(pos)) * 16 + hexValue(rtf.at(pos + 1)))));
                    pos += 2;
                }
                break;
            case '\r':
            case '\n':
                if (!state.skip)
                    writer.paragraph();
                break;
            default:
                break; // \- (optional hyphen) and unknown symbols show nothing
            }
            continue;
        }

        const qsizetype wordStart = pos;
        while (pos < size && pos - wordStart < 32
               && ((rtf.at(pos) >= 'a' && rtf.at(pos) <= 'z') || (rtf.at(pos) >= 'A' && rtf.at(pos) <= 'Z')))
            ++pos;
        const QByteArray word = rtf.mid(wordStart, pos - wordStart);
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        // A '-' counts as a sign only when a digit follows it.
        if (pos < size && rtf.at(pos) == '-' && pos + 1 < size && rtf.at(pos + 1) >= '0' && rtf.at(pos + 1) <= '9') {
            negative = true;
            ++pos;
        }
        for (int digits = 0; pos < size && rtf.at(pos) >= '0' && rtf.at(pos) <= '9'; ++pos, ++digits) {
            hasParam = true;
            // Digits past the tenth are consumed but ignored, which keeps param below 10^10 and so
            // within qint64.
            if (digits < 10)
                param = param * 10 + (rtf.at(pos) - '0');
        }
        if (negative)
            param = -param;
        // A single space ends the word and is not text; any further spaces are text.
        if (pos < size && rtf.at(pos) == ' ')
            ++pos;

        if (atGroupStart && skippedDestinations().contains(word)) {
            state.skip = true;
            continue;
        }
        if (word == "u") {
            // Signed 16-bit in the file: negative values stand for 32768 and up.
            qint64 code = param < 0 ? param + 65536 : param;
            if (code < 0 || code > 0xFFFF)
                code = QChar::ReplacementCharacter;
            fallbackToSkip = 0;
            emitChar(QChar(char16_t(code)));
            fallbackToSkip = state.unicodeSkip;
            continue;
        }
        // Any other control word ends a pending fallback.
        fallbackToSkip = 0;
        if (word == "uc") {
            // Clamped to 0..10 and stored in the group state, so it reverts when the group closes.
            state.unicodeSkip = int(qBound(qint64(0), param, qint64(10)));
        } else if (word == "par" || word == "sect") {
            // Inside a skipped group, paragraph breaks are dropped just like text.
            if (!state.skip)
                writer.paragraph();
        } else if (word == "line") {
            emitChar(QChar(QChar::LineSeparator));
        } else if (word == "tab") {
            emitChar(QLatin1Char('\t'));
        } else if (word == "b") {
            state.format.setFontWeight(!hasParam || param != 0 ? QFont::Bold : QFont::Normal);
        } else if (word == "i") {
            state.format.setFontItalic(!hasParam || param != 0);
        } else if (word == "ul") {
            state.format.setFontUnderline(!hasParam || param != 0);
        } else if (word == "ulnone") {
            state.format.setFontUnderline(false);
        } else if (word == "fs") {
            // Half-points; the default size is 12 pt.
            const qint64 halfPoints = hasParam && param > 0 ? qMin(param, qint64(3276)) : 24;
            state.format.setFontPointSize(double(halfPoints) / 2.0);
        } else if (word == "plain") {
            state.format = QTextCharFormat();
        } else if (word == "emdash") {
            emitChar(QChar(0x2014));
        } else if (word == "endash") {
            emitChar(QChar(0x2013));
        } else if (word == "lquote") {
            emitChar(QChar(0x2018));
        } else if (word == "rquote") {
            emitChar(QChar(0x2019));
        } else if (word == "ldblquote") {
            emitChar(QChar(0x201C));
        } else if (word == "rdblquote") {
            emitChar(QChar(0x201D));
        } else if (word == "bullet") {
            emitChar(QChar(0x2022));
        }
    }

    if (!ended)
        return refuse(Error::UnbalancedBraces,
                      QStringLiteral("The RTF document ends inside a group (unbalanced braces)."));
    // The last run is still pending and must be written before the block closes.
    writer.flush();
    writer.end();
    return true;
}
