/*
 * Classifies the source text of a contents entry, index entry or link, and turns a path source
 * into a place on disk. kind() runs its tests in a fixed order: an anchor wins over everything,
 * and an address holding a blank falls through to the script or path test. scriptText and
 * decodePath undo the few escapes these sources carry. resolve builds on decodePath and
 * cleanAbsolute and keeps the result inside the help folder.
 */
#include "help/helpsource.h"

#include <QDir>
#include <QFileInfo>

namespace HelpSource {

namespace {
const QString kScriptMark = QStringLiteral("UHScript:");

bool isAddress(const QString &source)
{
    const bool looksLikeOne = source.contains(QLatin1String("://"))
        || source.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
    // An address with a blank is not handed to the desktop: it is read as
    // a script call or a path instead.
    return looksLikeOne && !source.contains(QLatin1Char(' '));
}

// folder with exactly one trailing separator, for prefix tests.
QString folderPrefix(const QString &cleanFolder)
{
    // Without the trailing separator, a folder "/h" would pass the prefix test for "/hx/page.htm".
    return cleanFolder.endsWith(QLatin1Char('/')) ? cleanFolder : cleanFolder + QLatin1Char('/');
}
} // namespace

Kind kind(const QString &source)
{
    if (source.startsWith(QLatin1Char('#')))
        return Kind::Anchor;
    if (isAddress(source))
        return Kind::Address;
    if (source.contains(kScriptMark, Qt::CaseInsensitive))
        return Kind::Script;
    return Kind::Path;
}

QString scriptText(const QString &source)
{
    const int first = source.indexOf(kScriptMark, 0, Qt::CaseInsensitive);
    if (first < 0)
        return QString();
    const int start = first + kScriptMark.size();
    const int second = source.indexOf(kScriptMark, start, Qt::CaseInsensitive);
    // When there is no second mark, mid(start, -1) takes the rest. For example,
    // "UHScript:a%20b'UHScript:c" gives "a%20b'", and the replacements below turn that into a b"
    // (with the apostrophe now a double quote).
    QString text = source.mid(start, second < 0 ? -1 : second - start);
    text.replace(QLatin1String("%20"), QLatin1String(" "));
    text.replace(QLatin1String("%26"), QLatin1String("&"));
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return text;
}

QString decodePath(const QString &source)
{
    QString path = source;
    path.replace(QLatin1String("%20"), QLatin1String(" "));
    path.replace(QLatin1String("%26"), QLatin1String("&"));
    return path;
}

QString cleanAbsolute(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // A relative path is taken against the process's working directory, and cleanPath then folds
    // away "." and ".." parts.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString resolve(const QString &helpFolder, const QString &source)
{
    if (helpFolder.isEmpty() || kind(source) != Kind::Path)
        return QString();
    const QString folder = cleanAbsolute(helpFolder);
    // Example: folder "/h" and source "../x.htm" give "/h/../x.htm", which cleans to "/x.htm".
    // That path neither equals "/h" nor starts with "/h/", so the result is empty.
    const QString path = QDir::cleanPath(folderPrefix(folder) + decodePath(source));
    // An empty source, or ".", cleans back to the folder itself, which is accepted.
    if (path == folder || path.startsWith(folderPrefix(folder)))
        return path;
    return QString();
}

} // namespace HelpSource
