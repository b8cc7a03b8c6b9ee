// The session's settings, name queue and local paths: what a new session
// holds and what the configuration calls change.

#include "ftp/ftpsessionclass.h"

#include "recordingftplog.h"
#include "zevtest.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test builds its own FTPSessionClass, without a server, and reads or changes its fields
// directly.
class TestFtpSettings : public QObject
{
    Q_OBJECT
private slots:
    void newSession();
    void identifier();
    void dataPorts();
    void singlePortRange();
    void timeout();
    void nameQueue();
    void localFolderItem_data();
    void localFolderItem();
    void folderPart_data();
    void folderPart();
    void statusReportingReplacesTheStatusObject();
    void noStatusObjectSilencesTheSession();
    void emptyLogOn();
};

void TestFtpSettings::newSession()
{
    FTPSessionClass session;
    // The start port is some value from 30003 to 30099, while the range itself ends at 30100.
    QVERIFY(session.DataPort >= 30003 && session.DataPort <= 30099);
    QCOMPARE(session.dataPortStart(), 30003);
    QCOMPARE(session.dataPortEnd(), 30100);
    QCOMPARE(session.CommandPort, 21);
    // A fresh session waits 20000 ms.
    QCOMPARE(session.Timeout, 20000);
    QCOMPARE(session.SendBufferSize, 2048);
    QCOMPARE(session.ServerTextEncoding, QStringConverter::Latin1);
    QVERIFY(session.PassiveMode);
    QCOMPARE(session.FTPTransferType, QStringLiteral("I"));
    QVERIFY(!session.ShowInvisible);
    QVERIFY(!session.UseNameList);
    QVERIFY(!session.FTPS);
    QCOMPARE(session.FTPSuiteCRLF, QStringLiteral("\r\n"));
    QVERIFY(session.FTPStatusInstance);
    // The status object points back to the session that owns it.
    QCOMPARE(session.FTPStatusInstance->Session.data(), &session);
    QCOMPARE(session.GetFTPSessionType(), QString());
    QCOMPARE(session.GetCurrentFTPStep(), QString());
    QVERIFY(!session.isBusy());
    QVERIFY(session.commandSocket() == nullptr);
    QVERIFY(session.dataSocket() == nullptr);
    QVERIFY(session.CalcSessionTime() >= 0.0);
}

void TestFtpSettings::identifier()
{
    FTPSessionClass plain;
    FTPSessionClass named(QStringLiteral("firmware"));
    // Passing an empty name gives the same empty ID as the default constructor.
    FTPSessionClass unnamed{QString()};
    QCOMPARE(plain.ID, QString());
    QCOMPARE(named.ID, QStringLiteral("firmware"));
    QCOMPARE(unnamed.ID, QString());
    // Naming a session changes only its ID.
    QCOMPARE(named.Timeout, plain.Timeout);
}

void TestFtpSettings::dataPorts()
{
    FTPSessionClass session;
    int steps = 0;
    // The 200-step cap turns a port that is never reached into a failure instead of an endless
    // loop.
    while (session.DataPort != 30100 && steps < 200) {
        session.NextDataPort();
        ++steps;
    }
    QCOMPARE(session.DataPort, 30100);
    // From the lowest start, 30003, it takes 97 steps to reach 30100, so the range includes its
    // end.
    QVERIFY(steps >= 1 && steps <= 97);
    session.NextDataPort();
    // One step past 30100 wraps around to 30003.
    QCOMPARE(session.DataPort, 30003);
}

void TestFtpSettings::singlePortRange()
{
    FTPSessionClass session;
    session.SetDataPortRange(40000, 40000);
    QCOMPARE(session.DataPort, 40000);
    session.NextDataPort();
    // With a one-port range, every step stays on that port.
    QCOMPARE(session.DataPort, 40000);
}

void TestFtpSettings::timeout()
{
    FTPSessionClass session;
    session.SetTimeoutSeconds(60);
    // The timeout is set in seconds and stored in milliseconds, so 60 becomes 60000.
    QCOMPARE(session.Timeout, 60000);
}

