// What a download leaves in its folder, and what it may replace: a process
// killed half-way leaves nothing that passes for a file (with unnamed files
// nothing at all; without them a hidden leftover that the next download into
// the folder removes and that a tree upload never sends); leftovers are removed
// only when nobody holds them, and where another computer's lock may go unseen
// only once nobody has written them for long, which a download that runs out of
// room then names; the removal never reaches outside the folder, through a link
// inside a leftover or a name exchanged for a link under it; a live download's
// lock keeps its hidden file through a sweep, and a hidden file that another
// program removed is reported as such; an older copy that the user may not
// write is refused before the transfer and left as it was; and a new copy takes
// only the older copy's read, write and execute bits. The killed download, the
// one a sweep runs beside and the user who is not root run in a process of
// their own (ftpdownloadchild).

#include "ftp/ftpleftovers.h"
#include "ftp/ftpsessionclass.h"

#include "diskfaults.h"
#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftpserver.h"
#include "ftptransferrig.h"
#include "zevtest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kLarge = QStringLiteral("forty megabytes.bin");
constexpr int kLargeSize = 40 * 1024 * 1024 + 3;
const QString kSmall = QStringLiteral("data70001.bin");
const QByteArray kOlder = "an older copy";
// The user the tests that must not run as root run as.
constexpr uid_t kNobody = 65534;

// When a would-be leftover, or what it holds, was last written: a moment
// ago, five minutes ago, a day ago, or a day ago but for its file (inside
// it, or in a folder inside it) written a moment ago.
enum class Age { New, FiveMinutes, Old, NewInside, NewTwoDown };

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : mode_t(-1);
}

// A download in a process of its own; it prints its progress and its end.
class DownloadChild
{
public:
    void start(const FtpTestServer &server, const QString &name, const QString &localFolder,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        mProcess.setProcessEnvironment(environment);
        mProcess.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/ftpdownloadchild"));
        mProcess.setArguments({server.host(), QString::number(server.port()), server.logOnUser(),
                               server.logOnPassword(), QStringLiteral("pub"), name, localFolder});
        mProcess.start();
    }
    // Runs the child as a user who is not root.
    void runAsNobody()
    {
        mProcess.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(3);
        });
    }
    // Waits until the child has received at least bytes; false when it
    // ended or did not get there in time.
    bool waitForProgress(qint64 bytes)
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            readLines();
            if (mProgress >= bytes)
                return true;
            if (mProcess.state() == QProcess::NotRunning)
                return false;
            mProcess.waitForReadyRead(100);
        }
        return false;
    }
    // Waits for the child's end; its "ended" line, or "" without one.
    QString waitForEnd()
    {
        mProcess.waitForFinished(20000);
        readLines();
        return mEnded;
    }
    void kill()
    {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }

private:
    void readLines()
    {
        while (mProcess.canReadLine()) {
            const QString line = QString::fromUtf8(mProcess.readLine()).trimmed();
            if (line.startsWith(QLatin1String("progress ")))
                mProgress = line.mid(9).toLongLong();
            else if (line.startsWith(QLatin1String("ended ")))
                mEnded = line.mid(6);
        }
    }

    QProcess mProcess;
    qint64 mProgress = 0;
    QString mEnded;
};

} // namespace

Q_DECLARE_METATYPE(Age)

class TestFtpLocalFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void killedDownload_data();
    void killedDownload();
    void leftoversOfNobody_data();
    void leftoversOfNobody();
    void youngLeftoverAndLittleRoom_data();
    void youngLeftoverAndLittleRoom();
    void sweepNeverReachesOutside_data();
    void sweepNeverReachesOutside();
    void linksInsideALeftover_data();
    void linksInsideALeftover();
    void hiddenFileRemovedBeforeItsCommit();
    void liveDownloadOutlastsASweep();
    void protectedOlderCopy_data();
    void protectedOlderCopy();
    void onlyPermissionBitsCarryOver_data();
    void onlyPermissionBitsCarryOver();

private:
    QString served(const QString &path) const { return QDir(mServers.root()).filePath(path); }

    FtpAccountServers mServers;
    // Sends at 8 MB/s, so that a download is still under way when it is
    // killed.
    std::unique_ptr<FtpServerProcess> mThrottled;
};

