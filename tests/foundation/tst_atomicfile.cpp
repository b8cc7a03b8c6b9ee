// The atomic writer: a file replaces its older copy only once every byte
// has reached the disk, and the new name follows it there. The disk's
// faults come from the preloaded fault library, for the test's own folder
// only: a flush that fails keeps the older copy and says why, a write
// taken in part goes on with the rest, a folder flush that fails is
// reported, and retried when a signal interrupts it; a close that
// reports a lost write-back fails the save before the rename.

#include "foundation/atomicfile.h"

#include "diskfaults.h"
#include "ftptransferrig.h"
#include "zevtest.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

namespace {

const QByteArray kOlder = "Older=1\n";

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void write_data();
    void write();
    void flush_data();
    void flush();
    void newNameReachesTheDisk_data();
    void newNameReachesTheDisk();
};

void TestAtomicFile::initTestCase()
{
    QString error;
    QVERIFY2(DiskFaults::ready(&error), qPrintable(error));
}

void TestAtomicFile::write_data()
{
    QTest::addColumn<QByteArray>("flush");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the disk keeps it") << QByteArray() << QByteArray() << QByteArray() << QString();
    QTest::newRow("written a few bytes at a time") << QByteArray() << QByteArray("part=7") << QByteArray() << QString();
    QTest::newRow("flush fails, disk full") << QByteArray("ENOSPC") << QByteArray() << QByteArray()
                                            << QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("flush fails, write-back error") << QByteArray("EIO") << QByteArray() << QByteArray()
                                                   << QString::fromLocal8Bit(std::strerror(EIO));
    QTest::newRow("disk full while writing") << QByteArray() << QByteArray("ENOSPC@100") << QByteArray()
                                             << QString::fromLocal8Bit(std::strerror(ENOSPC));
    // A network or FUSE file system says at the close that it lost the
    // write-back.
    QTest::newRow("close fails") << QByteArray() << QByteArray() << QByteArray("EIO")
                                 << QString::fromLocal8Bit(std::strerror(EIO));
    // A signal that interrupts the close that asks for that report (the
    // first close of the file) has not made the save fail: it is asked
    // again.
    QTest::newRow("close interrupted once") << QByteArray() << QByteArray() << QByteArray("EINTR/1/1") << QString();
}

void TestAtomicFile::write()
{
    QFETCH(QByteArray, flush);
    QFETCH(QByteArray, write);
    QFETCH(QByteArray, close);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".ZEVUtilPrefs"));
    QVERIFY(writeWholeFile(path, kOlder));
    QByteArray contents;
    for (int i = 0; i < 200; ++i)
        contents += "Setting" + QByteArray::number(i) + "=value\n";
    QString error;
    bool written = false;
    {
        DiskFaults faults(folder.path(), flush, write);
        DiskFaultSetting closing(DiskFaultSetting::Kind::Close, close);
        written = AtomicFile::write(path, contents, &error);
    }
    QCOMPARE(entries(folder.path()), QStringList({".ZEVUtilPrefs"}));
    if (reason.isEmpty()) {
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(readWholeFile(path), contents);
        return;
    }
    QVERIFY(!written);
    QCOMPARE(error, reason);
    QCOMPARE(readWholeFile(path), kOlder);
}

void TestAtomicFile::flush_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("flush");
    QTest::addColumn<QByteArray>("close");
    QTest::addColumn<int>("error");
    QTest::newRow("the disk keeps it") << true << QByteArray() << QByteArray() << 0;
    QTest::newRow("disk full") << true << QByteArray("ENOSPC") << QByteArray() << ENOSPC;
    QTest::newRow("write-back error") << true << QByteArray("EIO") << QByteArray() << EIO;
    QTest::newRow("no such file") << false << QByteArray() << QByteArray() << ENOENT;
    // The file is flushed through a descriptor open for reading: a FUSE
    // file system reports its flush at that close too.
    QTest::newRow("close fails") << true << QByteArray() << QByteArray("EIO,any") << EIO;
    // The flush has been made and answered by then; an interrupted close
    // reports nothing of it.
    QTest::newRow("close interrupted") << true << QByteArray() << QByteArray("EINTR,any") << 0;
}

void TestAtomicFile::flush()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, flush);
    QFETCH(QByteArray, close);
    QFETCH(int, error);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".download-part"));
    if (exists)
        QVERIFY(writeWholeFile(path, "written by someone else"));
    QString reason;
    bool flushed = false;
    {
        DiskFaults faults(folder.path(), flush);
        DiskFaultSetting closing(DiskFaultSetting::Kind::Close, close);
        flushed = AtomicFile::flush(path, &reason);
    }
    QCOMPARE(flushed, error == 0);
    if (error != 0)
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(error)));
}

void TestAtomicFile::newNameReachesTheDisk_data()
{
    QTest::addColumn<QByteArray>("folderFlush");
    QTest::addColumn<long>("flushes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("folder flushed") << QByteArray() << 1L << true;
    QTest::newRow("folder flush fails") << QByteArray("EIO") << 1L << false;
    // A signal that interrupts the flush has not made it fail: it is made
    // again.
    QTest::newRow("folder flush interrupted once") << QByteArray("EINTR/1/1") << 2L << true;
}

// After the rename the folder is flushed; a failure there is reported,
// with the new file in place (the older one is gone by then).
void TestAtomicFile::newNameReachesTheDisk()
{
    QFETCH(QByteArray, folderFlush);
    QFETCH(long, flushes);
    QFETCH(bool, saved);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".ZEVUtilPrefs"));
    QVERIFY(writeWholeFile(path, kOlder));
    QString error;
    bool written = false;
    long folderFlushes = 0;
    {
        DiskFaults faults(folder.path(), QByteArray());
        DiskFaultSetting failing(DiskFaultSetting::Kind::FolderFlush, folderFlush);
        written = AtomicFile::write(path, "Newer=1\n", &error);
        folderFlushes = faults.folderFlushes();
    }
    QCOMPARE(folderFlushes, flushes);
    QCOMPARE(readWholeFile(path), QByteArray("Newer=1\n"));
    QCOMPARE(written, saved);
    if (!written)
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EIO)));
}

ZEV_TEST_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
