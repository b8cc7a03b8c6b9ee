#include "diskfaults.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace {

void setFaults(const QByteArray &folder, const QByteArray &flush, const QByteArray &write)
{
    // Changed, never unset (the library set them at load): a variable
    // replaced in place stays readable by a thread that reads it
    // meanwhile, one added or removed may not.
    qputenv("ZEV_FAULT_FOLDER", folder);
    qputenv("ZEV_FAULT_FLUSH", flush);
    qputenv("ZEV_FAULT_WRITE", write);
}

// The library's count of flushes below its folder, which starts again
// when the folder or the flush fault changes; -1 without the library.
long flushesCounted()
{
    using Count = long (*)();
    const auto count = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, "zev_disk_faults_flushes"));
    return count ? count() : -1;
}

} // namespace

bool DiskFaults::ready(QString *errorText)
{
    if (!dlsym(RTLD_DEFAULT, "zev_disk_faults_loaded")) {
        *errorText = QStringLiteral("the disk fault library is not preloaded: run this test with ctest, or with "
                                    "LD_PRELOAD naming libzevdiskfaults.so");
        return false;
    }
    return true;
}

DiskFaults::DiskFaults(const QString &folder, const QByteArray &flush, const QByteArray &write)
{
    // The library compares the paths the system gives for descriptors.
    setFaults(QFile::encodeName(QDir(folder).canonicalPath()), flush, write);
    // The same folder and faults as an earlier guard's go on counting.
    m_flushesBefore = flushesCounted();
}

DiskFaults::~DiskFaults()
{
    setFaults(QByteArray(), QByteArray(), QByteArray());
}

long DiskFaults::flushes() const
{
    const long counted = flushesCounted();
    return counted < 0 ? -1 : counted - m_flushesBefore;
}

DiskReadFault::DiskReadFault(const QByteArray &read)
{
    // Changed in place, never unset, as setFaults does.
    qputenv("ZEV_FAULT_READ", read);
}

DiskReadFault::~DiskReadFault()
{
    qputenv("ZEV_FAULT_READ", QByteArray());
}
