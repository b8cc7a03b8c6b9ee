// The data socket's local side: byte-identical downloads and uploads in both
// modes, with and without TLS, resumed transfers, failures that keep the
// local file, and listings read into the remote tree. The transfers run
// through a test session whose machines speak RETR, STOR, REST and SIZE by
// hand on top of the session's data-connection steps.

#include "ftp/ftpdatasocket.h"
#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftpserver.h"
#include "ftpsessionrig.h"
#include "ftptransferrig.h"
#include "testcertificates.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using Fake = FakeFtpServer;

namespace {

// The closing text of a successful transfer through TransferProbe.
const QString kComplete = QStringLiteral("File Transfer Complete.");

// A session with bare transfer machines, and a listing that is read into
// the remote tree the way the tree walks will read it.
class TransferProbe : public FTPSessionClass
{
public:
    using FTPSessionClass::FTPSessionClass;

    // Each entry point queues the name and starts the matching operation. The Restart variants
    // make the transfer machine add REST, and for uploads SIZE, before the transfer command.
    bool Download(const QString &name) { return begin(name, FTPOperation::GetSingleFile); }
    bool ResumeDownload(const QString &name) { return begin(name, FTPOperation::RestartGetSingleFile); }
    bool Upload(const QString &name) { return begin(name, FTPOperation::PutSingleFile); }
    bool ResumeUpload(const QString &name) { return begin(name, FTPOperation::RestartPutSingleFile); }
    // The flag makes dispatchReply parse the finished listing into DirList. It is cleared on that
    // first use, so later plain listings are left alone.
    bool ListIntoTree()
    {
        mTree = true;
        return GetDirList();
    }

protected:
    // All four transfer operations go to transfer() alone. A tree listing is intercepted at the
    // LISTEND 200 reply once the data is complete. DirList is filled before the base class
    // finishes the listing. On a parse error the session ends with that error, and the base class
    // never sees the reply.
    void dispatchReply(const QString &line, qint64 code) override
    {
        switch (operation()) {
        case FTPOperation::GetSingleFile:
        case FTPOperation::RestartGetSingleFile:
        case FTPOperation::PutSingleFile:
        case FTPOperation::RestartPutSingleFile:
            transfer(line, code);
            return;
        case FTPOperation::GetDirListImmediate:
            if (mTree && atStep("LISTEND") && code == 200 && dataSocket()->transferComplete()) {
                mTree = false;
                // The node for the working directory is looked up first, so the parsed entries
                // land under it.
                CurrentDirectoryIndex = GetCurrentDirectoryIndex(CurrentWorkingDirectory);
                QString error;
                if (!dataSocket()->ParseDirectoryList(&error)) {
                    EndFTPSession(error);
                    return;
                }
            }
            break;
        default:
            break;
        }
        FTPSessionClass::dispatchReply(line, code);
    }

private:
    // mName is kept for the SIZE, RETR and STOR commands, while the queued copy is taken off again
    // by GetNextFileName at START.
    bool begin(const QString &name, FTPOperation operation)
    {
        // Queued as for the session's own transfers, which check the name
        // before they start.
        mName = name;
        AddFileName(name);
        return startOperation(operation);
    }

    bool upload() const
    {
        return operation() == FTPOperation::PutSingleFile || operation() == FTPOperation::RestartPutSingleFile;
    }
    bool restart() const
    {
        return operation() == FTPOperation::RestartGetSingleFile || operation() == FTPOperation::RestartPutSingleFile;
    }

