#include "diskfaults.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace {

// Sets one of the library's variables for this process through the
// library, not the environment: the library looks at them from the
// transfers' threads, and the environment may not be written while
// another thread reads it.
void setFault(const char *variable, const QByteArray &value)
{
    using Set = void (*)(const char *, const char *);
    if (const auto set = reinterpret_cast<Set>(dlsym(RTLD_DEFAULT, "zev_disk_faults_set")))
        set(variable, value.constData());
}

void setFaults(const QByteArray &folder, const QByteArray &flush, const QByteArray &write)
{
    setFault("ZEV_FAULT_FOLDER", folder);
    setFault("ZEV_FAULT_FLUSH", flush);
    setFault("ZEV_FAULT_WRITE", write);
}

// One of the library's counts (of flushes below its folder, or of the
// folder itself), which starts again when the folder or the fault
// changes; -1 without the library.
long counted(const char *function)
{
    using Count = long (*)();
    const auto count = reinterpret_cast<Count>(dlsym(RTLD_DEFAULT, function));
    return count ? count() : -1;
}

long flushesCounted()
{
    return counted("zev_disk_faults_flushes");
}

long folderFlushesCounted()
{
    return counted("zev_disk_faults_folder_flushes");
}

long foldersBelowFlushesCounted()
{
    return counted("zev_disk_faults_folders_below_flushes");
}

long bytesReadCounted()
{
    return counted("zev_disk_faults_bytes_read");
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
    m_folderFlushesBefore = folderFlushesCounted();
    m_foldersBelowFlushesBefore = foldersBelowFlushesCounted();
    m_bytesReadBefore = bytesReadCounted();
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

long DiskFaults::folderFlushes() const
{
    const long count = folderFlushesCounted();
    return count < 0 ? -1 : count - m_folderFlushesBefore;
}

long DiskFaults::foldersBelowFlushes() const
{
    const long count = foldersBelowFlushesCounted();
    return count < 0 ? -1 : count - m_foldersBelowFlushesBefore;
}

long DiskFaults::bytesRead() const
{
    const long count = bytesReadCounted();
    return count < 0 ? -1 : count - m_bytesReadBefore;
}

DiskFaultSetting::DiskFaultSetting(Kind kind, const QByteArray &value)
{
    switch (kind) {
    case Kind::Read:
        m_variable = "ZEV_FAULT_READ";
        break;
    case Kind::FileSystem:
        m_variable = "ZEV_FAULT_FSTYPE";
        break;
    case Kind::UnnamedFiles:
        m_variable = "ZEV_FAULT_TMPFILE";
        break;
    case Kind::FolderFlush:
        m_variable = "ZEV_FAULT_FOLDER_FLUSH";
        break;
    case Kind::Close:
        m_variable = "ZEV_FAULT_CLOSE";
        break;
    case Kind::Unlink:
        m_variable = "ZEV_FAULT_UNLINK";
        break;
    case Kind::Size:
        m_variable = "ZEV_FAULT_FSTAT";
        break;
    }
    setFault(m_variable, value);
}

DiskFaultSetting::~DiskFaultSetting()
{
    setFault(m_variable, QByteArray());
}
