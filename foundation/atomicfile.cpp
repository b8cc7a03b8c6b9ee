#include "foundation/atomicfile.h"

#include <QSaveFile>

namespace AtomicFile {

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
    if (!file.commit()) {
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

} // namespace AtomicFile
