/*
 * Turns the keys the entry field reports into the bytes sent and the echo shown, and keeps the
 * terminal's transcript. appendEcho and appendReceived add coloured text at the document's end
 * through append, and appendReceived calls bound first, so the transcript stays near its limit
 * before each received batch.
 */
#include "device/commandtester.h"

#include "foundation/basictext.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {
const QString kReturnKey = QStringLiteral("\r");
const QString kEnterKey = QStringLiteral("\x03");
const QString kSemicolon = QStringLiteral(";");
const QString kLineEnd = QStringLiteral("\n");
} // namespace

bool CommandTester::isSendKey(const QString &key)
{
    return key == kSemicolon || isLineEndKey(key);
}

bool CommandTester::isLineEndKey(const QString &key)
{
    return key == kReturnKey || key == kEnterKey;
}

QByteArray CommandTester::typedCommand(const QString &fieldText, const QString &key)
{
    if (isLineEndKey(key)) {
        // Return and Enter add nothing of themselves: " ^FL " becomes "^FL;", and "^FL;" stays
        // "^FL;" rather than gaining a second ";".
        QString command = fieldText.trimmed();
        if (!command.endsWith(kSemicolon))
            command += kSemicolon;
        return command.toUtf8();
    }
    // The ";" key joins the text before trimming, so " ^FL" with ";" sends "^FL;".
    return (fieldText + key).trimmed().toUtf8();
}

QString CommandTester::typedEcho(const QString &fieldText, const QString &key)
{
    return kLineEnd + QString::fromUtf8(typedCommand(fieldText, key));
}

QString CommandTester::macroEcho(const QString &commandText)
{
    return kLineEnd + commandText;
}

QString CommandTester::printableForm(const QByteArray &bytes)
{
    QString shown;
    shown.reserve(bytes.size());
    // Works byte by byte, so a character that took several UTF-8 bytes shows as several escapes.
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte <= 126)
            shown += QLatin1Char(c);
        else
            shown += QStringLiteral("\\x") + BasicText::Hex(byte);
    }
    return shown;
}

CommandTester::CommandTester(QTextDocument *terminal)
    : mTerminal(terminal)
{
}

void CommandTester::appendEcho(const QString &echo)
{
    // Only a leading line end is dropped, and only in an empty terminal, so the first echo leaves
    // no blank first line.
    if (length() == 0 && echo.startsWith(kLineEnd))
        append(echo.mid(kLineEnd.size()), echoColour());
    else
        append(echo, echoColour());
}

void CommandTester::appendReceived(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    bound();
    append(printableForm(bytes), receivedColour());
}

bool CommandTester::bound()
{
    if (length() <= kBoundChars)
        return false;
    QTextCursor cursor(mTerminal);
    cursor.movePosition(QTextCursor::Start);
    // Selects from the start up to kDropChars: with 32001 characters held, 16001 remain.
    cursor.setPosition(kDropChars, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return true;
}

int CommandTester::length() const
{
    // The document counts one more character than its text: the closing
    // paragraph separator.
    return mTerminal->characterCount() - 1;
}

QString CommandTester::text() const
{
    return mTerminal->toPlainText();
}

void CommandTester::append(const QString &text, const QColor &colour)
{
    QTextCursor cursor(mTerminal);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colour);
    cursor.insertText(text, format);
}
