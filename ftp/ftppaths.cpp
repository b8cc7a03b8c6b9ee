/*
 * Turns names taken from callers or server listings into local and remote paths, and refuses any
 * that could step out of the folder an operation was given. The operations taking a folder and a
 * name pass the name through CheckName by way of childPath, then resolve the folder to its
 * canonical path, so every later comparison works on resolved paths. lstat decides what kind of
 * entry is already there, so a link is judged as a link and not as what it leads to. Errors come
 * back as text in an optional errorText, with every name passed through PrintableName first. The
 * remote checks work on strings alone, split at "/", and never touch the disk.
 */
#include "ftp/ftppaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FTPPaths {

namespace {

// A name in a message is cut at this length: a hostile listing can hold
// names of any length, and one log line should stay readable.
constexpr qsizetype kShownNameLength = 200;

// Only code points below 0x20 and 0x7F count; NUL is below 0x20, so it is caught here too.
bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool hasControl(const QString &text)
{
    for (const QChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}

// lstat of a path: false when there is no entry (or it cannot be examined),
// with errno kept for the caller.
bool entryStatus(const QString &path, struct stat *status)
{
    // lstat does not follow a link in the last component, so a link, even a dangling one, is
    // reported as the link itself.
    return ::lstat(QFile::encodeName(path).constData(), status) == 0;
}

// The folder's canonical path, or "" with *errorText set when it is not an
// existing folder.
QString canonicalFolder(const QString &folder, QString *errorText)
{
    // canonicalFilePath resolves links and ".." and is empty when the path does not exist.
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    // A folder reached through a link is accepted under its resolved path; an existing path that
    // names a file gives a non-empty canonical path but fails isDir, and is refused.
    if (folder.isEmpty() || canonical.isEmpty() || !QFileInfo(canonical).isDir()) {
        if (errorText)
            *errorText = QStringLiteral("The local folder %1 does not exist.").arg(PrintableName(folder));
        return QString();
    }
    return canonical;
}

bool isInsideCanonical(const QString &canonicalRoot, const QString &canonicalPath)
{
    if (canonicalPath == canonicalRoot)
        return true;
    // The prefix ends in "/" so that "/home/ab" is not taken as inside "/home/a"; a root of "/" is
    // already its own prefix, so every absolute path is inside it.
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

void setError(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
}

// The path of the entry name directly inside folder (by the folder's
// canonical path), or "" with *errorText set when the name cannot be one
// path component or the folder does not exist. what names the entry in the
// message ("file", "folder").
QString childPath(const QString &folder, const QString &name, const char *what, QString *errorText)
{
    QString why;
    // The name is checked before the folder, so a bad name is reported even when the folder is
    // missing too.
    if (!CheckName(name, &why)) {
        setError(errorText, QStringLiteral("The %1 name %2 cannot be used: %3.")
                                .arg(QLatin1String(what), PrintableName(name), why));
        return QString();
    }
    const QString canonical = canonicalFolder(folder, errorText);
    // Since the name holds no "/", the joined path is always a direct child of the resolved
    // folder.
    return canonical.isEmpty() ? QString() : JoinPath(canonical, name);
}

} // namespace

bool CheckName(const QString &name, QString *why)
{
    QString problem;
    if (name.isEmpty())
        problem = QStringLiteral("the name is empty");
    else if (name == QLatin1String(".") || name == QLatin1String(".."))
        problem = QStringLiteral("the name is \".\" or \"..\"");
    else if (name.contains(QLatin1Char('/')))
        problem = QStringLiteral("the name holds \"/\"");
    else if (name.contains(QLatin1Char('\\')))
        problem = QStringLiteral("the name holds \"\\\"");
    else if (name.contains(QChar(0)) || hasControl(name))
        problem = QStringLiteral("the name holds a control character");
    // *why is written on success as well, and is then empty.
    if (why)
        *why = problem;
    return problem.isEmpty();
}

QString PrintableName(const QString &name)
{
    QString shown;
    // The cut comes before escaping, so the text shown can grow to four characters for each of the
    // 200 kept. For example, "a" LF "b" is shown as "a\x0ab" in quotes.
    const QString cut = name.left(kShownNameLength);
    shown.reserve(cut.size() + 2);
    for (const QChar c : cut) {
        if (isControl(c))
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (name.size() > kShownNameLength)
        shown += QStringLiteral("...");
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    // Only one "/" is ever added: "/" and "x" give "/x", "/pub" and "x" give "/pub/x".
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool IsRemotePathUnder(const QString &top, const QString &path)
{
    // Relative paths are refused outright, since there is no base to compare them from.
    if (!top.startsWith(QLatin1Char('/')) || !path.startsWith(QLatin1Char('/')))
        return false;
    // SkipEmptyParts makes "//pub///a" split the same as "/pub/a".
    const QStringList topParts = top.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList pathParts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QStringList *parts : {&topParts, &pathParts}) {
        for (const QString &part : *parts) {
            // These are refused rather than resolved, so "/pub/../etc" never counts as under
            // "/pub".
            if (part == QLatin1String(".") || part == QLatin1String(".."))
                return false;
        }
    }
    if (pathParts.size() < topParts.size())
        return false;
    // Example: top "/pub/a" gives ["pub","a"], path "/pub/ab" gives ["pub","ab"]; index 1 differs,
    // so false. Top "/" has no parts and so holds every clean absolute path.
    for (qsizetype i = 0; i < topParts.size(); ++i) {
        if (pathParts.at(i) != topParts.at(i))
            return false;
    }
    return true;
}

QString DeleteTopProblem(const QString &top)
{
    // A top made only of blanks is refused like an empty one.
    if (top.trimmed().isEmpty())
        return QStringLiteral("No remote folder to delete was given.");
    if (top.contains(QChar(0)) || hasControl(top))
        return QStringLiteral("The remote folder to delete, %1, holds a control character.").arg(PrintableName(top));
    if (!top.startsWith(QLatin1Char('/')))
        return QStringLiteral("The remote folder to delete must be an absolute path (beginning with \"/\"), not %1.")
            .arg(PrintableName(top));
    const QStringList parts = top.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("The remote folder to delete, %1, must not hold \".\" or \"..\".")
                .arg(PrintableName(top));
    }
    // Only the root is left here: "/" and "//" both split into no parts.
    if (parts.isEmpty())
        return QStringLiteral("The server's root folder \"/\" is never deleted as a whole.");
    return QString();
}

QString LocalPathForName(const QString &localFolder, const QString &name, Access access, QString *errorText)
{
    const QString path = childPath(localFolder, name, "file", errorText);
    if (path.isEmpty())
        return QString();
    // The folder keeps its closing "/": canonical "/data/dl" and name "f" give path "/data/dl/f"
    // and folder "/data/dl/".
    const QString folder = GetDirFromPath(path);

    struct stat status;
    // Any lstat failure, not only a missing entry, is read as no entry here.
    const bool exists = entryStatus(path, &status);
    if (access == Access::Write) {
        if (!exists)
            return path;
        if (S_ISLNK(status.st_mode)) {
            setError(errorText, QStringLiteral("The local file %1 is a symbolic link; nothing is written through it.")
                                    .arg(PrintableName(path)));
            return QString();
        }
        if (!S_ISREG(status.st_mode)) {
            setError(errorText, QStringLiteral("The local file %1 is in the way: it is a folder or a special file.")
                                    .arg(PrintableName(path)));
            return QString();
        }
        // A file the user may not write is not replaced, as a copy by hand
        // would refuse it, whatever the folder allows.
        if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) != 0) {
            setError(errorText, QStringLiteral("The local file %1 may not be written (%2); it is not replaced.")
                                    .arg(PrintableName(path), SystemError(errno)));
            return QString();
        }
        return path;
    }

