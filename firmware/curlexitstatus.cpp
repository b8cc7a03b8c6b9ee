/*
 * Puts curl's exit status into words: a fixed meaning for a few statuses, curl's own "curl: (N)
 * ..." line found in its output, and both joined after the number.
 */
#include "firmware/curlexitstatus.h"

#include <QList>
#include <QRegularExpression>

namespace CurlExitStatus {

QString meaning(int status)
{
    switch (status) {
    case 6:
        return QStringLiteral("the server's host name was not found");
    case 7:
        return QStringLiteral("could not connect to the server");
    case 28:
        return QStringLiteral("the server did not answer in time");
    case 67:
        return QStringLiteral("the server refused the log-on");
    case 78:
        return QStringLiteral("the file was not found on the server");
    default:
        return QString();
    }
}

QString messageIn(const QByteArray &output, int status)
{
    static const QRegularExpression line(QStringLiteral("^curl: \\((\\d+)\\) (.*)$"));
    QString found;
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray &raw : lines) {
        // Trimming drops a carriage return and surrounding blanks, so a line matches only when
        // "curl: (" begins its text.
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw).trimmed());
        // Each later match overwrites found, so the last message wins; a line for another status
        // number is skipped.
        if (match.hasMatch() && match.captured(1).toInt() == status)
            found = match.captured(2).trimmed();
    }
    return found;
}

QString describe(int status, const QString &message)
{
    QString text = QString::number(status);
    const QString known = meaning(status);
    if (!known.isEmpty())
        text += QStringLiteral(", ") + known;
    if (!message.isEmpty())
        text += QStringLiteral(" (") + message + QLatin1Char(')');
    return text;
}

} // namespace CurlExitStatus
