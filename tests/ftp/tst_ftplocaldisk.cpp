// Transfers and the local disk, with the disk's faults made by the
// preloaded fault library for the rig's own folder: a file is kept or
// reported complete only once the disk has it (a flush that fails, in the
// background or at the end, fails the download with the system's reason
// and keeps the older copy; a resumed download keeps what arrived; a flush
// interrupted by a signal is tried again); a write the disk takes in part
// is tried again on the rest; the new name is flushed to the disk with its
// folder; the flushes in the background run only where the file system
// suits them; and an abort, a failure, a time-out or the session's
// deletion never waits for a disk that stalls, nor does anything while the
// transfer runs, whether the disk holds up a flush, a download's write or
// an upload's read; a download dropped lets go of its file, and where the
// file system has no unnamed files its hidden name goes on the worker,
// without the window waiting for the removal.

#include "ftp/ftpdownloadfile.h"
#include "ftp/ftpsessionclass.h"

#include "diskfaults.h"
#include "fakeftpserver.h"
#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftpscriptedrig.h"
#include "ftpserver.h"
#include "ftptransferrig.h"
#include "testcertificates.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <memory>

using Fake = FakeFtpServer;

namespace {

const QString kComplete = QStringLiteral("File Transfer Complete.");
const QString kSmall = QStringLiteral("data70001.bin");
// Large enough for flushes in the background, which come every 8 MiB.
const QString kLarge = QStringLiteral("forty megabytes.bin");
constexpr int kLargeSize = 40 * 1024 * 1024 + 3;
const QString kMedium = QStringLiteral("three megabytes.bin");
constexpr int kMediumSize = 3 * 1024 * 1024 + 17;
// More than the download's worker holds, less than it and the network
// buffers hold together: the server has sent it all and closed the
// connection while the worker waits for the disk.
const QString kSix = QStringLiteral("six megabytes.bin");
constexpr int kSixSize = 6 * 1024 * 1024 + 9;
// Past the first flush in the background, with room after it for less
// than the worker holds.
const QString kTwelve = QStringLiteral("twelve megabytes.bin");
constexpr int kTwelveSize = 12 * 1024 * 1024 + 5;
const QByteArray kOlder = "an older copy";
// What the event loop may stand still at the end of a transfer, and while
// it runs (a waited-for disk stands it still for seconds).
constexpr qint64 kEndStallMs = 100 * ZevTest::kSanitizerSlowdown;
constexpr qint64 kRunStallMs = 200 * ZevTest::kSanitizerSlowdown;
// A disk that stalls takes this long for every flush.
const QByteArray kStallingDisk = "sleep=5000";
// A removal of a name that waits this long, as one does behind a write
// under way on the file, or on a device that hangs.
const QByteArray kStallingRemoval = "sleep=1500";

QByteArray largeContents()
{
    static const QByteArray contents = FtpFixtureTree::pattern(kLargeSize);
    return contents;
}

// The longest time the event loop stood still while this lived: a timer
// that should fire every few milliseconds notes the longest gap.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        mClock.start();
        mTimer.setTimerType(Qt::PreciseTimer);
        connect(&mTimer, &QTimer::timeout, this, [this] {
            const qint64 now = mClock.elapsed();
            mLongest = qMax(mLongest, now - mLast);
            mLast = now;
        });
        mTimer.start(5);
    }
    qint64 longestMs() const { return qMax(mLongest, mClock.elapsed() - mLast); }
    void restart()
    {
        mLongest = 0;
        mLast = mClock.elapsed();
    }

private:
    QElapsedTimer mClock;
    QTimer mTimer;
    qint64 mLast = 0;
    qint64 mLongest = 0;
};

enum class Ending { Aborted, Deleted, ServerStopped, Failed };

// The descriptors of this process open on a file in folder or below it (a
// file whose name is gone included): a download's file that nobody closes
// keeps its space in use until the program ends.
QStringList openFilesBelow(const QString &folder)
{
    const QString canonical = QDir(folder).canonicalPath() + QLatin1Char('/');
    QStringList open;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
        if (target.startsWith(canonical))
            open.append(target);
    }
    return open;
}

} // namespace

Q_DECLARE_METATYPE(Ending)

class TestFtpLocalDisk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void failedFlushFailsTheDownload_data();
    void failedFlushFailsTheDownload();
    void writeTakenInPart_data();
    void writeTakenInPart();
    void stallingDiskNeverHoldsTheEnd_data();
    void stallingDiskNeverHoldsTheEnd();
    void stallingDiskNeverHoldsATimeOut();
    void failureWhileTheServerPausesIsReportedAtOnce();
    void slowLastFlushIsWaitedFor();
    void blockedCallNeverHoldsTheWindow_data();
    void blockedCallNeverHoldsTheWindow();
    void droppedDownloadLetsGoOfItsFile_data();
    void droppedDownloadLetsGoOfItsFile();
    void droppedHiddenFileGoesOnTheWorker_data();
    void droppedHiddenFileGoesOnTheWorker();
    void unwrittenHiddenFileGoesOnAWorker();
    void backgroundFlushWhereItSuits_data();
    void backgroundFlushWhereItSuits();
    void interruptedFlushIsTriedAgain_data();
    void interruptedFlushIsTriedAgain();
    void newNameReachesTheDisk_data();
    void newNameReachesTheDisk();
    void heldWriteHoldsTheNetworkBack_data();
    void heldWriteHoldsTheNetworkBack();
    void uploadReadsAheadOnlySoFar_data();
    void uploadReadsAheadOnlySoFar();
    void firstFailureIsReported();
    void failedCloseFailsTheDownload_data();
    void failedCloseFailsTheDownload();