void TestFtpLocalFiles::initTestCase()
{
    QString error;
    QVERIFY2(DiskFaults::ready(&error), qPrintable(error));
    QVERIFY2(mServers.start(&error), qPrintable(error));
    QVERIFY(writeWholeFile(served(QStringLiteral("pub/") + kLarge), FtpFixtureTree::pattern(kLargeSize)));
    QVERIFY(mServers.openForWriting(QStringLiteral("pub/") + kLarge));
    mThrottled = std::make_unique<FtpServerProcess>(mServers.root());
    mThrottled->setThrottle(8 * 1024 * 1024);
    mThrottled->addUser(FtpAccountServers::user(), FtpAccountServers::password());
    QVERIFY2(mThrottled->start(), qPrintable(mThrottled->errorString()));
}

void TestFtpLocalFiles::killedDownload_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed files") << true;
    QTest::newRow("no unnamed files") << false;
}

// A download killed (SIGKILL) half-way over an older copy: the older copy
// stays; with unnamed files nothing else is left, without them a hidden
// leftover that a tree upload of the folder does not send. The same
// download again at once, on a local disk with room for the file and little
// more, succeeds: nobody holds the leftover, and its sweep removes it,
// however new.
void TestFtpLocalFiles::killedDownload()
{
    QFETCH(bool, unnamed);
    QTemporaryDir local;
    const QString older = QDir(local.path()).filePath(kLarge);
    QVERIFY(writeWholeFile(older, kOlder));
    // Room for the older copy and the new one, not for a leftover of more
    // than the rest besides. The room is this process's only: the killed
    // download has the whole disk.
    constexpr qint64 kRest = 2 * 1024 * 1024;
    DiskFaults faults(local.path(), QByteArray(), "room=" + QByteArray::number(kLargeSize + kRest));
    DiskFaultSetting localDisk(DiskFaultSetting::Kind::FileSystem, "ext4");
    DiskFaultSetting noUnnamed(DiskFaultSetting::Kind::UnnamedFiles, unnamed ? QByteArray() : "EOPNOTSUPP");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!unnamed) {
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZEV_DISK_FAULTS_PRELOAD));
        environment.insert(QStringLiteral("ZEV_FAULT_FOLDER"), QDir(local.path()).canonicalPath());
        environment.insert(QStringLiteral("ZEV_FAULT_TMPFILE"), QStringLiteral("EOPNOTSUPP"));
    }
    DownloadChild child;
    child.start(*mThrottled, kLarge, local.path(), environment);
    QVERIFY(child.waitForProgress(8 * 1024 * 1024));
    child.kill();

    QCOMPARE(readWholeFile(older), kOlder);
    QStringList left = entries(local.path());
    left.removeOne(kLarge);
    if (unnamed) {
        QCOMPARE(left, QStringList());
    } else {
        QCOMPARE(left.size(), 1);
        QVERIFY2(FTPLeftovers::isLeftoverName(left.first()), qPrintable(left.first()));
        // Kept, it would leave the next download short of room.
        QVERIFY(QFileInfo(QDir(local.path()).filePath(left.first())).size() > kRest);

        // A tree upload of the folder sends the older copy, never the
        // leftover.
        const QString remote = mServers.makeWritableFolder(QTest::currentDataTag());
        QVERIFY(!remote.isEmpty());
        FtpTransferRig upload(mServers.server(false), true, false);
        upload.session().SetLocalDirectoryPathName(local.path());
        QVERIFY2(upload.logOnTo(remote), qPrintable(upload.lastText()));
        QVERIFY(upload.run(upload.session().PutDir()));
        QVERIFY2(upload.lastSuccess(), qPrintable(upload.lastText()));
        QCOMPARE(entries(served(remote)), QStringList({kLarge}));
    }

    FtpTransferRig again(mServers.server(false), true, false);
    again.session().SetLocalDirectoryPathName(local.path());
    QVERIFY2(again.logOnTo(QStringLiteral("pub")), qPrintable(again.lastText()));
    again.session().AddFileName(kLarge);
    QVERIFY(again.run(again.session().GetSingleFile()));
    QVERIFY2(again.lastSuccess(), qPrintable(again.lastText()));
    QCOMPARE(entries(local.path()), QStringList({kLarge}));
    QVERIFY(readWholeFile(older) == FtpFixtureTree::pattern(kLargeSize));
}