    if (!exists) {
        setError(errorText, QStringLiteral("Cannot Find File: %1").arg(PrintableName(path)));
        return QString();
    }
    // The canonical path follows links, so a link whose target lies anywhere under the folder
    // passes, and the target's path, not the link's, is returned.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty() || !isInsideCanonical(folder, target)) {
        setError(errorText, QStringLiteral("The local file %1 leads outside the folder %2.")
                                .arg(PrintableName(path), PrintableName(folder)));
        return QString();
    }
    struct stat targetStatus;
    // The target is lstat'ed again to make sure it is a plain file; since it is canonical, no link
    // remains in it.
    if (!entryStatus(target, &targetStatus) || !S_ISREG(targetStatus.st_mode)) {
        setError(errorText, QStringLiteral("The local file %1 is not a plain file.").arg(PrintableName(path)));
        return QString();
    }
    return target;
}

QString MakeLocalFolder(const QString &parentFolder, const QString &name, QString *errorText)
{
    const QString path = childPath(parentFolder, name, "folder", errorText);
    if (path.isEmpty())
        return QString();

    struct stat status;
    if (!entryStatus(path, &status)) {
        // The mode 0777 is narrowed by the process umask.
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            return path;
        const int error = errno;
        // Made by someone else in the meantime: judged like one found.
        if (error != EEXIST || !entryStatus(path, &status)) {
            setError(errorText,
                     QStringLiteral("Cannot create the local folder %1: %2.").arg(PrintableName(path), SystemError(error)));
            return QString();
        }
    }
    // Reached both for an entry found at first and for one made by someone else after mkdir failed
    // with EEXIST.
    if (S_ISLNK(status.st_mode)) {
        setError(errorText, QStringLiteral("The local folder %1 is a symbolic link; nothing is created through it.")
                                .arg(PrintableName(path)));
        return QString();
    }
    if (!S_ISDIR(status.st_mode)) {
        setError(errorText,
                 QStringLiteral("A file is in the way of the local folder %1.").arg(PrintableName(path)));
        return QString();
    }
    return path;
}

