// A tree of 1,000 files in 50 folders goes up to pyftpdlib, comes back down
// and is deleted, each as a session of its own; the copy must match the
// original file by file, and the whole round trip must stay quick.

#include "ftp/ftpsessionclass.h"

#include "ftpaccountservers.h"
#include "ftpserver.h"
#include "ftptreefixture.h"
#include "recordingftplog.h"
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

void TestFtpTreeRoundTrip::largeTree_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("passive") << true;
    QTest::newRow("active") << false;
}

void TestFtpTreeRoundTrip::largeTree()
{
    QFETCH(bool, passive);
    constexpr int kFiles = 1000;
    constexpr int kFolders = 50;
    // Each direction takes a few seconds on a loaded machine.
    constexpr int kOperationLimitMs = 60000;

    FtpAccountServers servers;
    QString error;
    QVERIFY2(servers.start(&error), qPrintable(error));
    QTemporaryDir local;
    const QString tree = QDir(local.path()).filePath(QStringLiteral("big tree"));
    QVERIFY2(FtpTreeFixture::createLarge(tree, kFiles, kFolders, &error), qPrintable(error));
    const QMap<QString, QByteArray> original = FtpTreeFixture::snapshot(tree);
    QCOMPARE(std::count_if(original.cbegin(), original.cend(), [](const QByteArray &v) { return v == "<folder>"; }),
             kFolders);
    QCOMPARE(original.size(), kFiles + kFolders);

    RecordingFtpLog log;
    FTPSessionClass session(&log);
    QSignalSpy finished(&session, &FTPSessionClass::finished);
    const FtpServerProcess &server = servers.server(false);
    session.SetLoginInfo(server.host(), FtpAccountServers::user(), FtpAccountServers::password());
    session.CommandPort = server.port();
    session.PassiveMode = passive;
    const QString remoteTop = QStringLiteral("/incoming/big tree");
    const QString onDisk = QDir(servers.root()).filePath(QStringLiteral("incoming/big tree"));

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
            qWarning("%s", qPrintable(finished.last().at(1).toString()));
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
    const qint64 downTime = run(session.StartGetDir(), QStringLiteral("Directory Transfer Complete."));
    QVERIFY(downTime >= 0);
    QCOMPARE(FtpTreeFixture::difference(original, FtpTreeFixture::snapshot(QDir(down.path()).filePath("big tree"))),
             QString());

    const qint64 deleted = run(session.StartDeleteDir(), QStringLiteral("The directory has been deleted."));
    QVERIFY(deleted >= 0);
    QVERIFY(!QFileInfo::exists(onDisk));
    QVERIFY(QFileInfo::exists(QDir(servers.root()).filePath(QStringLiteral("incoming"))));
    qInfo("%d files in %d folders: upload %lld ms, download %lld ms, delete %lld ms", kFiles, kFolders, up, downTime,
          deleted);
}

ZEV_TEST_MAIN(TestFtpTreeRoundTrip)
#include "tst_ftptreeroundtrip.moc"
