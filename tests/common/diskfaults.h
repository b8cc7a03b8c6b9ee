#pragma once

#include <QByteArray>
#include <QString>

// The disk's faults for the files below one folder, made by the library
// the tests preload (tests/common/diskfaults_preload.c, which lists the
// faults): a flush that fails or stalls, a write taken in part; and the
// count of the flushes asked for, so a test sees each file flushed. ctest runs
// the tests that use it with the library preloaded (zev_with_disk_faults
// in tests/CMakeLists.txt).
class DiskFaults
{
public:
    // True when the library is loaded into this process; false with
    // *errorText otherwise.
    static bool ready(QString *errorText);

    // The faults for the files below folder, until the guard ends.
    // flush and write as ZEV_FAULT_FLUSH and ZEV_FAULT_WRITE take them.
    DiskFaults(const QString &folder, const QByteArray &flush, const QByteArray &write = QByteArray());
    ~DiskFaults();

    // How many flushes (fsync, fdatasync, aio_fsync) of files below the
    // folder were asked for since this guard set its faults; -1 without
    // the library.
    long flushes() const;
    // How many flushes of the folder itself were asked for since this
    // guard set its faults (counted until a FolderFlush fault changes);
    // -1 without the library.
    long folderFlushes() const;
    // The same for the folders below the folder (not itself).
    long foldersBelowFlushes() const;
    // How many bytes were read from files below the folder since this
    // guard set its faults (counted until a Read fault changes); -1
    // without the library.
    long bytesRead() const;

    DiskFaults(const DiskFaults &) = delete;
    DiskFaults &operator=(const DiskFaults &) = delete;

private:
    long m_flushesBefore = 0;
    long m_folderFlushesBefore = 0;
    long m_foldersBelowFlushesBefore = 0;
    long m_bytesReadBefore = 0;
};

// One more of the library's faults for the folder of a DiskFaults, until
// the guard ends; the value as the library's variable takes it, empty for
// none.
class DiskFaultSetting
{
public:
    enum class Kind {
        Read,         // ZEV_FAULT_READ: "EIO@<offset>", "sleep=<ms>/<first>/<count>", "part=<n>"
        FileSystem,   // ZEV_FAULT_FSTYPE: "tmpfs", "ext4", "btrfs"; not local: "nfs", "cifs", "fuse", "9p"
        UnnamedFiles, // ZEV_FAULT_TMPFILE: "EOPNOTSUPP"
        FolderFlush,  // ZEV_FAULT_FOLDER_FLUSH: "EIO", "EINTR/<first>/<count>", "EIO,below"
        Close,        // ZEV_FAULT_CLOSE: "EIO", "EIO/<first>/<count>", "EIO,any", "EINTR/<first>/<count>"
        Unlink,       // ZEV_FAULT_UNLINK: "sleep=<ms>", "exchange=<a>:<b>"
        Size,         // ZEV_FAULT_FSTAT: "size0"
    };

    DiskFaultSetting(Kind kind, const QByteArray &value);
    ~DiskFaultSetting();

    DiskFaultSetting(const DiskFaultSetting &) = delete;
    DiskFaultSetting &operator=(const DiskFaultSetting &) = delete;

private:
    const char *m_variable;
};

// Reads of the files below the folder of a DiskFaults fail, until the
// guard ends ("EIO@<offset>").
class DiskReadFault : public DiskFaultSetting
{
public:
    explicit DiskReadFault(const QByteArray &read)
        : DiskFaultSetting(Kind::Read, read)
    {
    }
};