private:
    QString served(const QString &path) const { return QDir(mServers.root()).filePath(path); }
    FtpServerProcess &throttled(bool tls) { return tls ? *mThrottledTls : *mThrottled; }
    // Aborts the download the logged-on rig runs, or deletes its session.
    static void endDownload(FtpTransferRig &rig, const QPointer<FTPSessionClass> &session, Ending ending);

    FtpAccountServers mServers;
    // Servers that send at 16 MB/s, so that an end can come while the data
    // still flows.
    std::unique_ptr<FtpServerProcess> mThrottled;
    std::unique_ptr<FtpServerProcess> mThrottledTls;
};

void TestFtpLocalDisk::initTestCase()
{
    QString error;
    QVERIFY2(DiskFaults::ready(&error), qPrintable(error));
    QVERIFY2(mServers.start(&error, true), qPrintable(error));
    QVERIFY(writeWholeFile(served(QStringLiteral("pub/") + kLarge), largeContents()));
    QVERIFY(mServers.openForWriting(QStringLiteral("pub/") + kLarge));
    QVERIFY(writeWholeFile(served(QStringLiteral("pub/") + kMedium), FtpFixtureTree::pattern(kMediumSize)));
    QVERIFY(mServers.openForWriting(QStringLiteral("pub/") + kMedium));
    QVERIFY(writeWholeFile(served(QStringLiteral("pub/") + kSix), FtpFixtureTree::pattern(kSixSize)));
    QVERIFY(mServers.openForWriting(QStringLiteral("pub/") + kSix));
    QVERIFY(writeWholeFile(served(QStringLiteral("pub/") + kTwelve), FtpFixtureTree::pattern(kTwelveSize)));
    QVERIFY(mServers.openForWriting(QStringLiteral("pub/") + kTwelve));
    const TestCertificates &certificates = TestCertificates::instance();
    for (bool tls : {false, true}) {
        auto server = std::make_unique<FtpServerProcess>(mServers.root());
        server->setThrottle(16 * 1024 * 1024);
        server->addUser(FtpAccountServers::user(), FtpAccountServers::password());
        if (tls)
            server->setTls(certificates.certificateFile(TestCertificates::Server::Trusted),
                           certificates.keyFile(TestCertificates::Server::Trusted));
        QVERIFY2(server->start(), qPrintable(server->errorString()));
        (tls ? mThrottledTls : mThrottled) = std::move(server);
    }
}

void TestFtpLocalDisk::endDownload(FtpTransferRig &rig, const QPointer<FTPSessionClass> &session, Ending ending)
{
    if (ending == Ending::Aborted) {
        QVERIFY(session->AbortTransfer());
        QVERIFY(rig.waitForEnd(4));
        QCOMPARE(rig.allEndings().mid(2),
                 (QList<QPair<bool, QString>>{{false, "Transfer Aborted"}, {true, "Transfer Aborted"}}));
        return;
    }
    delete rig.release();
    QVERIFY(session.isNull());
}

void TestFtpLocalDisk::failedFlushFailsTheDownload_data()
{
    struct Fault
    {
        const char *tag;
        bool resumed;
        QString name;
        QByteArray flush;
        int error;
    };
    // Linux reports a failed write-back once per open file: when a flush
    // in the background has taken the error, the last one succeeds.
    const QList<Fault> faults{
        {"background flush fails", false, kLarge, "ENOSPC/1/1", ENOSPC},
        {"last flush fails", false, kSmall, "EIO", EIO},
        {"resumed, background flush fails", true, kLarge, "ENOSPC/1/1", ENOSPC},
        {"resumed, last flush fails", true, kSmall, "ENOSPC", ENOSPC},
    };
    addModeColumns();
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("flush");
    QTest::addColumn<int>("error");
    addModeRows(faults, [](QTestData &row, const Fault &fault) {
        row << fault.resumed << fault.name << fault.flush << fault.error;
    });
}

