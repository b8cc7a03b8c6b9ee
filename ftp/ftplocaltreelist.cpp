/*
 * Reads a local file or folder tree into FTPLocalTreeList before an upload starts. GetFiles resets
 * the list, resolves the top to its canonical path and hands it to a Reader. The Reader walks down
 * through readEntry, readFolder and readFile, appending to the list's Entries and Skipped as it
 * goes. It keeps the identities of the folders on the current path, so that a folder met again
 * inside itself is skipped instead of read forever, and it holds the first hard error, which ends
 * the whole walk. On any error GetFiles empties the list again.
 */
#include "ftp/ftplocaltreelist.h"

#include "ftp/ftpleftovers.h"
#include "ftp/ftppaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using Kind = FTPLocalTreeList::Kind;

// Lets unique_ptr close a DIR stream on every return path of readFolder, including the early error
// returns.
struct DirCloser
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// A folder's identity on disk: two paths to one folder (a bind mount, a
// folder mounted inside itself) are the same folder.
using FolderId = std::pair<dev_t, ino_t>;

} // namespace

class FTPLocalTreeList::Reader
{
public:
    explicit Reader(FTPLocalTreeList &list)
        : m_list(list)
    {
    }

    // Lists a folder's children whole and sorted, then reads each in turn between an EnterFolder
    // and a LeaveFolder entry; returns false only on a hard error, with m_error set.
    bool readFolder(const QString &path, const QString &name, const QString &relativePath, const struct stat &status)
    {
        const FolderId id{status.st_dev, status.st_ino};
        // Only the folders on the way down are held, so this catches a folder inside itself; the
        // same folder reached again in a sibling branch is read again.
        if (m_visited.contains(id)) {
            skip(relativePath, QStringLiteral("it is a folder already being sent (a loop)"));
            return true;
        }
        const QByteArray encoded = QFile::encodeName(path);
        std::unique_ptr<DIR, DirCloser> dir(::opendir(encoded.constData()));
        if (!dir)
            return fail(QStringLiteral("Cannot read the local folder %1: %2.")
                            .arg(FTPPaths::PrintableName(path), FTPPaths::SystemError(errno)));
        m_visited.insert(id);

        QList<QByteArray> children;
        // readdir returns null both at the end of the folder and on an error; errno, cleared
        // before each call, tells the two apart.
        errno = 0;
        while (const dirent *child = ::readdir(dir.get())) {
            const QByteArray childName(child->d_name);
            if (childName != "." && childName != "..")
                children.append(childName);
            errno = 0;
        }
        if (errno != 0)
            return fail(QStringLiteral("Cannot read the local folder %1: %2.")
                            .arg(FTPPaths::PrintableName(path), FTPPaths::SystemError(errno)));
        // Closed before recursing, so each level of depth holds only its list of names, not an
        // open stream.
        dir.reset();
        // Sorted by the raw name bytes, so the order does not depend on the order in which the
        // file system returns entries.
        std::sort(children.begin(), children.end());

        // Added only after the folder opened and was read through, so a folder that fails adds no
        // EnterFolder.
        m_list.Entries.append({Kind::EnterFolder, name, path, relativePath, 0});
        // The top folder has an empty relativePath, so its child a gets "a" and a's child b gets
        // "a/b".
        const QString prefix = relativePath.isEmpty() ? QString() : relativePath + QLatin1Char('/');
        for (const QByteArray &childBytes : std::as_const(children)) {
            const QString childName = QFile::decodeName(childBytes);
            const QString childRelative = prefix + childName;
            // Decoding and encoding again must give back the same bytes; otherwise the decoded
            // name would not lead back to this entry.
            if (QFile::encodeName(childName) != childBytes) {
                skip(childRelative, QStringLiteral("its name is not valid in this system's file name encoding"));
                continue;
            }
            QString why;
            if (!FTPPaths::CheckName(childName, &why)) {
                skip(childRelative, QStringLiteral("%1, which a server cannot be sent").arg(why));
                continue;
            }
            if (!readEntry(FTPPaths::JoinPath(path, childName), childName, childRelative))
                return false;
        }
        m_list.Entries.append({Kind::LeaveFolder, name, path, relativePath, 0});
        // Taken off on the way back up; an early false return leaves it in, and GetFiles then
        // discards everything anyway.
        m_visited.remove(id);
        return true;
    }