void TestFtpLocalFiles::leftoversOfNobody_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("link");
    QTest::addColumn<Age>("age");
    // What fstatfs says of the folder.
    QTest::addColumn<QByteArray>("fileSystem");
    QTest::addColumn<bool>("removed");
    const QString file = QStringLiteral(".ftpdownload-k3v9x0qa");
    const QString folder = QStringLiteral(".zevftp-aB3xY9");
    const QByteArray local = "ext4";
    const QByteArray network = "nfs";
    QTest::newRow("download's file, nobody holds it")
        << file << false << true << false << false << Age::Old << local << true;
    QTest::newRow("download's file, held") << file << false << true << true << false << Age::Old << local << false;
    // On a local file system the lock alone tells a leftover.
    QTest::newRow("download's file, nobody holds it, written a moment ago")
        << file << false << true << false << false << Age::New << local << true;
    // On a network file system, another computer's lock is not seen: only
    // a file that nobody writes any more is taken for a leftover, and a
    // download that pauses is not.
    QTest::newRow("download's file, nobody holds it, written a moment ago, network")
        << file << false << true << false << false << Age::New << network << false;
    QTest::newRow("download's file, nobody holds it, written five minutes ago, network")
        << file << false << true << false << false << Age::FiveMinutes << network << false;
    QTest::newRow("download's file, nobody holds it, network")
        << file << false << true << false << false << Age::Old << network << true;
    // Its maker may not have taken the lock yet.
    QTest::newRow("download's file, empty and new")
        << file << false << false << false << false << Age::New << local << false;
    QTest::newRow("download's file, empty and old")
        << file << false << false << false << false << Age::Old << local << true;
    QTest::newRow("fetch's folder, nobody holds it")
        << folder << true << true << false << false << Age::Old << local << true;
    QTest::newRow("fetch's folder, held") << folder << true << true << true << false << Age::Old << local << false;
    QTest::newRow("fetch's folder, nobody holds it, written a moment ago")
        << folder << true << true << false << false << Age::New << local << true;
    QTest::newRow("fetch's folder, nobody holds it, its file written a moment ago")
        << folder << true << true << false << false << Age::NewInside << local << true;
    QTest::newRow("fetch's folder, nobody holds it, written a moment ago, network")
        << folder << true << true << false << false << Age::New << network << false;
    QTest::newRow("fetch's folder, nobody holds it, written five minutes ago, network")
        << folder << true << true << false << false << Age::FiveMinutes << network << false;
    QTest::newRow("fetch's folder, nobody holds it, its file written a moment ago, network")
        << folder << true << true << false << false << Age::NewInside << network << false;
    QTest::newRow("fetch's folder, nobody holds it, a file two levels down written a moment ago, network")
        << folder << true << true << false << false << Age::NewTwoDown << network << false;
    QTest::newRow("fetch's folder, nobody holds it, network")
        << folder << true << true << false << false << Age::Old << network << true;
    QTest::newRow("fetch's folder, empty and new")
        << folder << true << false << false << false << Age::New << local << false;
    // A link is never taken for one, nor followed.
    QTest::newRow("link named as a download's file")
        << file << false << true << false << true << Age::Old << local << false;
    QTest::newRow("link named as the fetch's folder")
        << folder << true << true << false << true << Age::Old << local << false;
    // Names that only look like theirs.
    QTest::newRow("short name") << QStringLiteral(".ftpdownload-k3v9") << false << true << false << false << Age::Old
                                << local << false;
    QTest::newRow("capitals") << QStringLiteral(".ftpdownload-K3V9X0QA") << false << true << false << false
                              << Age::Old << local << false;
    QTest::newRow("download's name and more") << QStringLiteral(".ftpdownload-abcdefgh.txt") << false << true << false
                                              << false << Age::Old << local << false;
    QTest::newRow("download's name and a line feed") << QStringLiteral(".ftpdownload-abcdefgh\n") << false << true
                                                     << false << false << Age::Old << local << false;
    QTest::newRow("fetch's name and more") << QStringLiteral(".zevftp-aB3xY9.old") << true << true << false << false
                                           << Age::Old << local << false;
    QTest::newRow("fetch's name and a line feed") << QStringLiteral(".zevftp-ABCDEF\n") << true << true << false
                                                  << false << Age::Old << local << false;
    QTest::newRow("folder named as a download's file")
        << file << true << true << false << false << Age::Old << local << false;
}