    // Steps run in order: START, TYPE I, the session's PASV or PORT steps, connected(), then SIZE
    // and REST on a restart, then RETR or STOR, then the transfer end. A false from PutFileName
    // stops handling this reply without sending another command.
    void transfer(const QString &line, qint64 code)
    {
        if (atStep("START")) {
            GetNextFileName();
            // Uploads ready their file before the connection, downloads
            // after it: the socket takes both orders.
            if (upload() && !dataSocket()->PutFileName(mName))
                return;
            NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE I"), QStringLiteral("Change transfer type."));
            return;
        }
        if (atStep("TYPE")) {
            if (code == 200)
                openDataConnection();
            else
                failReply(line);
            return;
        }
        if (runDataConnectionSteps(line, code, [this] { connected(); }))
            return;
        if (atStep("SIZE")) {
            if (code != 213) {
                failReply(line);
                return;
            }
            // A reply of "213 4096" gives the second space-separated field, 4096. That is both the
            // local restart position and the REST argument.
            const qint64 offset = line.section(QLatin1Char(' '), 1, 1).toLongLong();
            QString error;
            if (!dataSocket()->SetRestartPosition(offset, &error)) {
                EndFTPSession(error);
                return;
            }
            NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST ") + QString::number(offset), QString());
            return;
        }
        if (atStep("REST")) {
            if (code == 350)
                sendTransferCommand();
            else
                failReply(line);
            return;
        }
        // Uploads and downloads share runTransferEnd, with the direction's verb and FILEEND as the
        // following step. Any reply no step claims ends in failUnknownStep.
        const TransferSteps steps{upload() ? "STOR" : "RETR", "FILEEND", QStringLiteral("Get file "), upload()};
        if (runTransferEnd(line, code, steps, [this] { succeedOnSession(kComplete); }))
            return;
        failUnknownStep();
    }

    // Uploads and downloads branch here once the data connection is ready. A resumed upload first
    // asks SIZE for the server's length. A download opens its local file only now, then sends REST
    // with RestartByteCount, which resumedDownload shows to be the partial copy's 30000 bytes.
    void connected()
    {
        if (upload()) {
            if (restart())
                NextFTPStep(QStringLiteral("SIZE"), QStringLiteral("SIZE ") + mName, QString());
            else
                sendTransferCommand();
            return;
        }
        if (!dataSocket()->PutFileName(mName))
            return;
        if (restart())
            NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST ") + QString::number(RestartByteCount), QString());
        else
            sendTransferCommand();
    }

    // The step name is the bare verb, and the command adds the file name, e.g. "RETR
    // data70001.bin".
    void sendTransferCommand()
    {
        const QString verb = upload() ? QStringLiteral("STOR ") : QStringLiteral("RETR ");
        NextFTPStep(upload() ? QStringLiteral("STOR") : QStringLiteral("RETR"), verb + mName, QString());
    }

    // The current file name, set by begin() before the operation starts.
    QString mName;
    bool mTree = false;
};

// An FtpTransferRig whose session factory builds a TransferProbe, which is what makes the cast in
// probe() hold.
struct ProbeRig : FtpTransferRig
{
    ProbeRig(const FtpServerProcess &server, bool passive, bool tls)
        : FtpTransferRig(server, passive, tls, [](FTPLogSink *log) { return std::make_unique<TransferProbe>(log); })
    {
    }
    TransferProbe &probe() { return static_cast<TransferProbe &>(session()); }
};

// Lets listings be compared without regard to the order the server returns entries in.
QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

class TestFtpDataSocket : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void download_data();
    void download();
    void upload_data();
    void upload();
    void uploadBlocks_data();
    void uploadBlocks();
    void transfersInARow_data();
    void transfersInARow();
    void failedDownloadKeepsTheOldFile();
    void downloadNeverWritesThroughALink();
    void downloadThatCannotBeWrittenKeepsTheOldFile();
    void resumedDownload();
    void resumedUpload();
    void refusedUploadSendsNothing();
    void abortedDownloadLeavesNoTemporaryFile();
    void largeDownload_data();
    void largeDownload();
    void listingIntoTheTree();

private:
    void addModes();
    // Picks the plain or the TLS server from mServers.
    FtpServerProcess &server(bool tls) { return mServers.server(tls); }

    // Started once in initTestCase and shared by every test, including the served file tree.
    FtpAccountServers mServers;
};

void TestFtpDataSocket::initTestCase()
{
    QString error;
    QVERIFY2(mServers.start(&error), qPrintable(error));
}

