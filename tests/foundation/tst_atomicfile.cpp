// The atomic writer: a file replaces its older copy only once every byte
// has reached the disk, and the new name follows it there. The disk's
// faults come from the preloaded fault library, for the test's own folder
// only: a flush that fails keeps the older copy and says why, a write
// taken in part goes on with the rest, a folder flush that fails is
// reported.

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
    QTest::addColumn<QString>("reason");
    QTest::newRow("the disk keeps it") << QByteArray() << QByteArray() << QString();
    QTest::newRow("written a few bytes at a time") << QByteArray() << QByteArray("part=7") << QString();
    QTest::newRow("flush fails, disk full") << QByteArray("ENOSPC") << QByteArray()
                                            << QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("flush fails, write-back error") << QByteArray("EIO") << QByteArray()
                                                   << QString::fromLocal8Bit(std::strerror(EIO));
    QTest::newRow("disk full while writing") << QByteArray() << QByteArray("ENOSPC@100")
                                             << QString::fromLocal8Bit(std::strerror(ENOSPC));
}

void TestAtomicFile::write()
{
    QFETCH(QByteArray, flush);
    QFETCH(QByteArray, write);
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
    QTest::addColumn<int>("error");
    QTest::newRow("the disk keeps it") << true << QByteArray() << 0;
    QTest::newRow("disk full") << true << QByteArray("ENOSPC") << ENOSPC;
    QTest::newRow("write-back error") << true << QByteArray("EIO") << EIO;
    QTest::newRow("no such file") << false << QByteArray() << ENOENT;
}

void TestAtomicFile::flush()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, flush);
    QFETCH(int, error);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".download-part"));
    if (exists)
        QVERIFY(writeWholeFile(path, "written by someone else"));
    QString reason;
    bool flushed = false;
    {
        DiskFaults faults(folder.path(), flush);
        flushed = AtomicFile::flush(path, &reason);
    }
    QCOMPARE(flushed, error == 0);
    if (error != 0)
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(error)));
}

void TestAtomicFile::newNameReachesTheDisk_data()
{
    QTest::addColumn<QByteArray>("folderFlush");
    QTest::newRow("folder flushed") << QByteArray();
    QTest::newRow("folder flush fails") << QByteArray("EIO");
}

// After the rename the folder is flushed, once; a failure there is
// reported, with the new file in place (the older one is gone by then).
void TestAtomicFile::newNameReachesTheDisk()
{
    QFETCH(QByteArray, folderFlush);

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
    QCOMPARE(folderFlushes, 1L);
    QCOMPARE(readWholeFile(path), QByteArray("Newer=1\n"));
    QCOMPARE(written, folderFlush.isEmpty());
    if (!written)
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EIO)));
}

ZEV_TEST_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