// The sweep a download and the program's fetch run in their folder first.
void TestFtpLocalFiles::leftoversOfNobody()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, filled);
    QFETCH(bool, held);
    QFETCH(bool, link);
    QFETCH(Age, age);
    QFETCH(QByteArray, fileSystem);
    QFETCH(bool, removed);

    QTemporaryDir local;
    QTemporaryDir elsewhere;
    const QString path = QDir(local.path()).filePath(name);
    const QString target = link ? elsewhere.path() + (folder ? QStringLiteral("/folder") : QStringLiteral("/file"))
                                : path;
    const QString inside = !folder                 ? target
                           : age == Age::NewTwoDown ? QDir(target).filePath(QStringLiteral("sub/ZEV900FP0135.hex"))
                                                    : QDir(target).filePath(QStringLiteral("ZEV900FP0135.hex"));
    if (folder)
        QVERIFY(QDir().mkpath(filled ? QFileInfo(inside).path() : target));
    if (filled || !folder)
        QVERIFY(writeWholeFile(inside, filled ? QByteArray("half a file") : QByteArray()));
    if (link)
        QVERIFY(QFile::link(target, path));
    if (age == Age::FiveMinutes) {
        QVERIFY(ZevTest::makeWrittenAgo(path, std::chrono::minutes(5)));
    } else if (age != Age::New) {
        QVERIFY(ZevTest::makeLongUnwritten(path));
        if (link)
            QVERIFY(ZevTest::makeLongUnwritten(target));
    }
    if (age == Age::NewInside || age == Age::NewTwoDown)
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(inside).constData(), nullptr, 0), 0);
    DiskFaults faults(local.path(), QByteArray());
    DiskFaultSetting type(DiskFaultSetting::Kind::FileSystem, fileSystem);
    int holder = -1;
    if (held) {
        holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QVERIFY(FTPLeftovers::hold(holder));
    }

    FTPLeftovers::sweep(local.path());
    if (holder >= 0)
        ::close(holder);
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    if (link || !removed)
        QCOMPARE(QFileInfo::exists(inside), filled || !folder);
}

void TestFtpLocalFiles::youngLeftoverAndLittleRoom_data()
{
    QTest::addColumn<QByteArray>("fileSystem");
    // The leftovers' sizes, named .ftpdownload-k3v9x0qa, -k3v9x0qb and on.
    QTest::addColumn<QList<int>>("sizes");
    // What the failure adds to the system's reason, %1 for the time from
    // which they are removed; empty where the download succeeds.
    QTest::addColumn<QString>("held");
    constexpr int kThreeMegabytes = 3 * 1024 * 1024 + 1000;
    for (const char *local : {"ext4", "btrfs", "tmpfs"})
        QTest::newRow(local) << QByteArray(local) << QList<int>{kThreeMegabytes} << QString();
    for (const char *network : {"nfs", "cifs", "fuse", "9p"})
        QTest::newRow(network) << QByteArray(network) << QList<int>{kThreeMegabytes}
                               << QStringLiteral("A hidden file of an earlier download, .ftpdownload-k3v9x0qa, holds "
                                                 "3.0 MB; it is removed by the first download after %1, 10 minutes "
                                                 "after it was last written.");
    // An empty one holds nothing and goes unnamed.
    QTest::newRow("nfs, three leftovers")
        << QByteArray("nfs") << QList<int>{1024 * 1024 + 500, kThreeMegabytes, 0}
        << QStringLiteral("Hidden files of 2 earlier downloads hold 4.0 MB, the biggest of them "
                          ".ftpdownload-k3v9x0qb with 3.0 MB; each is removed by the first download 10 minutes after "
                          "it was last written, all of them after %1.");
}