// Twelve rows: TLS off and on, times passive and active, times three files. The files are a
// 70001-byte pattern, an empty file, and a name with a space. Rows are tagged like "active, TLS,
// empty.bin".
void TestFtpDataSocket::addModes()
{
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    const QList<QPair<QString, QByteArray>> files{{"data70001.bin", FtpFixtureTree::pattern(70001)},
                                                  {"empty.bin", QByteArray()},
                                                  {"release notes.txt", FtpFixtureTree::releaseNotes()}};
    for (bool tls : {false, true}) {
        for (bool passive : {true, false}) {
            for (const auto &file : files)
                QTest::addRow("%s%s, %s", passive ? "passive" : "active", tls ? ", TLS" : "", qPrintable(file.first))
                    << passive << tls << file.first << file.second;
        }
    }
}

void TestFtpDataSocket::download_data()
{
    addModes();
}

// The local copy must match byte for byte, and be the only local file, so no side file is left
// behind. The final progress count must equal the size, unless the file is empty. The data socket
// must be unconnected afterwards.
void TestFtpDataSocket::download()
{
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);

    ProbeRig rig(server(tls), passive, tls);
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    // An older copy is replaced only by the whole new file.
    QVERIFY(writeWholeFile(rig.localPath(name), "an older copy"));
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    QVERIFY(rig.run(rig.probe().Download(name)));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + server(tls).log()));
    QCOMPARE(rig.lastText(), kComplete);
    QCOMPARE(readWholeFile(rig.localPath(name)), contents);
    QCOMPARE(rig.localFiles(), QStringList({name}));
    if (!contents.isEmpty())
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(contents.size()));
    QCOMPARE(rig.probe().dataSocket()->state(), QAbstractSocket::UnconnectedState);
}

void TestFtpDataSocket::upload_data()
{
    addModes();
}

void TestFtpDataSocket::upload()
{
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);

    ProbeRig rig(server(tls), passive, tls);
    // The data tag with commas turned to blanks, e.g. "passive  TLS  empty.bin", gives each row
    // its own file in incoming.
    const QString remoteName = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(','), QLatin1Char(' '));
    QVERIFY(writeWholeFile(rig.localPath(remoteName), contents));
    QVERIFY2(rig.logOnTo(QStringLiteral("incoming")), qPrintable(rig.lastText()));
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    QVERIFY(rig.run(rig.probe().Upload(remoteName)));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + server(tls).log()));
    QCOMPARE(rig.lastText(), kComplete);
    const QByteArray stored = readWholeFile(QDir(mServers.root()).filePath(QStringLiteral("incoming/") + remoteName));
    QCOMPARE(stored.size(), contents.size());
    QCOMPARE(stored, contents);
    // Unlike downloads, an empty upload also reports progress, a single 0, as uploadBlocks shows.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(contents.size()));
    QCOMPARE(rig.probe().dataSocket()->state(), QAbstractSocket::UnconnectedState);
}

// Progress is reported after each block as a running total, then once more at the end. 5000 bytes
// in 2048-byte blocks gives 2048, 4096, 5000, and a final 5000. Exact multiples add no short
// block: 2048, 4096, 4096. An empty file gives just 0.
void TestFtpDataSocket::uploadBlocks_data()
{
    QTest::addColumn<qint64>("blockSize");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<qint64>>("reports");
    QTest::newRow("5000 bytes in blocks of 2048") << qint64(2048) << 5000 << QList<qint64>{2048, 4096, 5000, 5000};
    QTest::newRow("4096 bytes in blocks of 2048") << qint64(2048) << 4096 << QList<qint64>{2048, 4096, 4096};
    QTest::newRow("20 bytes in blocks of 7") << qint64(7) << 20 << QList<qint64>{7, 14, 20, 20};
    QTest::newRow("empty") << qint64(2048) << 0 << QList<qint64>{0};
}

