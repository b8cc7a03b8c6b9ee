// ABOR while a transfer runs: the abort is sent before anything ends the
// data connection, so that a server never takes a cut-off upload for a
// complete file. Against pyftpdlib in the four modes, and against scripted
// servers that end the data connection on ABOR or only read ABOR once the
// transfer is over.

#include "ftp/ftpsessionclass.h"

#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftpscriptedrig.h"
#include "ftpserver.h"
#include "ftptransferrig.h"
#include "testcertificates.h"
#include "zevtest.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using Fake = FakeFtpServer;

Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

namespace {

using Endings = QList<QPair<bool, QString>>;
const Endings kAborted{{false, QStringLiteral("Transfer Aborted")}, {true, QStringLiteral("Transfer Aborted")}};

// The codes of the replies the log shows after the command ABOR went out.
QList<int> repliesAfterAbort(const RecordingFtpLog &log)
{
    const QStringList texts = log.texts();
    QList<int> codes;
    for (qsizetype i = texts.indexOf(QStringLiteral("ABOR")) + 1; i > 0 && i < texts.size(); ++i) {
        const QString &text = texts.at(i);
        bool number = false;
        const int code = text.left(3).toInt(&number);
        if (number && text.size() >= 4 && (text.at(3) == QLatin1Char(' ') || text.at(3) == QLatin1Char('-')))
            codes.append(code);
    }
    return codes;
}

} // namespace

class TestFtpAbort : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void abortedUploadIsNotComplete_data();
    void abortedUploadIsNotComplete();
    void scriptedServer_data();
    void scriptedServer();

private:
    QTemporaryDir mRoot;
};

void TestFtpAbort::initTestCase()
{
    QVERIFY(mRoot.isValid());
    QVERIFY2(TestCertificates::instance().isValid(), qPrintable(TestCertificates::instance().errorString()));
}

void TestFtpAbort::abortedUploadIsNotComplete_data()
{
    addTransferModes();
}

void TestFtpAbort::abortedUploadIsNotComplete()
{
    QFETCH(bool, passive);
    QFETCH(bool, tls);

    // The server reads slowly: far more than the network buffers hold is
    // still to be sent when the abort comes.
    FtpServerProcess server(mRoot.path());
    server.addUser(FtpAccountServers::user(), FtpAccountServers::password());
    server.setThrottle(256 * 1024);
    if (tls) {
        const TestCertificates &certificates = TestCertificates::instance();
        server.setTls(certificates.certificateFile(TestCertificates::Server::Trusted),
                      certificates.keyFile(TestCertificates::Server::Trusted));
    }
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    const QString name = QStringLiteral("big upload %1 %2.bin").arg(passive).arg(tls);
    const QByteArray contents = FtpFixtureTree::pattern(48 * 1024 * 1024);

    FtpTransferRig rig(server, passive, tls);
    QVERIFY(writeWholeFile(rig.localPath(name), contents));
    QVERIFY2(rig.logOnTo(QStringLiteral("/")), qPrintable(rig.lastText()));
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    rig.session().AddFileName(name);
    QVERIFY(rig.session().PutSingleFile());
    // Under way on the server's side too.
    const QString stored = QDir(mRoot.path()).filePath(name);
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && QFileInfo(stored).size() > 0, 10000);
    QVERIFY(rig.session().AbortTransfer());
    QVERIFY(rig.waitForEnd(4));
    QCOMPARE(rig.allEndings().mid(2), kAborted);
    // The server ended the transfer on ABOR: "426" for the cut-off file,
    // then its answer to ABOR; never the "226" of a complete file. (Which
    // comes first on the wire, ABOR or the end of the data connection, the
    // scripted servers below show.)
    QVERIFY2(repliesAfterAbort(rig.log) == (QList<int>{426, 226}),
             qPrintable(rig.log.all() + QLatin1Char('\n') + server.log()));
    QVERIFY(QFileInfo(stored).size() < contents.size());
    // The session goes on.
    QVERIFY(rig.run(rig.session().GetWorkingDir()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
}

void TestFtpAbort::scriptedServer_data()
{
    QTest::addColumn<Fake::Reaction>("abor");
    QTest::addColumn<bool>("serverEndsIt");
    QTest::newRow("ends the data connection on ABOR")
        << Fake::Reaction{Fake::dataClose(), Fake::reply("426 Transfer aborted."), Fake::reply("226 Abort successful.")}
        << true;
    // Some servers read the control connection only between transfers: the
    // data connection is reset for them after a moment.
    QTest::newRow("reads ABOR only after the transfer")
        << Fake::Reaction{Fake::pause(2000), Fake::reply("426 Failure reading network stream."),
                          Fake::reply("226 ABOR successful.")}
        << false;
}

void TestFtpAbort::scriptedServer()
{
    QFETCH(Fake::Reaction, abor);
    QFETCH(bool, serverEndsIt);

    FtpScriptedRig rig;
    QVERIFY(rig.listening);
    QTemporaryDir local;
    QVERIFY(writeWholeFile(QDir(local.path()).filePath(QStringLiteral("up.bin")), "some bytes"));
    rig.session().SetLocalDirectoryPathName(local.path());
    rig.fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
    // STOR not answered yet: the data connection stands, nothing sent.
    rig.fake.on(QStringLiteral("STOR"), {});
    rig.fake.on(QStringLiteral("ABOR"), abor);
    QVERIFY(rig.logOn());
    rig.session().AddFileName(QStringLiteral("up.bin"));
    QVERIFY(rig.session().PutSingleFile());
    QTRY_VERIFY(rig.fake.received().contains(QStringLiteral("STOR up.bin")));
    QVERIFY(rig.session().AbortTransfer());
    QVERIFY(rig.waitForEnd(3));
    QCOMPARE(rig.allEndings().mid(1), kAborted);
    const qsizetype aborAt = rig.fake.received().indexOf(QStringLiteral("ABOR"));
    QVERIFY(aborAt > 0);
    if (serverEndsIt) {
        QVERIFY(!rig.fake.dataClosedByClient());
    } else {
        // Ended by us, but only once ABOR had arrived.
        QTRY_VERIFY(rig.fake.dataClosedByClient());
        QVERIFY2(rig.fake.commandsAtDataEnd() > aborAt, qPrintable(QString::number(rig.fake.commandsAtDataEnd())));
    }
    QVERIFY(rig.fake.dataReceived().isEmpty());
}

ZEV_TEST_MAIN(TestFtpAbort)
#include "tst_ftpabort.moc"