// Leftovers that nobody holds, written two minutes ago, on a disk with
// room for them and little more: on a local file system the next download
// removes them and fits; on a network or user-space one, where each may be
// another computer's download, they are kept, and the download that runs
// out of room says what holds the room and when it comes back.
void TestFtpLocalFiles::youngLeftoverAndLittleRoom()
{
    QFETCH(QByteArray, fileSystem);
    QFETCH(QList<int>, sizes);
    QFETCH(QString, held);

    FtpTransferRig rig(mServers.server(false), true, false);
    QStringList leftovers;
    qint64 room = 10000;
    qint64 lastWritten = 0;
    for (int size : std::as_const(sizes)) {
        const QString name = QStringLiteral(".ftpdownload-k3v9x0q") + QLatin1Char('a' + leftovers.size());
        const QString path = rig.localPath(name);
        QVERIFY(writeWholeFile(path, QByteArray(size, 'x')));
        QVERIFY(ZevTest::makeWrittenAgo(path, std::chrono::minutes(2)));
        lastWritten = qMax(lastWritten, QFileInfo(path).lastModified().toSecsSinceEpoch());
        leftovers.append(name);
        room += size;
    }
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));

    DiskFaults faults(rig.local.path(), QByteArray(), "room=" + QByteArray::number(room));
    DiskFaultSetting type(DiskFaultSetting::Kind::FileSystem, fileSystem);
    DiskFaultSetting noUnnamed(DiskFaultSetting::Kind::UnnamedFiles, "EOPNOTSUPP");
    rig.session().AddFileName(kSmall);
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    if (held.isEmpty()) {
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(entries(rig.local.path()), QStringList({kSmall}));
        return;
    }
    QVERIFY(!rig.lastSuccess());
    // Removable from the first whole minute ten minutes after the last
    // write.
    const qint64 removable = (lastWritten + 600 + 59) / 60 * 60;
    QCOMPARE(rig.lastText(), localWriteError(kSmall, ENOSPC) + QStringLiteral(". ")
                                 + held.arg(QDateTime::fromSecsSinceEpoch(removable).toString(QStringLiteral("HH:mm"))));
    // The failed download's own hidden file goes on its worker.
    QTRY_COMPARE(entries(rig.local.path()), leftovers);
}

void TestFtpLocalFiles::sweepNeverReachesOutside_data()
{
    QTest::addColumn<QString>("exchanged");
    QTest::addColumn<QStringList>("left");
    const QString leftover = QStringLiteral(".zevftp-aB3xY9");
    // The leftover's own file goes from the folder itself, now named
    // "decoy"; the link keeps its name, which the sweep no longer takes
    // for the folder it looked at.
    QTest::newRow("the leftover itself") << leftover << QStringList({leftover, QStringLiteral("decoy")});
    // The link swapped in is removed as a link, the leftover with it.
    QTest::newRow("a folder inside it") << leftover + QStringLiteral("/sub") << QStringList({QStringLiteral("decoy")});
}

// Someone else who may write the download folder exchanges the leftover,
// or a folder inside it, for a link to another folder of theirs between
// the sweep's check and the removal (the fault library does it just
// before the first removal inside): nothing of the other folder goes.
void TestFtpLocalFiles::sweepNeverReachesOutside()
{
    QFETCH(QString, exchanged);
    QFETCH(QStringList, left);

    QTemporaryDir local;
    QTemporaryDir outside;
    const QString hex = QStringLiteral("ZEV900FP0134.hex");
    const QStringList outsideFiles{QStringLiteral("notes.txt"), hex};
    for (const QString &name : outsideFiles)
        QVERIFY(writeWholeFile(QDir(outside.path()).filePath(name), "someone else's"));
    const QString swapped = QDir(local.path()).filePath(exchanged);
    QVERIFY(QDir().mkpath(swapped));
    QVERIFY(writeWholeFile(QDir(swapped).filePath(hex), "half a file"));
    QVERIFY(QFile::link(outside.path(), QDir(local.path()).filePath(QStringLiteral("decoy"))));
    QVERIFY(ZevTest::makeLongUnwritten(QDir(local.path()).filePath(QStringLiteral(".zevftp-aB3xY9"))));

    DiskFaults faults(local.path(), QByteArray());
    DiskFaultSetting exchange(DiskFaultSetting::Kind::Unlink, "exchange=" + QFile::encodeName(exchanged) + ":decoy");
    FTPLeftovers::sweep(local.path());

    QCOMPARE(entries(outside.path()), outsideFiles);
    for (const QString &name : outsideFiles)
        QCOMPARE(readWholeFile(QDir(outside.path()).filePath(name)), QByteArray("someone else's"));
    // The exchange was made, and the sweep went on with the folder it had
    // looked at.
    QVERIFY(QFileInfo(QDir(local.path()).filePath(QStringLiteral("decoy"))).isDir());
    QVERIFY(!QFileInfo(QDir(local.path()).filePath(QStringLiteral("decoy"))).isSymLink());
    QCOMPARE(ZevTest::entriesIn(local.path()), left);
}