void TestFtpDataSocket::uploadBlocks()
{
    QFETCH(qint64, blockSize);
    QFETCH(int, size);
    QFETCH(QList<qint64>, reports);

    ProbeRig rig(mServers.server(false), true, false);
    const QString name = QStringLiteral("blocks %1 of %2.bin").arg(size).arg(blockSize);
    const QByteArray contents = FtpFixtureTree::pattern(size);
    QVERIFY(writeWholeFile(rig.localPath(name), contents));
    QVERIFY2(rig.logOnTo(QStringLiteral("incoming")), qPrintable(rig.lastText()));
    // SendBufferSize sets the upload block size.
    rig.probe().SendBufferSize = blockSize;
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    QVERIFY(rig.run(rig.probe().Upload(name)));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QList<qint64> reported;
    for (const QList<QVariant> &arguments : progress)
        reported.append(arguments.at(0).toLongLong());
    QCOMPARE(reported, reports);
    QCOMPARE(readWholeFile(QDir(mServers.root()).filePath(QStringLiteral("incoming/") + name)), contents);
}

void TestFtpDataSocket::transfersInARow_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("passive, TLS") << true;
    QTest::newRow("active, TLS") << false;
}

void TestFtpDataSocket::transfersInARow()
{
    // One session, one data socket, several TLS data connections after
    // one another, uploads and downloads mixed: each connection gets a
    // socket that has carried no TLS before.
    QFETCH(bool, passive);
    ProbeRig rig(server(true), passive, true);
    const QString prefix = QStringLiteral("in a row %1 ").arg(passive ? "passive" : "active");
    const QList<QByteArray> contents{FtpFixtureTree::pattern(70001), QByteArray(), "short\n", FtpFixtureTree::pattern(5000)};
    for (int i = 0; i < contents.size(); ++i)
        QVERIFY(writeWholeFile(rig.localPath(prefix + QString::number(i)), contents.at(i)));
    QVERIFY2(rig.logOnTo(QStringLiteral("incoming")), qPrintable(rig.lastText()));
    // All four files go up first. Each local copy is then deleted and fetched back, so the
    // comparison sees only downloaded bytes.
    for (int i = 0; i < contents.size(); ++i) {
        QVERIFY(rig.run(rig.probe().Upload(prefix + QString::number(i))));
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    }
    for (int i = 0; i < contents.size(); ++i) {
        QVERIFY(QFile::remove(rig.localPath(prefix + QString::number(i))));
        QVERIFY(rig.run(rig.probe().Download(prefix + QString::number(i))));
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(readWholeFile(rig.localPath(prefix + QString::number(i))), contents.at(i));
    }
}

// A 550 on RETR must leave the existing local file as it was, and the session must stay usable for
// the next download.
void TestFtpDataSocket::failedDownloadKeepsTheOldFile()
{
    ProbeRig rig(mServers.server(false), true, false);
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("missing.bin")), "keep me"));
    QVERIFY(rig.run(rig.probe().Download(QStringLiteral("missing.bin"))));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 550 ")), qPrintable(rig.lastText()));
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("missing.bin"))), QByteArray("keep me"));
    QCOMPARE(rig.localFiles(), QStringList({"missing.bin"}));
    // The session goes on, and the next download works.
    QVERIFY(rig.run(rig.probe().Download(QStringLiteral("data70001.bin"))));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("data70001.bin"))), FtpFixtureTree::pattern(70001));
}

// The local name is a symbolic link to a file outside the local folder. The download must fail
// before RETR is sent, and the link target must keep its contents. Clearing the log after logon
// limits the RETR check to this download.
void TestFtpDataSocket::downloadNeverWritesThroughALink()
{
    ProbeRig rig(mServers.server(false), true, false);
    QTemporaryDir elsewhere;
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("precious.txt"));
    QVERIFY(writeWholeFile(target, "precious"));
    QVERIFY(QFile::link(target, rig.localPath(QStringLiteral("data70001.bin"))));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    rig.log.clear();
    QVERIFY(rig.run(rig.probe().Download(QStringLiteral("data70001.bin"))));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error writing local file: data70001.bin. ")),
             qPrintable(rig.lastText()));
    QVERIFY(!rig.log.texts().contains(QStringLiteral("RETR data70001.bin")));
    QCOMPARE(readWholeFile(target), QByteArray("precious"));
}

