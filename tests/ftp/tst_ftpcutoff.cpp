// Transfers cut off, in passive and active mode, plain and with TLS. The
// server, pyftpdlib or vsftpd, stopped in the middle of a download (its
// session processes too): the download fails and the older local copy
// stays. An upload that we cut off, by an abort or by deleting the session,
// ends with a reset of its data connection, which vsftpd takes for a failed
// upload and deletes; an orderly close would tell it the file was complete.

#include "ftp/ftpsessionclass.h"

#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftpserver.h"
#include "ftptransferrig.h"
#include "testcertificates.h"
#include "vsftpdserver.h"
#include "zevtest.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

enum class Cut { Abort, SessionDeleted };

const QString kName = QStringLiteral("cut off.bin");

// A server that moves data slowly, so that a transfer is still under way
// when the test cuts it off; vsftpd deletes the uploads it saw fail.
class SlowServer
{
public:
    SlowServer(FtpServerKind kind, bool tls, int bytesPerSecond)
    {
        const TestCertificates &certificates = TestCertificates::instance();
        const QString certificate = certificates.certificateFile(TestCertificates::Server::Trusted);
        const QString key = certificates.keyFile(TestCertificates::Server::Trusted);
        if (kind == FtpServerKind::Vsftpd) {
            mVsftpd = std::make_unique<VsftpdProcess>(mRoot.path());
            mVsftpd->setTls(certificate, key);
            mVsftpd->setMaxRate(bytesPerSecond);
            mVsftpd->setDeleteFailedUploads(true);
            return;
        }
        mPyftpdlib = std::make_unique<FtpServerProcess>(mRoot.path());
        mPyftpdlib->addUser(FtpAccountServers::user(), FtpAccountServers::password());
        mPyftpdlib->setThrottle(bytesPerSecond);
        if (tls)
            mPyftpdlib->setTls(certificate, key);
    }
    bool start(QString *errorText)
    {
        if (!mRoot.isValid() || !QDir(mRoot.path()).mkpath(QStringLiteral("pub"))
            || !QDir(mRoot.path()).mkpath(QStringLiteral("incoming"))) {
            *errorText = QStringLiteral("no folder to serve");
            return false;
        }
        if (mVsftpd && !mVsftpd->openForWriting(served(QStringLiteral("incoming")), errorText))
            return false;
        if (mVsftpd ? mVsftpd->start() : mPyftpdlib->start())
            return true;
        *errorText = mVsftpd ? mVsftpd->errorString() : mPyftpdlib->errorString();
        return false;
    }
    void stop()
    {
        if (mVsftpd)
            mVsftpd->stop();
        else
            mPyftpdlib->stop();
    }
    FtpTestServer &server() const
    {
        return mVsftpd ? static_cast<FtpTestServer &>(*mVsftpd) : static_cast<FtpTestServer &>(*mPyftpdlib);
    }
    QString served(const QString &path) const { return QDir(mRoot.path()).filePath(path); }

private:
    QTemporaryDir mRoot;
    std::unique_ptr<VsftpdProcess> mVsftpd;
    std::unique_ptr<FtpServerProcess> mPyftpdlib;
};

} // namespace

Q_DECLARE_METATYPE(Cut)

class TestFtpCutOff : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void serverStoppedMidDownload_data() { addTransferModes(true); }
    void serverStoppedMidDownload();
    void cutOffUploadFailsOnTheServer_data();
    void cutOffUploadFailsOnTheServer();
};

void TestFtpCutOff::initTestCase()
{
    QVERIFY2(TestCertificates::instance().isValid(), qPrintable(TestCertificates::instance().errorString()));
}

void TestFtpCutOff::serverStoppedMidDownload()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);

    SlowServer slow(kind, tls, 256 * 1024);
    QString error;
    QVERIFY2(slow.start(&error), qPrintable(error));
    QVERIFY(writeWholeFile(slow.served(QStringLiteral("pub/") + kName), FtpFixtureTree::pattern(2 * 1024 * 1024)));
    FtpTransferRig rig(slow.server(), passive, tls);
    QVERIFY(writeWholeFile(rig.localPath(kName), "an older copy"));
    QVERIFY2(rig.logOnTo(QStringLiteral("/pub")), qPrintable(rig.lastText() + QLatin1Char('\n') + slow.server().log()));
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    rig.session().AddFileName(kName);
    QVERIFY(rig.session().GetSingleFile());
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    // vsftpd's session processes end with its listener: nothing more comes.
    slow.stop();
    QVERIFY(rig.waitForEnd());
    QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error")), qPrintable(rig.lastText()));
    QCOMPARE(rig.localFiles(), QStringList({kName}));
    QCOMPARE(readWholeFile(rig.localPath(kName)), QByteArray("an older copy"));
}

void TestFtpCutOff::cutOffUploadFailsOnTheServer_data()
{
    QTest::addColumn<Cut>("cut");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    for (const auto &cut : {qMakePair("aborted", Cut::Abort), qMakePair("session deleted", Cut::SessionDeleted)}) {
        for (bool tls : {false, true}) {
            for (bool passive : {true, false})
                QTest::addRow("vsftpd, %s, %s%s", cut.first, passive ? "passive" : "active", tls ? ", TLS" : "")
                    << cut.second << passive << tls;
        }
    }
}

void TestFtpCutOff::cutOffUploadFailsOnTheServer()
{
    QFETCH(Cut, cut);
    QFETCH(bool, passive);
    QFETCH(bool, tls);

    SlowServer slow(FtpServerKind::Vsftpd, tls, 1024 * 1024);
    QString error;
    QVERIFY2(slow.start(&error), qPrintable(error));
    FtpTransferRig rig(slow.server(), passive, tls);
    QVERIFY(writeWholeFile(rig.localPath(kName), FtpFixtureTree::pattern(48 * 1024 * 1024)));
    QVERIFY2(rig.logOnTo(QStringLiteral("/incoming")),
             qPrintable(rig.lastText() + QLatin1Char('\n') + slow.server().log()));
    rig.session().AddFileName(kName);
    QVERIFY(rig.session().PutSingleFile());
    // Under way on the server's side.
    const QString stored = slow.served(QStringLiteral("incoming/") + kName);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(stored).size() > 0, 10000);
    if (cut == Cut::Abort) {
        QVERIFY(rig.session().AbortTransfer());
        QVERIFY(rig.waitForEnd(4));
        QCOMPARE(rig.allEndings().mid(2), (QList<QPair<bool, QString>>{{false, QStringLiteral("Transfer Aborted")},
                                                                       {true, QStringLiteral("Transfer Aborted")}}));
    } else {
        delete rig.release();
    }
    // The server saw the upload fail, and dropped what had arrived.
    QTRY_VERIFY2_WITH_TIMEOUT(!QFileInfo::exists(stored), qPrintable(slow.server().log()), 10000);
    if (cut == Cut::Abort) {
        // The session goes on.
        QVERIFY(rig.run(rig.session().GetWorkingDir()));
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    }
}

ZEV_TEST_MAIN(TestFtpCutOff)
#include "tst_ftpcutoff.moc"