void TestFtpLocalFiles::linksInsideALeftover_data()
{
    QTest::addColumn<bool>("swept");
    QTest::newRow("swept") << true;
    QTest::newRow("removed as the fetch's own") << false;
}

// A leftover folder, long unwritten and held by nobody, that holds links to
// folders elsewhere, one at its top and one two levels down: the links go
// with it, and the folders they point to keep every file.
void TestFtpLocalFiles::linksInsideALeftover()
{
    QFETCH(bool, swept);

    QTemporaryDir local;
    QTemporaryDir outside;
    const QStringList outsideFiles{QStringLiteral("one/notes.txt"), QStringLiteral("one/ZEV900FP0134.hex"),
                                   QStringLiteral("two/notes.txt"), QStringLiteral("two/ZEV900FP0134.hex")};
    for (const QString &name : outsideFiles) {
        const QString file = QDir(outside.path()).filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(writeWholeFile(file, "someone else's"));
    }
    const QString leftover = QStringLiteral(".zevftp-aB3xY9");
    const QDir held(QDir(local.path()).filePath(leftover));
    QVERIFY(QDir().mkpath(held.filePath(QStringLiteral("sub/deeper"))));
    QVERIFY(writeWholeFile(held.filePath(QStringLiteral("ZEV900FP0135.hex")), "half a file"));
    QVERIFY(QFile::link(QDir(outside.path()).filePath(QStringLiteral("one")), held.filePath(QStringLiteral("one"))));
    QVERIFY(QFile::link(QDir(outside.path()).filePath(QStringLiteral("two")),
                        held.filePath(QStringLiteral("sub/deeper/two"))));
    QVERIFY(ZevTest::makeLongUnwritten(held.path()));
    const QStringList outsideEntries = ZevTest::entriesIn(outside.path());

    if (swept)
        FTPLeftovers::sweep(local.path());
    else
        FTPLeftovers::removeFolder(local.path(), leftover);

    QCOMPARE(ZevTest::entriesIn(local.path()), QStringList());
    QCOMPARE(ZevTest::entriesIn(outside.path()), outsideEntries);
    for (const QString &name : outsideFiles)
        QCOMPARE(readWholeFile(QDir(outside.path()).filePath(name)), QByteArray("someone else's"));
}

void TestFtpLocalFiles::hiddenFileRemovedBeforeItsCommit()
{
    FtpTransferRig rig(mServers.server(false), true, false);
    QVERIFY(writeWholeFile(rig.localPath(kSmall), kOlder));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    qint64 received = 0;
    QObject::connect(rig.get(), &FTPSessionClass::progress, rig.get(), [&](qint64 count) { received = count; });

    // The last flush takes long enough for another program to step in.
    DiskFaults faults(rig.local.path(), "sleep=1500");
    DiskFaultSetting noUnnamed(DiskFaultSetting::Kind::UnnamedFiles, "EOPNOTSUPP");
    rig.session().AddFileName(kSmall);
    QVERIFY(rig.session().GetSingleFile());
    QTRY_COMPARE_WITH_TIMEOUT(received, qint64(70001), 10000);
    QStringList hidden = entries(rig.local.path());
    hidden.removeOne(kSmall);
    QCOMPARE(hidden.size(), 1);
    QVERIFY(QFile::remove(QDir(rig.local.path()).filePath(hidden.first())));

    QVERIFY(rig.waitForEnd(3));
    QCOMPARE(rig.lastText(), QStringLiteral("Error writing local file: ") + kSmall
                                 + QStringLiteral(". Another program removed the hidden file of the download before it "
                                                  "could be put in place"));
    QCOMPARE(entries(rig.local.path()), QStringList({kSmall}));
    QCOMPARE(readWholeFile(rig.localPath(kSmall)), kOlder);
}