void TestFtpLocalDisk::failedFlushFailsTheDownload()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(bool, resumed);
    QFETCH(QString, name);
    QFETCH(QByteArray, flush);
    QFETCH(int, error);

    FtpTestServer &server = mServers.server(kind, tls);
    FtpTransferRig rig(server, passive, tls);
    const QByteArray whole = name == kLarge ? largeContents() : FtpFixtureTree::pattern(70001);
    const QByteArray older = resumed ? whole.left(30000) : kOlder;
    QVERIFY(writeWholeFile(rig.localPath(name), older));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    rig.session().AddFileName(name);
    {
        DiskFaults faults(rig.local.path(), flush);
        QVERIFY(rig.run(resumed ? rig.session().RestartGetSingleFile() : rig.session().GetSingleFile()));
    }
    QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), localWriteError(name, error));
    QCOMPARE(rig.localFiles(), QStringList({name}));
    const QByteArray kept = readWholeFile(rig.localPath(name));
    if (resumed) {
        // What arrived stays, after what was there.
        QVERIFY(kept.size() > older.size());
        QVERIFY(kept == whole.left(kept.size()));
    } else {
        QCOMPARE(kept, older);
    }
}

void TestFtpLocalDisk::writeTakenInPart_data()
{
    addModeColumns();
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<bool>("success");
    struct Fault
    {
        const char *tag;
        bool resumed;
        QByteArray write;
        bool success;
    };
    const QList<Fault> faults{
        // Every write taken in a few thousand bytes: the rest follows each
        // time.
        {"taken in parts", false, "part=4093", true},
        {"resumed, taken in parts", true, "part=4093", true},
        // The disk fills: the write across the end is taken in part, and
        // the attempt on the rest says why.
        {"disk full", false, "ENOSPC@1000001", false},
        {"resumed, disk full", true, "ENOSPC@1000001", false},
    };
    addModeRows(faults,
                [](QTestData &row, const Fault &fault) { row << fault.resumed << fault.write << fault.success; });
}

void TestFtpLocalDisk::writeTakenInPart()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(bool, resumed);
    QFETCH(QByteArray, write);
    QFETCH(bool, success);

    FtpTransferRig rig(mServers.server(kind, tls), passive, tls);
    const QByteArray whole = FtpFixtureTree::pattern(kMediumSize);
    const QString name = kMedium;
    const QByteArray older = resumed ? whole.left(30000) : kOlder;
    QVERIFY(writeWholeFile(rig.localPath(name), older));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    rig.session().AddFileName(name);
    {
        DiskFaults faults(rig.local.path(), QByteArray(), write);
        QVERIFY(rig.run(resumed ? rig.session().RestartGetSingleFile() : rig.session().GetSingleFile()));
    }
    QCOMPARE(rig.localFiles(), QStringList({name}));
    if (success) {
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(rig.lastText(), kComplete);
        QVERIFY(readWholeFile(rig.localPath(name)) == whole);
        return;
    }
    QCOMPARE(rig.lastText(), localWriteError(name, ENOSPC));
    QVERIFY(readWholeFile(rig.localPath(name)) == (resumed ? whole.left(1000001) : older));
}

void TestFtpLocalDisk::stallingDiskNeverHoldsTheEnd_data()
{
    QTest::addColumn<FtpServerKind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("flowing");
    const QList<QPair<const char *, Ending>> endings{
        {"aborted", Ending::Aborted}, {"session deleted", Ending::Deleted}, {"server stopped", Ending::ServerStopped}};
    for (bool tls : {false, true}) {
        for (bool passive : {true, false}) {
            const char *mode = passive ? (tls ? "passive, TLS" : "passive") : (tls ? "active, TLS" : "active");
            // While the data flows, with a flush in the background under
            // way: the throttled pyftpdlib.
            for (const auto &ending : endings)
                QTest::addRow("%s, %s while the data flows", mode, ending.first)
                    << FtpServerKind::Pyftpdlib << passive << tls << ending.second << true;
            // When all the data is in and the last flush runs.
            for (FtpServerKind kind : {FtpServerKind::Pyftpdlib, FtpServerKind::Vsftpd}) {
                for (int i = 0; i < 2; ++i)
                    QTest::addRow("%s%s, %s during the last flush", kind == FtpServerKind::Vsftpd ? "vsftpd, " : "",
                                  mode, endings.at(i).first)
                        << kind << passive << tls << endings.at(i).second << false;
            }
        }
    }
}