// SIGXFSZ is ignored so that going over the limit makes the write fail rather than end the
// process. The 20000-byte limit is set only after logon, and restored right after run, before any
// check can return early. The 70001-byte file cannot be written in full.
void TestFtpDataSocket::downloadThatCannotBeWrittenKeepsTheOldFile()
{
    // A file size limit stands in for a full disk.
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    ProbeRig rig(mServers.server(false), true, false);
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("data70001.bin")), "an older copy"));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    struct rlimit small = saved;
    small.rlim_cur = 20000;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ran = rig.run(rig.probe().Download(QStringLiteral("data70001.bin")));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY(ran);
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error writing local file: data70001.bin. ")),
             qPrintable(rig.lastText()));
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("data70001.bin"))), QByteArray("an older copy"));
    QCOMPARE(rig.localFiles(), QStringList({"data70001.bin"}));
}

// The local file holds the first 30000 bytes. Progress counts include the restart offset, so the
// first report is above 30000 and the last is the full 70001. With no local empty.bin there is
// nothing to resume from, so the download fails without creating the file.
void TestFtpDataSocket::resumedDownload()
{
    for (bool passive : {true, false}) {
        ProbeRig rig(mServers.server(false), passive, false);
        const QByteArray whole = FtpFixtureTree::pattern(70001);
        QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("data70001.bin")), whole.left(30000)));
        QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
        QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
        QVERIFY(rig.run(rig.probe().ResumeDownload(QStringLiteral("data70001.bin"))));
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(rig.probe().RestartByteCount, qint64(30000));
        QVERIFY(rig.log.texts().contains(QStringLiteral("REST 30000")));
        QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("data70001.bin"))), whole);
        QVERIFY(progress.first().at(0).toLongLong() > 30000);
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(70001));

        // Nothing to resume from: an error, and no file made.
        QVERIFY(rig.run(rig.probe().ResumeDownload(QStringLiteral("empty.bin"))));
        QVERIFY(!rig.lastSuccess());
        QVERIFY2(rig.lastText().startsWith(QLatin1String("Error writing local file: empty.bin. ")),
                 qPrintable(rig.lastText()));
        QVERIFY(!QFileInfo::exists(rig.localPath(QStringLiteral("empty.bin"))));
    }
}

// The server copy holds the first 4096 bytes, so SIZE answers 4096 and REST 4096 follows. Upload
// progress counts only the bytes sent: 10000 - 4096 = 5904.
void TestFtpDataSocket::resumedUpload()
{
    for (bool passive : {true, false}) {
        ProbeRig rig(mServers.server(false), passive, false);
        const QString name = passive ? QStringLiteral("resumed passive.bin") : QStringLiteral("resumed active.bin");
        const QByteArray whole = FtpFixtureTree::pattern(10000);
        QVERIFY(writeWholeFile(rig.localPath(name), whole));
        QVERIFY(writeWholeFile(QDir(mServers.root()).filePath(QStringLiteral("incoming/") + name), whole.left(4096)));
        QVERIFY2(rig.logOnTo(QStringLiteral("incoming")), qPrintable(rig.lastText()));
        QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
        QVERIFY(rig.run(rig.probe().ResumeUpload(name)));
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QVERIFY(rig.log.texts().contains(QStringLiteral("REST 4096")));
        // Counted from the restart position.
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(10000 - 4096));
        QCOMPARE(readWholeFile(QDir(mServers.root()).filePath(QStringLiteral("incoming/") + name)), whole);
    }
}

