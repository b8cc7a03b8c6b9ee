/*
 * Sorts help file names and link addresses into kinds, pulls the script out of a script link, and
 * turns a document address into a local path. Each function looks only at the text it is given,
 * ignores letter case where it tests, and keeps no state between calls.
 */
#include "help/helplinks.h"

#include <QRegularExpression>
#include <QUrl>

namespace HelpLinks {

namespace {

// Builds a case-insensitive regular expression from pattern on each call and reports a match
// anywhere in name; the patterns are unanchored, so "\.png" also matches "a.pngx".
bool found(const QString &pattern, const QString &name)
{
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

} // namespace

FileKind kindOf(const QString &fileName)
{
    // All five tests are made before the first that holds is taken.
    const bool text = fileName.contains(QLatin1String(".txt"), Qt::CaseInsensitive);
    const bool picture = found(QStringLiteral("\\.jpeg|\\.jpg|\\.gif|\\.png"), fileName);
    const bool movie = found(QStringLiteral("\\.mov|\\.mpeg|\\.mpg|\\.avi|\\.swf"), fileName);
    const bool sound = found(QStringLiteral("\\.mp3|\\.mp2|\\.aif|\\.wav|\\.mid"), fileName);
    const bool html = fileName.contains(QLatin1String(".htm"), Qt::CaseInsensitive);
    // Precedence runs text, picture, movie, sound, HTML, so "page.htm.txt" is Text; ".html" passes
    // the ".htm" test.
    if (text)
        return FileKind::Text;
    if (picture)
        return FileKind::Picture;
    if (movie)
        return FileKind::Movie;
    if (sound)
        return FileKind::Sound;
    if (html)
        return FileKind::Html;
    return FileKind::Unknown;
}

LinkClass classify(const QString &url)
{
    if (url.contains(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.contains(QLatin1String("https://"), Qt::CaseInsensitive)
        || url.contains(QLatin1String("ftp://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return LinkClass::Outside;
    if (url.contains(QLatin1String("UHScript:"), Qt::CaseInsensitive))
        return LinkClass::Script;
    return LinkClass::Local;
}

QString scriptText(const QString &url)
{
    static const QLatin1String prefix("UHScript:");
    const int start = url.indexOf(prefix, 0, Qt::CaseInsensitive);
    if (start < 0)
        return QString();
    // Example: "UHScript:Beep%20now" gives start 0 and from 9; with no second prefix, mid takes
    // the rest, "Beep%20now", which becomes "Beep now".
    const int from = start + prefix.size();
    const int end = url.indexOf(prefix, from, Qt::CaseInsensitive);
    QString script = url.mid(from, end < 0 ? -1 : end - from);
    // Decoding runs only after the cut, so a decoded "%20" cannot shift where the script ends;
    // only these two escapes are decoded.
    script.replace(QLatin1String("%20"), QLatin1String(" "), Qt::CaseInsensitive);
    script.replace(QLatin1String("%26"), QLatin1String("&"), Qt::CaseInsensitive);
    script.replace(QLatin1Char('\''), QLatin1Char('"'));
    return script;
}

QString localFile(const QString &url)
{
    if (url.isEmpty())
        return QString();
    // isLocalFile holds only for the file scheme; toLocalFile then gives the decoded path.
    const QUrl parsed(url);
    if (parsed.isLocalFile())
        return parsed.toLocalFile();
    // A scheme-less absolute path such as "/a/b.htm" is returned as given, escapes undecoded;
    // relative paths and other schemes give empty.
    if (parsed.scheme().isEmpty() && url.startsWith(QLatin1Char('/')))
        return url;
    return QString();
}

} // namespace HelpLinks