bool IsLocalPathInside(const QString &root, const QString &path)
{
    // A root that does not exist yields an empty canonical path, and nothing is then inside it.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty() || canonicalRoot.isEmpty())
        return false;

    // Components that do not exist yet are taken off the end until an
    // existing folder is reached; that one is resolved by the system, so a
    // ".." after a link is read the way the system reads it. A missing "."
    // or ".." component could lead anywhere and is refused.
    QString existing = path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QString rest;
    while (true) {
        struct stat status;
        if (entryStatus(existing, &status))
            break;
        // Trailing "/" are dropped first so the last component is a real name; size above 1 keeps
        // "/" itself. Example: "/data/dl/new/x.txt" with only "/data/dl" existing strips "x.txt",
        // then "new", leaving rest "/new/x.txt".
        while (existing.size() > 1 && existing.endsWith(QLatin1Char('/')))
            existing.chop(1);
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return false;
        const QString component = existing.mid(slash + 1);
        if (component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
        if (!component.isEmpty())
            rest = QLatin1Char('/') + component + rest;
        // A slash at index 0 means the parent is the root itself.
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    // Rest already starts with "/", so a canonical "/" is left out to avoid "//": "/" and "/tmp"
    // give "/tmp".
    const QString full = canonical == QLatin1String("/") && !rest.isEmpty() ? rest : canonical + rest;
    return isInsideCanonical(canonicalRoot, full);
}

bool DeleteLocalFile(const QString &localFolder, const QString &name, QString *errorText)
{
    const QString path = childPath(localFolder, name, "file", errorText);
    // The path form is called with the child of the canonical folder, never with a name that
    // passed no check.
    return !path.isEmpty() && DeleteLocalFile(path, errorText);
}

bool DeleteLocalFile(const QString &path, QString *errorText)
{
    struct stat status;
    if (!entryStatus(path, &status)) {
        // Only ENOENT means nothing to delete; any other lstat failure, such as no permission, is
        // reported.
        if (errno == ENOENT)
            return true;
        setError(errorText, QStringLiteral("Cannot examine the local file %1: %2.")
                                .arg(PrintableName(path), SystemError(errno)));
        return false;
    }
    // Only folders are refused; a pipe, device node or socket is unlinked like a file.
    if (S_ISDIR(status.st_mode)) {
        setError(errorText, QStringLiteral("The local file %1 is a folder; it is not deleted.").arg(PrintableName(path)));
        return false;
    }
    // unlink removes a link itself, never the file it leads to.
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        setError(errorText,
                 QStringLiteral("Cannot delete the local file %1: %2.").arg(PrintableName(path), SystemError(errno)));
        return false;
    }
    return true;
}

QString GetDirFromPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Example: "/a/b/c" gives "/a/b/", "c" gives "".
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString GetFileFromPath(const QString &path)
{
    // lastIndexOf gives -1 without a "/", so mid starts at 0 and the whole path is returned; "/a/"
    // gives "".
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString UpOneLocalDirectory(const QString &path)
{
    // The last character is never looked at: a folder path's closing "/"
    // does not count as the separator above it.
    for (qsizetype i = path.size() - 2; i >= 0; --i) {
        if (path.at(i) == QLatin1Char('/'))
            return path.left(i + 1);
    }
    return QString();
}

QString SystemError(int error)
{
    // strerror's text is read in the local 8-bit encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace FTPPaths