void TestFtpDataSocket::refusedUploadSendsNothing()
{
    // The scripted server connects at once but refuses STOR: no byte of the
    // file may be on its way by then.
    FtpSessionRig rig([](FTPLogSink *log) { return std::make_unique<TransferProbe>(log); });
    auto &probe = static_cast<TransferProbe &>(rig.session());
    // A scripted server answering just enough for logon and a passive STOR. STOR waits 200 ms
    // before refusing.
    Fake fake;
    QVERIFY(fake.listen());
    fake.on(QStringLiteral("USER"), {Fake::reply("331 Password required.")});
    fake.on(QStringLiteral("PASS"), {Fake::reply("230 Logged in.")});
    fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
    fake.on(QStringLiteral("PASV"), {Fake::passive()});
    fake.on(QStringLiteral("STOR"), {Fake::pause(200), Fake::reply("553 Not allowed.")});
    probe.SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("zev"), QStringLiteral("s3cret"));
    probe.CommandPort = fake.port();
    QTemporaryDir local;
    probe.SetLocalDirectoryPathName(local.path());
    QVERIFY(writeWholeFile(QDir(local.path()).filePath(QStringLiteral("up.bin")), FtpFixtureTree::pattern(5000)));
    QVERIFY(rig.run(probe.Logon()));
    QVERIFY(rig.run(probe.Upload(QStringLiteral("up.bin"))));
    QCOMPARE(rig.lastText(), QStringLiteral("Error: 553 Not allowed.\n"));
    // The short wait gives any stray file bytes time to arrive at the fake before its data is
    // checked.
    QTest::qWait(100);
    QVERIFY(fake.dataReceived().isEmpty());
    QCOMPARE(probe.dataSocket()->state(), QAbstractSocket::UnconnectedState);

    // A local file that is not there: nothing is sent at all.
    QVERIFY(rig.run(probe.Upload(QStringLiteral("absent.bin"))));
    QCOMPARE(rig.lastText(), QStringLiteral("Cannot Find File: absent.bin"));
    // Skipping USER and PASS, only the first upload's three commands appear, so the missing file
    // stopped the second upload before TYPE.
    QCOMPARE(fake.received().mid(2), QStringList({"TYPE I", "PASV", "STOR up.bin"}));
}

// A throttled server keeps the active download running long enough to abort it mid-way. The
// download must not touch the older copy while it runs, and must leave no other file after the
// abort. The recorded endings from the third on are the aborted download and then a successful
// "Transfer Aborted".
void TestFtpDataSocket::abortedDownloadLeavesNoTemporaryFile()
{
    FtpServerProcess slow(mServers.root());
    slow.setThrottle(8192);
    slow.addUser(FtpAccountServers::user(), FtpAccountServers::password());
    QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    ProbeRig rig(slow, false, false);
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("data70001.bin")), "an older copy"));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    QVERIFY(rig.probe().Download(QStringLiteral("data70001.bin")));
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    // While the new file comes in, the older copy stays as it was.
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("data70001.bin"))), QByteArray("an older copy"));
    QVERIFY(rig.probe().AbortTransfer());
    QVERIFY(rig.waitForEnd(4));
    QCOMPARE(rig.allEndings().mid(2), (QList<QPair<bool, QString>>{{false, "Transfer Aborted"}, {true, "Transfer Aborted"}}));
    QCOMPARE(rig.localFiles(), QStringList({"data70001.bin"}));
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("data70001.bin"))), QByteArray("an older copy"));
}

void TestFtpDataSocket::largeDownload_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("aborted");
    QTest::newRow("plain") << false << false;
    QTest::newRow("TLS") << true << false;
    QTest::newRow("plain, aborted on the way") << false << true;
}

