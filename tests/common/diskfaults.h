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

    DiskFaults(const DiskFaults &) = delete;
    DiskFaults &operator=(const DiskFaults &) = delete;

private:
    long m_flushesBefore = 0;
};

// Reads of the files below the folder of a DiskFaults fail, until the
// guard ends; read as ZEV_FAULT_READ takes it ("EIO@<offset>"), empty for
// none.
class DiskReadFault
{
public:
    explicit DiskReadFault(const QByteArray &read);
    ~DiskReadFault();

    DiskReadFault(const DiskReadFault &) = delete;
    DiskReadFault &operator=(const DiskReadFault &) = delete;
};