// A disk whose every flush takes 5 s: the end of a download never waits
// for it, leaves no temporary file and keeps the older copy.
void TestFtpLocalDisk::stallingDiskNeverHoldsTheEnd()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(Ending, ending);
    QFETCH(bool, flowing);

    FtpTestServer &server = flowing ? throttled(tls) : mServers.server(kind, tls);
    FtpTransferRig rig(server, passive, tls);
    const QString name = flowing ? kLarge : kSmall;
    QVERIFY(writeWholeFile(rig.localPath(name), kOlder));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    QPointer<FTPSessionClass> session(rig.get());
    qint64 received = 0;
    QObject::connect(session, &FTPSessionClass::progress, session, [&](qint64 count) { received = count; });

    DiskFaults faults(rig.local.path(), kStallingDisk);
    StallMeter meter;
    session->AddFileName(name);
    QVERIFY(session->GetSingleFile());
    // Past the first flush in the background; or all in, the last flush
    // under way.
    const qint64 until = flowing ? 12 * 1024 * 1024 : 70001;
    QTRY_VERIFY_WITH_TIMEOUT(received >= until, 20000);
    const qint64 runStall = meter.longestMs();
    QVERIFY2(runStall < kRunStallMs, qPrintable(QString::number(runStall)));
    meter.restart();

    std::unique_ptr<FtpServerProcess> stoppedCopy;
    switch (ending) {
    case Ending::Aborted:
    case Ending::Deleted:
        endDownload(rig, session, ending);
        if (QTest::currentTestFailed())
            return;
        break;
    case Ending::ServerStopped:
        // The stop waits for the server's process: the session's events
        // run once it returns.
        throttled(tls).stop();
        meter.restart();
        QVERIFY(rig.waitForEnd(3));
        QVERIFY2(!rig.lastSuccess() && rig.lastText().startsWith(QLatin1String("Error")),
                 qPrintable(rig.lastText()));
        break;
    case Ending::Failed:
        QFAIL("not a row of this test");
    }
    // Nothing is left of the new file, whatever the worker still waits for.
    QCOMPARE(rig.localFiles(), QStringList({name}));
    QCOMPARE(readWholeFile(rig.localPath(name)), kOlder);
    QTest::qWait(50);
    const qint64 endStall = meter.longestMs();
    if (ending == Ending::ServerStopped)
        QVERIFY2(throttled(tls).start(), qPrintable(throttled(tls).errorString()));
    QVERIFY2(endStall < kEndStallMs, qPrintable(QString::number(endStall)));
}

// The server falls silent after 12 MB, with a flush in the background
// under way on a disk that stalls: the time-out ends the download at once.
void TestFtpLocalDisk::stallingDiskNeverHoldsATimeOut()
{
    FtpScriptedRig rig;
    QVERIFY(rig.listening);
    QTemporaryDir local;
    rig.session().SetLocalDirectoryPathName(local.path());
    rig.session().Timeout = 1000;
    rig.fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
    rig.fake.on(QStringLiteral("RETR"), {Fake::reply("150 Sending."), Fake::dataSend(largeContents().left(12 * 1024 * 1024))});
    const QString path = QDir(local.path()).filePath(kLarge);
    QVERIFY(writeWholeFile(path, kOlder));
    QVERIFY(rig.logOn());
    qint64 received = 0;
    QObject::connect(rig.get(), &FTPSessionClass::progress, rig.get(), [&](qint64 count) { received = count; });

    DiskFaults faults(local.path(), kStallingDisk);
    rig.session().AddFileName(kLarge);
    QVERIFY(rig.session().GetSingleFile());
    QTRY_VERIFY_WITH_TIMEOUT(received == 12 * 1024 * 1024, 20000);
    // The scripted server sends from this process too: only the end counts.
    StallMeter meter;
    QVERIFY(rig.waitForEnd(2));
    QCOMPARE(rig.lastText(), QStringLiteral("Error: The connection timed out. Ending session."));
    QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList({kLarge}));
    QCOMPARE(readWholeFile(path), kOlder);
    QTest::qWait(50);
    const qint64 stall = meter.longestMs();
    QVERIFY2(stall < kEndStallMs, qPrintable(QString::number(stall)));
}

// The disk fills on the last write of what the server has sent, and the
// server then holds the data connection idle: the disk's reason is
// reported as soon as the write fails, not at the server's next byte or
// close, nor as a time-out.
void TestFtpLocalDisk::failureWhileTheServerPausesIsReportedAtOnce()
{
    constexpr int kPauseMs = 5000 * ZevTest::kSanitizerSlowdown;
    FtpScriptedRig rig;
    QVERIFY(rig.listening);
    QTemporaryDir local;
    rig.session().SetLocalDirectoryPathName(local.path());
    rig.session().Timeout = 4 * kPauseMs;
    const QByteArray contents = FtpFixtureTree::pattern(kMediumSize);
    rig.fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
    rig.fake.on(QStringLiteral("ABOR"), {Fake::reply("225 No transfer to abort.")});
    rig.fake.on(QStringLiteral("RETR"), {Fake::reply("150 Sending."), Fake::dataSend(contents), Fake::pause(kPauseMs),
                                         Fake::dataClose(), Fake::reply("226 Transfer complete.")});
    const QString path = QDir(local.path()).filePath(kMedium);
    QVERIFY(writeWholeFile(path, kOlder));
    QVERIFY(rig.logOn());

    DiskFaults faults(local.path(), QByteArray(), "ENOSPC@" + QByteArray::number(kMediumSize - 1000));
    QElapsedTimer clock;
    clock.start();
    rig.session().AddFileName(kMedium);
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    const qint64 reported = clock.elapsed();
    QCOMPARE(rig.lastText(), localWriteError(kMedium, ENOSPC));
    QVERIFY2(reported < kPauseMs / 2, qPrintable(QString::number(reported)));
    QCOMPARE(readWholeFile(path), kOlder);
}