void TestFtpDataSocket::largeDownload()
{
    // A download of many megabytes is made durable in the background as it
    // comes in; it completes once its last flush is done, and an aborted
    // one, which does not wait for the disk, leaves only the older copy.
    QFETCH(bool, tls);
    QFETCH(bool, aborted);
    const QString name = QStringLiteral("forty megabytes.bin");
    // 40 MiB plus 3 bytes, 41943043, so the size is no multiple of a power of two.
    const QByteArray contents = FtpFixtureTree::pattern(40 * 1024 * 1024 + 3);
    const QString served = QDir(mServers.root()).filePath(QStringLiteral("pub/") + name);
    QVERIFY(writeWholeFile(served, contents));
    // The other tests list the folder as the fixture made it.
    const auto removeServed = qScopeGuard([&] { QFile::remove(served); });
    FtpServerProcess slow(mServers.root());
    slow.setThrottle(16 * 1024 * 1024);
    slow.addUser(FtpAccountServers::user(), FtpAccountServers::password());
    // The throttled server is started only for the aborted row. The other rows use the shared
    // servers.
    if (aborted)
        QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    ProbeRig rig(aborted ? slow : server(tls), true, tls);
    QVERIFY(writeWholeFile(rig.localPath(name), "an older copy"));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    qint64 received = 0;
    // The connection lives only as long as context, so the lambda cannot run after `received` goes
    // out of scope.
    QObject context;
    QObject::connect(rig.get(), &FTPSessionClass::progress, &context, [&](qint64 count) { received = count; });
    QVERIFY(rig.probe().Download(name));
    if (!aborted) {
        QVERIFY(rig.waitForEnd());
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(rig.localFiles(), QStringList({name}));
        QVERIFY(readWholeFile(rig.localPath(name)) == contents);
        return;
    }
    // Aborts only after more than 20 MiB (20971520 bytes) has been reported.
    QTRY_VERIFY_WITH_TIMEOUT(received > 20 * 1024 * 1024, 15000);
    QVERIFY(rig.probe().AbortTransfer());
    QVERIFY(rig.waitForEnd(4));
    QCOMPARE(rig.localFiles(), QStringList({name}));
    QCOMPARE(readWholeFile(rig.localPath(name)), QByteArray("an older copy"));
}

// DirList starts with only the root node. Listing the root adds one child node per subdirectory,
// three nodes in all, with paths joined as "/pub" rather than "//pub". Listing pub appends
// "/pub/nested" last. When the node for the current folder is gone, the listing must fail and
// leave DirList exactly as it was.
void TestFtpDataSocket::listingIntoTheTree()
{
    ProbeRig rig(mServers.server(false), false, false);
    QVERIFY2(rig.logOnTo(QStringLiteral("/")), qPrintable(rig.lastText()));
    TransferProbe &probe = rig.probe();
    probe.DirList = {FTPDirectoryClass(QStringLiteral("/"), QString())};
    QVERIFY(rig.run(probe.ListIntoTree()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    // At the root the paths hold one "/".
    QCOMPARE(setOf(probe.DirList.at(0).SubDirectories), QSet<QString>({"/incoming", "/pub"}));
    QCOMPARE(probe.DirList.size(), 3);
    QCOMPARE(probe.DirList.at(1).ParentDirectory, QStringLiteral("/"));

    probe.SetServerDirectoryPathName(QStringLiteral("pub"));
    QVERIFY(rig.run(probe.ChangeDir()));
    QVERIFY(rig.run(probe.ListIntoTree()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    const qint64 index = probe.GetCurrentDirectoryIndex(QStringLiteral("/pub"));
    QVERIFY(index > 0);
    const FTPDirectoryClass &pub = probe.DirList.at(index);
    QCOMPARE(setOf(pub.Files), QSet<QString>({"release notes.txt", "empty.bin", "data70001.bin"}));
    QCOMPARE(pub.Links, QStringList({"data-link"}));
    QCOMPARE(pub.SubDirectories, QStringList({"/pub/nested"}));
    QCOMPARE(probe.DirList.last().Name, QStringLiteral("/pub/nested"));
    QCOMPARE(probe.DirList.last().ParentDirectory, QStringLiteral("/pub"));

    // A folder the tree holds no node for ends the listing; the tree stays.
    const QList<FTPDirectoryClass> before = probe.DirList;
    probe.DirList.removeAt(index);
    const QList<FTPDirectoryClass> withoutPub = probe.DirList;
    QVERIFY(rig.run(probe.ListIntoTree()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY(!rig.lastText().isEmpty());
    QCOMPARE(probe.DirList, withoutPub);
    // Confirms the removal changed the tree, so the equality above is not trivially true.
    QVERIFY(before != withoutPub);
}

ZEV_TEST_MAIN(TestFtpDataSocket)
#include "tst_ftpdatasocket.moc"
