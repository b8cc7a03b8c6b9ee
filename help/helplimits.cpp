/*
 * Gives each help file kind a byte bound and reads a file into memory without ever holding more
 * than that bound.
 */
#include "help/helplimits.h"

#include "help/helplinks.h"

#include "foundation/atomicfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace HelpLimits {

qint64 maxBytes(const QString &fileName)
{
    switch (HelpLinks::kindOf(fileName)) {
    case HelpLinks::FileKind::Picture:
    case HelpLinks::FileKind::Movie:
    case HelpLinks::FileKind::Sound:
        return kPictureBytes;
    case HelpLinks::FileKind::Text:
    case HelpLinks::FileKind::Html:
        return kPageBytes;
    case HelpLinks::FileKind::Unknown:
        break;
    }
    // An unknown kind gets the picture bound only for ".bmp"; every other name gets the page
    // bound.
    return fileName.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) ? kPictureBytes : kPageBytes;
}

bool readFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *errorText)
{
    auto fail = [errorText](const QString &reason) {
        if (errorText)
            *errorText = reason;
        return false;
    };
    // A missing path or a folder is reported with the no-such-file reason; errorText may be null.
    if (!QFileInfo(path).isFile())
        return fail(AtomicFile::systemReason(ENOENT));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // Refused from its size before any byte is read.
    if (file.size() > maxBytes)
        return fail(AtomicFile::systemReason(EFBIG));
    // Read in pieces and counted again: the file may grow while it is read.
    QByteArray read;
    read.reserve(file.size());
    char piece[64 * 1024];
    for (;;) {
        const qint64 got = file.read(piece, sizeof piece);
        if (got < 0)
            return fail(file.errorString());
        if (got == 0)
            break;
        // Checked before appending, so memory never passes the bound: with a bound of 100 and 60
        // bytes read, a further 50 is refused.
        if (read.size() + got > maxBytes)
            return fail(AtomicFile::systemReason(EFBIG));
        read.append(piece, got);
    }
    *bytes = std::move(read);
    return true;
}

} // namespace HelpLimits