// A last flush that takes longer than the session's time-out: the server
// has done its part, and the download completes once the disk has it.
void TestFtpLocalDisk::slowLastFlushIsWaitedFor()
{
    FtpTransferRig rig(mServers.server(false), true, false);
    rig.session().Timeout = 1000;
    QVERIFY(writeWholeFile(rig.localPath(kSmall), kOlder));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    DiskFaults faults(rig.local.path(), "sleep=2500");
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    rig.session().AddFileName(kSmall);
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), kComplete);
    QVERIFY(clock.elapsed() >= 2500);
    QCOMPARE(rig.localFiles(), QStringList({kSmall}));
    QCOMPARE(readWholeFile(rig.localPath(kSmall)), FtpFixtureTree::pattern(70001));
    const qint64 stall = meter.longestMs();
    QVERIFY2(stall < kRunStallMs, qPrintable(QString::number(stall)));
}

void TestFtpLocalDisk::blockedCallNeverHoldsTheWindow_data()
{
    addModeColumns();
    QTest::addColumn<bool>("upload");
    for (bool upload : {false, true}) {
        for (bool tls : {false, true}) {
            for (bool passive : {true, false})
                QTest::addRow("%s, %s", upload ? "upload's read" : "download's write",
                              modeTag(FtpServerKind::Pyftpdlib, passive, tls).constData())
                    << FtpServerKind::Pyftpdlib << passive << tls << upload;
        }
    }
}

// A download's write, or an upload's read, that the disk holds for 2 s (a
// full or slow disk, a stalled network folder): the window goes on all the
// while, and the transfer completes with every byte once the disk lets go.
void TestFtpLocalDisk::blockedCallNeverHoldsTheWindow()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(bool, upload);

    FtpTransferRig rig(mServers.server(kind, tls), passive, tls);
    const QString name = upload ? kMedium : kSix;
    const QByteArray whole = FtpFixtureTree::pattern(upload ? kMediumSize : kSixSize);
    QString remote = QStringLiteral("pub");
    if (upload) {
        remote = mServers.makeWritableFolder(QTest::currentDataTag());
        QVERIFY(!remote.isEmpty());
        QVERIFY(writeWholeFile(rig.localPath(name), whole));
    }
    QVERIFY2(rig.logOnTo(remote), qPrintable(rig.lastText()));
    DiskFaults faults(rig.local.path(), QByteArray(), upload ? QByteArray() : "sleep=2000/2/1");
    DiskReadFault readFault(upload ? "sleep=2000/2/1" : QByteArray());
    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    rig.session().AddFileName(name);
    QVERIFY(rig.run(upload ? rig.session().PutSingleFile() : rig.session().GetSingleFile()));
    const qint64 stall = meter.longestMs();
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QVERIFY(clock.elapsed() >= 2000);
    QVERIFY(readWholeFile(upload ? served(remote + QLatin1Char('/') + name) : rig.localPath(name)) == whole);
    QVERIFY2(stall < kRunStallMs, qPrintable(QString::number(stall)));
}

void TestFtpLocalDisk::droppedDownloadLetsGoOfItsFile_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QByteArray>("write");
    const QList<QPair<const char *, Ending>> endings{
        {"aborted", Ending::Aborted}, {"session deleted", Ending::Deleted}, {"failed", Ending::Failed}};
    for (bool tls : {false, true}) {
        for (const auto &ending : endings) {
            // The second write waits 3 s for the disk, the failing one then
            // fails: the ending comes while the worker is held.
            const QByteArray write = ending.second == Ending::Failed ? "sleep=1000,ENOSPC/2/1" : "sleep=3000/2/1";
            QTest::addRow("%s, %s while a write waits for the disk", tls ? "TLS" : "plain", ending.first)
                << tls << ending.second << write;
        }
        QTest::addRow("%s, aborted", tls ? "TLS" : "plain") << tls << Ending::Aborted << QByteArray();
    }
}

// A download dropped while its worker waits in a write: the ending comes at
// once, the older copy stays, and once the disk lets the worker go no
// descriptor of the process is left on the download's file.
void TestFtpLocalDisk::droppedDownloadLetsGoOfItsFile()
{
    QFETCH(bool, tls);
    QFETCH(Ending, ending);
    QFETCH(QByteArray, write);

    FtpTransferRig rig(throttled(tls), true, tls);
    QVERIFY(writeWholeFile(rig.localPath(kLarge), kOlder));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    QPointer<FTPSessionClass> session(rig.get());
    qint64 received = 0;
    QObject::connect(session, &FTPSessionClass::progress, session, [&](qint64 count) { received = count; });

    DiskFaults faults(rig.local.path(), QByteArray(), write);
    session->AddFileName(kLarge);
    QVERIFY(session->GetSingleFile());
    // The worker has taken the second block by now.
    QTRY_VERIFY_WITH_TIMEOUT(received >= 3 * 1024 * 1024, 20000);
    StallMeter meter;
    switch (ending) {
    case Ending::Aborted:
    case Ending::Deleted:
        endDownload(rig, session, ending);
        if (QTest::currentTestFailed())
            return;
        break;
    case Ending::Failed:
        QVERIFY(rig.waitForEnd(3));
        QCOMPARE(rig.lastText(), localWriteError(kLarge, ENOSPC));
        break;
    case Ending::ServerStopped:
        QFAIL("not a row of this test");
    }
    QTest::qWait(50);
    const qint64 stall = meter.longestMs();
    QVERIFY2(stall < (ending == Ending::Failed ? kRunStallMs : kEndStallMs), qPrintable(QString::number(stall)));
    QCOMPARE(rig.localFiles(), QStringList({kLarge}));
    QCOMPARE(readWholeFile(rig.localPath(kLarge)), kOlder);
    QTRY_COMPARE_WITH_TIMEOUT(openFilesBelow(rig.local.path()), QStringList(), 10000);
}