// Without unnamed files, a sweep of the folder while a download writes its
// hidden file, long enough unwritten for its age to let the sweep go on
// (the disk holds the second write 4 s): the file's lock keeps it, and the
// download completes.
void TestFtpLocalFiles::liveDownloadOutlastsASweep()
{
    QTemporaryDir local;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZEV_DISK_FAULTS_PRELOAD));
    environment.insert(QStringLiteral("ZEV_FAULT_FOLDER"), QDir(local.path()).canonicalPath());
    environment.insert(QStringLiteral("ZEV_FAULT_TMPFILE"), QStringLiteral("EOPNOTSUPP"));
    environment.insert(QStringLiteral("ZEV_FAULT_WRITE"), QStringLiteral("sleep=4000/2/1"));
    DownloadChild child;
    child.start(*mThrottled, kLarge, local.path(), environment);
    // The worker is held in its second write by now.
    QVERIFY(child.waitForProgress(3 * 1024 * 1024));
    const QStringList hidden = entries(local.path());
    QCOMPARE(hidden.size(), 1);
    const QString path = QDir(local.path()).filePath(hidden.first());
    QVERIFY(ZevTest::makeLongUnwritten(path));

    FTPLeftovers::sweep(local.path());
    QVERIFY(QFileInfo::exists(path));
    const QString ended = child.waitForEnd();
    QVERIFY2(ended.startsWith(QLatin1String("1 ")), qPrintable(ended));
    QCOMPARE(entries(local.path()), QStringList({kLarge}));
    QVERIFY(readWholeFile(QDir(local.path()).filePath(kLarge)) == FtpFixtureTree::pattern(kLargeSize));
}

void TestFtpLocalFiles::protectedOlderCopy_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("read-only") << 0444 << false;
    QTest::newRow("no access at all") << 0000 << false;
    QTest::newRow("writable") << 0640 << true;
}

// A user who is not root, in a folder they may write: an older copy they
// may not write is refused before anything is fetched, as a copy by hand
// would refuse it, and stays as it was; nothing else is left.
void TestFtpLocalFiles::protectedOlderCopy()
{
    QFETCH(int, mode);
    QFETCH(bool, replaced);
    if (::geteuid() != 0)
        QSKIP("the download runs as another user, which only root can start");

    QTemporaryDir local;
    const QByteArray folder = QFile::encodeName(local.path());
    const QString older = QDir(local.path()).filePath(kSmall);
    QVERIFY(writeWholeFile(older, kOlder));
    const QByteArray olderPath = QFile::encodeName(older);
    QCOMPARE(::chown(folder.constData(), kNobody, kNobody), 0);
    QCOMPARE(::chown(olderPath.constData(), kNobody, kNobody), 0);
    QCOMPARE(::chmod(olderPath.constData(), mode_t(mode)), 0);

    DownloadChild child;
    child.runAsNobody();
    child.start(mServers.server(false), kSmall, local.path());
    const QString ended = child.waitForEnd();
    QCOMPARE(entries(local.path()), QStringList({kSmall}));
    if (replaced) {
        QVERIFY2(ended.startsWith(QLatin1String("1 ")), qPrintable(ended));
        QCOMPARE(readWholeFile(older), FtpFixtureTree::pattern(70001));
        QCOMPARE(modeOf(older), mode_t(mode));
        return;
    }
    QVERIFY2(ended.startsWith(QLatin1String("0 Error writing local file: ") + kSmall)
                 && ended.contains(QLatin1String("Permission denied")),
             qPrintable(ended));
    QCOMPARE(modeOf(older), mode_t(mode));
    QCOMPARE(readWholeFile(older), kOlder);
}

void TestFtpLocalFiles::onlyPermissionBitsCarryOver_data()
{
    QTest::addColumn<int>("older");
    QTest::addColumn<int>("expected");
    QTest::newRow("set-user-id") << 04755 << 0755;
    QTest::newRow("set-group-id") << 02775 << 0775;
    QTest::newRow("sticky") << 01644 << 0644;
    QTest::newRow("plain") << 0640 << 0640;
}

// As root, who may write anything: the new copy takes the older copy's
// read, write and execute bits, and nothing that would make bytes from the
// network run with another's rights.
void TestFtpLocalFiles::onlyPermissionBitsCarryOver()
{
    QFETCH(int, older);
    QFETCH(int, expected);

    FtpTransferRig rig(mServers.server(false), true, false);
    const QString path = rig.localPath(kSmall);
    QVERIFY(writeWholeFile(path, kOlder));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(older)), 0);
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    rig.session().AddFileName(kSmall);
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(readWholeFile(path), FtpFixtureTree::pattern(70001));
    QCOMPARE(modeOf(path), mode_t(expected));
}

ZEV_TEST_MAIN(TestFtpLocalFiles)
#include "tst_ftplocalfiles.moc"