    bool readFile(const QString &path, const QString &name, const QString &relativePath, const struct stat &status)
    {
        if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
            return fail(QStringLiteral("Cannot read the local file %1: %2.")
                            .arg(FTPPaths::PrintableName(path), FTPPaths::SystemError(errno)));
        m_list.Entries.append({Kind::File, name, path, relativePath, qint64(status.st_size)});
        return true;
    }

    bool readEntry(const QString &path, const QString &name, const QString &relativePath)
    {
        // A download under way, or one that died, is not a file of the
        // tree: its bytes may be half of something.
        if (FTPLeftovers::isLeftoverName(name)) {
            skip(relativePath, QStringLiteral("it is the temporary file or folder of a download"));
            return true;
        }
        struct stat status;
        // lstat does not follow links, so a link is seen as a link here; any failure is taken to
        // mean the entry has disappeared.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
            skip(relativePath, QStringLiteral("it disappeared while the folder was read"));
            return true;
        }
        if (S_ISLNK(status.st_mode)) {
            skip(relativePath, QStringLiteral("it is a symbolic link, which is not followed"));
            return true;
        }
        if (S_ISDIR(status.st_mode))
            return readFolder(path, name, relativePath, status);
        if (S_ISREG(status.st_mode))
            return readFile(path, name, relativePath, status);
        skip(relativePath, QStringLiteral("it is a device, pipe or socket, not a file"));
        return true;
    }

    bool fail(const QString &text)
    {
        m_error = text;
        return false;
    }

    void skip(const QString &relativePath, const QString &why) { m_list.Skipped.append({relativePath, why}); }

    QString error() const { return m_error; }

private:
    FTPLocalTreeList &m_list;
    // The folders on the way down to the one being read.
    QSet<FolderId> m_visited;
    QString m_error;
};

QString FTPLocalTreeList::SkippedEntry::text() const
{
    return QStringLiteral("Not sent: %1, because %2.").arg(FTPPaths::PrintableName(relativePath), why);
}

bool FTPLocalTreeList::GetFiles(const QString &topPath, QString *errorText)
{
    Entries.clear();
    Skipped.clear();
    TopIsFolder = false;

    // Every failure leaves Entries, Skipped and TopIsFolder as after a fresh start, and sets
    // *errorText only when the caller passed one.
    auto fail = [this, errorText](const QString &text) {
        Entries.clear();
        Skipped.clear();
        TopIsFolder = false;
        if (errorText)
            *errorText = text;
        return false;
    };

    // The top is taken by its canonical path: a link there is the caller's
    // own choice, and below it every path is then free of links.
    const QString top = topPath.isEmpty() ? QString() : QFileInfo(topPath).canonicalFilePath();
    struct stat status;
    // canonicalFilePath is empty for a path that does not exist, and that case ends here with the
    // "Cannot find this path" message.
    if (top.isEmpty() || ::lstat(QFile::encodeName(top).constData(), &status) != 0)
        return fail(QStringLiteral("Cannot find this path: ") + topPath);

    const QString name = FTPPaths::GetFileFromPath(top);
    Reader reader(*this);
    bool ok = false;
    if (S_ISDIR(status.st_mode)) {
        TopIsFolder = true;
        // The top folder gets an empty relativePath, and its own name is not passed through
        // CheckName; only the names below it are.
        ok = reader.readFolder(top, name, QString(), status);
    } else if (S_ISREG(status.st_mode)) {
        QString why;
        if (!FTPPaths::CheckName(name, &why))
            return fail(QStringLiteral("The file %1 cannot be sent: %2.").arg(FTPPaths::PrintableName(top), why));
        // A lone file's relativePath is its own name.
        ok = reader.readFile(top, name, name, status);
    } else {
        return fail(QStringLiteral("Cannot send %1: it is neither a folder nor a file.")
                        .arg(FTPPaths::PrintableName(topPath)));
    }
    if (!ok)
        return fail(reader.error());
    return true;
}

qsizetype FTPLocalTreeList::NumberOfFiles() const
{
    // Counts only File entries; the EnterFolder and LeaveFolder rows are not files.
    return std::count_if(Entries.cbegin(), Entries.cend(), [](const Entry &entry) { return entry.kind == Kind::File; });
}