void TestFtpLocalDisk::droppedHiddenFileGoesOnTheWorker_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QByteArray>("write");
    QTest::newRow("aborted") << Ending::Aborted << QByteArray();
    QTest::newRow("session deleted") << Ending::Deleted << QByteArray();
    QTest::newRow("failed") << Ending::Failed << QByteArray("ENOSPC@3000000");
}

// Where the file system has no unnamed files (FAT, network and FUSE
// folders), a download's file has a hidden name, and removing it waits for
// the disk: an aborted, deleted or failed download still ends at once, and
// once the worker is through nothing is left of the new file.
void TestFtpLocalDisk::droppedHiddenFileGoesOnTheWorker()
{
    QFETCH(Ending, ending);
    QFETCH(QByteArray, write);

    FtpTransferRig rig(throttled(false), true, false);
    QVERIFY(writeWholeFile(rig.localPath(kLarge), kOlder));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    QPointer<FTPSessionClass> session(rig.get());
    qint64 received = 0;
    QObject::connect(session, &FTPSessionClass::progress, session, [&](qint64 count) { received = count; });

    DiskFaults faults(rig.local.path(), QByteArray(), write);
    DiskFaultSetting noUnnamed(DiskFaultSetting::Kind::UnnamedFiles, "EOPNOTSUPP");
    DiskFaultSetting slowRemoval(DiskFaultSetting::Kind::Unlink, kStallingRemoval);
    StallMeter meter;
    session->AddFileName(kLarge);
    QVERIFY(session->GetSingleFile());
    if (ending == Ending::Failed) {
        QVERIFY(rig.waitForEnd(3));
        QCOMPARE(rig.lastText(), localWriteError(kLarge, ENOSPC));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(received >= 3 * 1024 * 1024, 20000);
        QElapsedTimer clock;
        clock.start();
        endDownload(rig, session, ending);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(clock.elapsed() < kEndStallMs, qPrintable(QString::number(clock.elapsed())));
    }
    QTest::qWait(50);
    const qint64 stall = meter.longestMs();
    QVERIFY2(stall < kRunStallMs, qPrintable(QString::number(stall)));
    QCOMPARE(readWholeFile(rig.localPath(kLarge)), kOlder);
    QTRY_COMPARE_WITH_TIMEOUT(rig.localFiles(), QStringList({kLarge}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(openFilesBelow(rig.local.path()), QStringList(), 10000);
}

// A download's file dropped before anything was handed to its worker: its
// hidden name goes on a worker too.
void TestFtpLocalDisk::unwrittenHiddenFileGoesOnAWorker()
{
    QTemporaryDir local;
    DiskFaults faults(local.path(), QByteArray());
    DiskFaultSetting noUnnamed(DiskFaultSetting::Kind::UnnamedFiles, "EOPNOTSUPP");
    DiskFaultSetting slowRemoval(DiskFaultSetting::Kind::Unlink, kStallingRemoval);
    const QString target = QDir(local.path()).filePath(kSmall);
    QString error;
    std::unique_ptr<FTPDownloadFile> file = FTPDownloadFile::create(target, &error);
    QVERIFY2(file, qPrintable(error));
    QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    QElapsedTimer clock;
    clock.start();
    file.reset();
    QVERIFY2(clock.elapsed() < kEndStallMs, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(openFilesBelow(local.path()), QStringList(), 10000);
}

void TestFtpLocalDisk::backgroundFlushWhereItSuits_data()
{
    QTest::addColumn<QByteArray>("fileSystem");
    QTest::addColumn<bool>("inBackground");
    QTest::newRow("ext4") << QByteArray("ext4") << true;
    QTest::newRow("tmpfs") << QByteArray("tmpfs") << false;
    QTest::newRow("btrfs") << QByteArray("btrfs") << false;
    QTest::newRow("network") << QByteArray("nfs") << false;
}

// A download of 40 MB is flushed in the background every few megabytes on a
// file system that writes on meanwhile, and once, at the end, on any other.
void TestFtpLocalDisk::backgroundFlushWhereItSuits()
{
    QFETCH(QByteArray, fileSystem);
    QFETCH(bool, inBackground);

    FtpTransferRig rig(mServers.server(false), true, false);
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    DiskFaults faults(rig.local.path(), QByteArray());
    DiskFaultSetting type(DiskFaultSetting::Kind::FileSystem, fileSystem);
    rig.session().AddFileName(kLarge);
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QVERIFY(readWholeFile(rig.localPath(kLarge)) == largeContents());
    if (inBackground)
        QVERIFY2(faults.flushes() >= 2, qPrintable(QString::number(faults.flushes())));
    else
        QCOMPARE(faults.flushes(), 1L);
}

void TestFtpLocalDisk::interruptedFlushIsTriedAgain_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("flush in the background") << kLarge;
    QTest::newRow("last flush") << kSmall;
}

// A flush interrupted by a signal has not failed: it is made again, and the
// download completes.
void TestFtpLocalDisk::interruptedFlushIsTriedAgain()
{
    QFETCH(QString, name);

    FtpTransferRig rig(mServers.server(false), true, false);
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    DiskFaults faults(rig.local.path(), "EINTR/1/1");
    rig.session().AddFileName(name);
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QVERIFY(readWholeFile(rig.localPath(name)) == (name == kLarge ? largeContents() : FtpFixtureTree::pattern(70001)));
    QVERIFY(faults.flushes() >= 2);
}

void TestFtpLocalDisk::newNameReachesTheDisk_data()
{
    QTest::addColumn<QByteArray>("folderFlush");
    QTest::newRow("folder flushed") << QByteArray();
    QTest::newRow("folder flush fails") << QByteArray("EIO");
}

// After the rename over the older copy the folder is flushed, so that the
// new name survives a power cut as the new data does. A flush of the folder
// that fails is reported, with the new file in place.
void TestFtpLocalDisk::newNameReachesTheDisk()
{
    QFETCH(QByteArray, folderFlush);

    FtpTransferRig rig(mServers.server(false), true, false);
    QVERIFY(writeWholeFile(rig.localPath(kSmall), kOlder));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    DiskFaults faults(rig.local.path(), QByteArray());
    DiskFaultSetting failing(DiskFaultSetting::Kind::FolderFlush, folderFlush);
    rig.session().AddFileName(kSmall);
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QCOMPARE(faults.folderFlushes(), 1L);
    QCOMPARE(readWholeFile(rig.localPath(kSmall)), FtpFixtureTree::pattern(70001));
    if (folderFlush.isEmpty()) {
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        return;
    }
    QCOMPARE(rig.lastText(), localWriteError(kSmall, EIO));
}

void TestFtpLocalDisk::heldWriteHoldsTheNetworkBack_data()
{
    addModeColumns();
    for (FtpServerKind kind : {FtpServerKind::Pyftpdlib, FtpServerKind::Vsftpd}) {
        for (bool tls : {false, true})
            QTest::newRow(modeTag(kind, true, tls).constData()) << kind << true << tls;
    }
}

// A fast server, a disk that holds one write for 3 s: while the write is
// held, what the download takes from the network stops at what the worker
// may hold unwritten, and the rest waits in the sockets' buffers, where TCP
// holds the server back; once the disk lets go, the download goes on and
// completes.
void TestFtpLocalDisk::heldWriteHoldsTheNetworkBack()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);

    FtpTransferRig rig(mServers.server(kind, tls), passive, tls);
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    QPointer<FTPSessionClass> session(rig.get());
    QElapsedTimer clock;
    // (time, count) of every progress report.
    QList<QPair<qint64, qint64>> reports;
    QObject::connect(session, &FTPSessionClass::progress, session,
                     [&](qint64 count) { reports.append({clock.elapsed(), count}); });

    constexpr qint64 kHeldMs = 3000;
    // The first write (up to a block of 1 MiB) goes through, the second is
    // held; the worker may hold 4 MiB unwritten, and one more read of up to
    // 1 MiB may land before the data socket sees it full.
    constexpr qint64 kMostTaken = (1 + 4 + 1) * 1024 * 1024;
    DiskFaults faults(rig.local.path(), QByteArray(), "sleep=" + QByteArray::number(kHeldMs) + "/2/1");
    clock.start();
    rig.session().AddFileName(kLarge);
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QVERIFY(readWholeFile(rig.localPath(kLarge)) == largeContents());

    // The longest stretch in which the count stood still before it grew
    // again, and what it stood at: the held write. A download that took
    // in the whole file meanwhile never stands still before its end.
    qint64 stillFor = 0;
    qint64 stillAt = 0;
    for (qsizetype i = 1; i < reports.size(); ++i) {
        if (reports.at(i).first - reports.at(i - 1).first > stillFor) {
            stillFor = reports.at(i).first - reports.at(i - 1).first;
            stillAt = reports.at(i - 1).second;
        }
    }
    QVERIFY2(stillFor >= kHeldMs / 2 && stillAt > 0 && stillAt <= kMostTaken,
             qPrintable(QStringLiteral("the longest stand-still: %1 ms at %2 bytes").arg(stillFor).arg(stillAt)));
    QCOMPARE(reports.last().second, qint64(kLargeSize));
}

