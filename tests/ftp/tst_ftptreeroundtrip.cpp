// A tree of 1,000 files in 50 folders goes up to pyftpdlib (and one of 300
// files to vsftpd, also over TLS), comes back down and is deleted, each as
// a session of its own; the copy must match the original file by file, and
// the whole round trip must stay quick.

#include "ftp/ftpsessionclass.h"

#include "ftpaccountservers.h"
#include "ftpserver.h"
#include "ftptreefixture.h"
#include "recordingftplog.h"
#include "testcertificates.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestFtpTreeRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void largeTree_data();
    void largeTree();
};

// Two pyftpdlib rows with 1,000 files in 50 folders, plus four vsftpd rows of 300 files in 15
// folders crossing passive/active with plain/TLS.
void TestFtpTreeRoundTrip::largeTree_data()
{
    QTest::addColumn<FtpServerKind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("folders");
    QTest::newRow("passive") << FtpServerKind::Pyftpdlib << true << false << 1000 << 50;
    QTest::newRow("active") << FtpServerKind::Pyftpdlib << false << false << 1000 << 50;
    for (bool tls : {false, true}) {
        for (bool passive : {true, false})
            QTest::addRow("vsftpd, %s%s", passive ? "passive" : "active", tls ? ", TLS" : "")
                << FtpServerKind::Vsftpd << passive << tls << 300 << 15;
    }
}

void TestFtpTreeRoundTrip::largeTree()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(int, files);
    QFETCH(int, folders);
    const int kFiles = files;
    const int kFolders = folders;
    // Each direction takes a few seconds on a loaded machine.
    constexpr int kOperationLimitMs = 60000;

    FtpAccountServers servers;
    QString error;
    // The second argument is true only on vsftpd rows.
    QVERIFY2(servers.start(&error, kind == FtpServerKind::Vsftpd), qPrintable(error));
    QTemporaryDir local;
    const QString tree = QDir(local.path()).filePath(QStringLiteral("big tree"));
    QVERIFY2(FtpTreeFixture::createLarge(tree, kFiles, kFolders, &error), qPrintable(error));
    const QMap<QString, QByteArray> original = FtpTreeFixture::snapshot(tree);
    // The snapshot marks folders with "<folder>". Exactly kFolders of them, and kFiles + kFolders
    // entries in all, show the fixture made what was asked and nothing more.
    QCOMPARE(std::count_if(original.cbegin(), original.cend(), [](const QByteArray &v) { return v == "<folder>"; }),
             kFolders);
    QCOMPARE(original.size(), kFiles + kFolders);

    RecordingFtpLog log;
    FTPSessionClass session(&log);
    // The spy collects every finished signal. run reads its success flag from argument 0 and its
    // final text from argument 1.
    QSignalSpy finished(&session, &FTPSessionClass::finished);
    FtpTestServer &server = servers.server(kind, tls);
    session.SetLoginInfo(server.host(), server.logOnUser(), server.logOnPassword());
    session.CommandPort = server.port();
    session.PassiveMode = passive;
    session.FTPS = tls;
    session.TrustedCAFile = TestCertificates::instance().authorityFile();
    const QString remoteTop = QStringLiteral("/incoming/big tree");
    const QString onDisk = QDir(servers.root()).filePath(QStringLiteral("incoming/big tree"));

    // Returns the operation's time in ms, or -1 when it did not start, did not finish within the
    // limit, failed, or ended with another text. Counting from `before` keeps earlier finished
    // signals from ending the wait. The loop waits again for the rest of the limit, because a wait
    // can return without a new signal.
    const auto run = [&](bool started, const QString &text) {
        QElapsedTimer timer;
        timer.start();
        const int before = int(finished.count());
        if (!started)
            return qint64(-1);
        while (finished.count() == before && timer.elapsed() < kOperationLimitMs)
            finished.wait(int(kOperationLimitMs - timer.elapsed()));
        if (finished.count() == before) {
            qWarning("no end within %d ms", kOperationLimitMs);
            return qint64(-1);
        }
        if (!finished.last().at(0).toBool() || finished.last().at(1).toString() != text) {
            // On failure the server's own log is printed alongside the session's text, to show
            // which side gave up.
            qWarning("%s\n%s", qPrintable(finished.last().at(1).toString()), qPrintable(server.log()));
            return qint64(-1);
        }
        return timer.elapsed();
    };

    session.SetLocalDirectoryPathName(tree);
    session.SetServerDirectoryPathName(remoteTop);
    const qint64 up = run(session.StartPutDir(), QStringLiteral("Directory Transfer Complete."));
    QVERIFY(up >= 0);
    QCOMPARE(FtpTreeFixture::difference(original, FtpTreeFixture::snapshot(onDisk)), QString());

    QTemporaryDir down;
    session.SetLocalDirectoryPathName(down.path());
    // The server path is still remoteTop from the upload; the tree comes down as down/"big tree",
    // named after its last path element.
    const qint64 downTime = run(session.StartGetDir(), QStringLiteral("Directory Transfer Complete."));
    QVERIFY(downTime >= 0);
    QCOMPARE(FtpTreeFixture::difference(original, FtpTreeFixture::snapshot(QDir(down.path()).filePath("big tree"))),
             QString());

    // The delete works on the same remoteTop. incoming/ itself must survive it, so the walk
    // removes nothing above its top.
    const qint64 deleted = run(session.StartDeleteDir(), QStringLiteral("The directory has been deleted."));
    QVERIFY(deleted >= 0);
    QVERIFY(!QFileInfo::exists(onDisk));
    QVERIFY(QFileInfo::exists(QDir(servers.root()).filePath(QStringLiteral("incoming"))));
    qInfo("%d files in %d folders: upload %lld ms, download %lld ms, delete %lld ms", kFiles, kFolders, up, downTime,
          deleted);
}

ZEV_TEST_MAIN(TestFtpTreeRoundTrip)
#include "tst_ftptreeroundtrip.moc"