void TestFtpSettings::nameQueue()
{
    FTPSessionClass session;
    QCOMPARE(session.GetFileCount(), -1);
    // Taking a name from an empty queue returns an empty string.
    QCOMPARE(session.GetNextFileName(), QString());
    session.AddFileName(QStringLiteral("first.hex"));
    session.AddFileName(QStringLiteral("second.hex"));
    // The count is the last index of the queue, so two names give 1 and an empty queue gives -1.
    QCOMPARE(session.GetFileCount(), 1);
    // Names come off the end: the one added last first.
    QCOMPARE(session.GetNextFileName(), QStringLiteral("second.hex"));
    QCOMPARE(session.GetNextFileName(), QStringLiteral("first.hex"));
    QCOMPARE(session.GetFileCount(), -1);
}

void TestFtpSettings::localFolderItem_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("queued");
    // A folder item becomes the folder with a trailing separator and queues nothing, while a file
    // item gives its folder and queues the file name, blanks included.
    QTest::newRow("folder") << "firmware" << "firmware/" << "";
    QTest::newRow("folder with a trailing separator") << "firmware/" << "firmware/" << "";
    QTest::newRow("file") << "firmware/ZEV900FP0135.hex" << "firmware/" << "ZEV900FP0135.hex";
    QTest::newRow("file with a blank") << "firmware/release notes.rtf" << "firmware/" << "release notes.rtf";
}

void TestFtpSettings::localFolderItem()
{
    QFETCH(QString, item);
    QFETCH(QString, folder);
    QFETCH(QString, queued);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("firmware")));
    // The files are created empty, so that each item path exists.
    for (const char *name : {"firmware/ZEV900FP0135.hex", "firmware/release notes.rtf"}) {
        QFile file(QDir(root.path()).filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    FTPSessionClass session;
    session.SetLocalFolderItem(QDir(root.path()).filePath(item));
    QCOMPARE(session.GetLocalDirectoryPathName(), QDir(root.path()).filePath(folder));
    QCOMPARE(session.GetNextFileName(), queued);
    // Once the single queued name has been taken, the queue is empty again.
    QCOMPARE(session.GetFileCount(), -1);
}

void TestFtpSettings::folderPart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    // The folder part runs up to and including the last separator, and a path with no separator
    // yields an empty string.
    QTest::newRow("file in a folder") << "/home/op/file.hex" << "/home/op/";
    QTest::newRow("folder with separator") << "/home/op/" << "/home/op/";
    QTest::newRow("top level") << "/file" << "/";
    QTest::newRow("no separator") << "file" << "";
}

void TestFtpSettings::folderPart()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    FTPSessionClass session;
    QCOMPARE(session.GetDirFromPath(path), folder);
}

void TestFtpSettings::statusReportingReplacesTheStatusObject()
{
    RecordingFtpLog log;
    FTPSessionClass session(&log);
    const std::shared_ptr<FTPStatusClass> before = session.FTPStatusInstance;
    // Switching reporting off keeps the same status object, while switching it on replaces it.
    session.SetStatusReporting(false);
    QCOMPARE(session.FTPStatusInstance, before);
    session.SetStatusReporting(true);
    QVERIFY(session.FTPStatusInstance != before);
    session.EndFTPSession(QStringLiteral("Error: still reported"));
    // A message still reaches the log after the status object has been replaced.
    QCOMPARE(log.shownTexts(), QStringList({"Error: still reported"}));
}

void TestFtpSettings::noStatusObjectSilencesTheSession()
{
    RecordingFtpLog log;
    FTPSessionClass session(&log);
    // With no status object, a log-off still emits finished, but nothing reaches the log.
    session.FTPStatusInstance.reset();
    QSignalSpy spy(&session, &FTPSessionClass::finished);
    QVERIFY(session.Logoff());
    QVERIFY(spy.wait(5000));
    // The second argument of finished is the closing text.
    QCOMPARE(spy.last().at(1).toString(), QStringLiteral("Data Socket is no longer active."));
    QVERIFY(log.lines.isEmpty());
}

void TestFtpSettings::emptyLogOn()
{
    FTPSessionClass session;
    // A new session holds no log-on data, and setting only the password is enough to change that.
    QVERIFY(session.VerifyNoLogin());
    session.SetLoginInfo(QString(), QString(), QStringLiteral("x"));
    QVERIFY(!session.VerifyNoLogin());
    session.SetLoginInfo(QStringLiteral("host"), QStringLiteral("user"), QStringLiteral("password"));
    QCOMPARE(session.ServerAddress, QStringLiteral("host"));
    QCOMPARE(session.ServerUserID, QStringLiteral("user"));
    QCOMPARE(session.ServerPassword, QStringLiteral("password"));
}

ZEV_TEST_MAIN(TestFtpSettings)
#include "tst_ftpsettings.moc"