void TestFtpLocalDisk::uploadReadsAheadOnlySoFar_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("TLS") << true;
}

// A server that takes the data more slowly than the disk gives it: the
// upload reads the file only so far ahead of what it has handed to the
// connection, however far behind the server is.
void TestFtpLocalDisk::uploadReadsAheadOnlySoFar()
{
    QFETCH(bool, tls);

    FtpTransferRig rig(throttled(tls), true, tls);
    const QString remote = mServers.makeWritableFolder(QTest::currentDataTag());
    QVERIFY(!remote.isEmpty());
    QVERIFY(writeWholeFile(rig.localPath(kLarge), largeContents()));
    QVERIFY2(rig.logOnTo(remote), qPrintable(rig.lastText()));
    // What the file's worker keeps read ahead (1 MiB and the block it
    // reads last), and one chunk (256 KiB) taken for the connection of
    // which only the first block has been reported.
    constexpr long kMostAhead = (1024 + 256 + 256) * 1024;
    DiskFaults faults(rig.local.path(), QByteArray());
    long mostAhead = 0;
    qint64 aheadAt = 0;
    QObject::connect(rig.get(), &FTPSessionClass::progress, rig.get(), [&](qint64 count) {
        const long ahead = faults.bytesRead() - long(count);
        if (ahead > mostAhead) {
            mostAhead = ahead;
            aheadAt = count;
        }
    });
    rig.session().AddFileName(kLarge);
    QVERIFY(rig.run(rig.session().PutSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QVERIFY(readWholeFile(served(remote + QLatin1Char('/') + kLarge)) == largeContents());
    QCOMPARE(faults.bytesRead(), long(kLargeSize));
    QVERIFY2(mostAhead <= kMostAhead,
             qPrintable(QStringLiteral("%1 bytes read ahead at %2 sent").arg(mostAhead).arg(aheadAt)));
}

// The disk fills while a flush in the background is under way that then
// fails: the download fails with the first failure, the full disk, not with
// the flush's error that came after it. The write that finds the disk full
// takes a second, so that the server has sent the rest meanwhile and the
// download waits for its last flush, which waits for the one under way.
void TestFtpLocalDisk::firstFailureIsReported()
{
    FtpTransferRig rig(mServers.server(false), true, false);
    QVERIFY(writeWholeFile(rig.localPath(kTwelve), kOlder));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    // The first flush in the background comes once 8 MiB are written; the
    // disk is full at 10 MiB.
    DiskFaults faults(rig.local.path(), "sleep=3000,EIO/1/1", "ENOSPC@" + QByteArray::number(10 * 1024 * 1024)
                                                                    + ",sleep=1000");
    DiskFaultSetting type(DiskFaultSetting::Kind::FileSystem, "ext4");
    rig.session().AddFileName(kTwelve);
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QCOMPARE(rig.lastText(), localWriteError(kTwelve, ENOSPC));
    QCOMPARE(faults.flushes(), 1L);
    QCOMPARE(rig.localFiles(), QStringList({kTwelve}));
    QCOMPARE(readWholeFile(rig.localPath(kTwelve)), kOlder);
}

void TestFtpLocalDisk::failedCloseFailsTheDownload_data()
{
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<QByteArray>("unnamedFiles");
    QTest::newRow("new file") << false << QByteArray();
    QTest::newRow("new file, no unnamed files") << false << QByteArray("EOPNOTSUPP");
    QTest::newRow("resumed") << true << QByteArray();
}

// A close that reports a write the file system could not make (a network
// or FUSE file system does): the download fails with the reason, and the
// new file never takes the older copy's place; a resumed one keeps what
// arrived.
void TestFtpLocalDisk::failedCloseFailsTheDownload()
{
    QFETCH(bool, resumed);
    QFETCH(QByteArray, unnamedFiles);

    FtpTransferRig rig(mServers.server(false), true, false);
    const QByteArray whole = FtpFixtureTree::pattern(70001);
    const QByteArray older = resumed ? whole.left(30000) : kOlder;
    QVERIFY(writeWholeFile(rig.localPath(kSmall), older));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    {
        DiskFaults faults(rig.local.path(), QByteArray());
        DiskFaultSetting noUnnamed(DiskFaultSetting::Kind::UnnamedFiles, unnamedFiles);
        DiskFaultSetting failingClose(DiskFaultSetting::Kind::Close, "EIO");
        rig.session().AddFileName(kSmall);
        QVERIFY(rig.run(resumed ? rig.session().RestartGetSingleFile() : rig.session().GetSingleFile()));
    }
    QCOMPARE(rig.lastText(), localWriteError(kSmall, EIO));
    QCOMPARE(rig.localFiles(), QStringList({kSmall}));
    QCOMPARE(readWholeFile(rig.localPath(kSmall)), resumed ? whole : older);
}

ZEV_TEST_MAIN(TestFtpLocalDisk)
#include "tst_ftplocaldisk.moc"
