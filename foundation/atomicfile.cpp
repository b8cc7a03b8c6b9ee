#include "foundation/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool flushDescriptor(int fd, QString *errorText)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR) {
            if (errorText)
                *errorText = systemReason(errno);
            return false;
        }
    }
    return true;
}

namespace {

// Closes a duplicate of fd, which leaves fd open: the file system's flush
// at a close (NFS, FUSE) runs for each descriptor closed, and reports a
// write-back it lost there. False with the system's reason when it does.
bool closeDuplicate(int fd, QString *errorText)
{
    for (;;) {
        const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (duplicate < 0 || ::close(duplicate) != 0) {
            // Interrupted, the duplicate is gone all the same, but the
            // flush may not have run: another duplicate runs it again.
            if (duplicate >= 0 && errno == EINTR)
                continue;
            if (errorText)
                *errorText = systemReason(errno);
            return false;
        }
        return true;
    }
}

} // namespace

bool write(const QString &path, const QByteArray &contents, QString *errorText)
{
    QSaveFile file(path);
    // Unbuffered, so that a short write (a full disk) shows in the count
    // returned here; a buffered write can lose it on the way to commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < contents.size()) {
        const qint64 n = file.write(contents.constData() + done, contents.size() - done);
        if (n <= 0) {
            if (errorText)
                *errorText = file.errorString();
            file.cancelWriting();
            return false;
        }
        done += n;
        // A write that stops short without an error is the disk running
        // out: one more attempt reports the cause.
    }
    // commit() flushes the file too but renames it whatever the flush
    // says: a write-back the disk refused would replace the older copy
    // with a file that cannot be read back. Nor does it look at what its
    // close reports, which is where a network or FUSE file system says
    // that it lost the write-back.
    if (!flushDescriptor(file.handle(), errorText) || !closeDuplicate(file.handle(), errorText)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    // The new name reaches the disk too, or a power cut may bring back the
    // older copy after the program said the file was saved.
    return flushFolderOf(path, errorText);
}

bool mayReplace(const QString &path, QString *errorText)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    int error = 0;
    if (::lstat(name.constData(), &status) != 0)
        error = errno == ENOENT ? 0 : errno;
    else if (!S_ISLNK(status.st_mode) && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        error = errno;
    if (error != 0 && errorText)
        *errorText = systemReason(error);
    return error == 0;
}

bool flushFolderOf(const QString &path, QString *errorText)
{
    return flushFolder(QFile::encodeName(QFileInfo(path).absolutePath()), errorText);
}

bool flushFolder(const QByteArray &folder, QString *errorText)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errorText)
            *errorText = systemReason(errno);
        return false;
    }
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            // EINVAL: the file system cannot flush a folder; nothing to
            // wait for.
            error = errno == EINVAL ? 0 : errno;
            break;
        }
    }
    ::close(fd);
    if (error != 0 && errorText)
        *errorText = systemReason(error);
    return error == 0;
}

bool flush(const QString &path, QString *errorText)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errorText)
            *errorText = systemReason(errno);
        return false;
    }
    // A write-back that failed before this descriptor was opened is still
    // reported to it: nobody else has asked.
    bool flushed = flushDescriptor(fd, errorText);
    if (::close(fd) != 0 && flushed && errno != EINTR) {
        flushed = false;
        if (errorText)
            *errorText = systemReason(errno);
    }
    return flushed;
}

} // namespace AtomicFile
