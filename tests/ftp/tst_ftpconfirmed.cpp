// A transfer the server has confirmed outlives the control connection. The
// server ends the session after its 226 (vsftpd's idle time-out: "421
// Timeout." and the close) or dies, while the download's last flush is
// held: the flush and the commit go on, and the operation reports what the
// disk holds, the new file in place or the disk's reason with the older
// copy kept. The lost connection is reported after that, and the next
// operation finds it lost. An operation that needs the connection to go on
// (a next file, a walk's next step) ends with its reason and names the file
// completed; one that would only have said QUIT succeeds at once.
// Against the scripted server, plain and with TLS, and against vsftpd with
// a short idle time-out.

#include "ftp/ftpsessionclass.h"

#include "diskfaults.h"
#include "fakeftpserver.h"
#include "ftpfixturetree.h"
#include "ftpscriptedrig.h"
#include "ftptransferrig.h"
#include "testcertificates.h"
#include "vsftpdserver.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

using Fake = FakeFtpServer;

namespace {

const QString kName = QStringLiteral("confirmed.bin");
const QString kOtherName = QStringLiteral("second.bin");
const QByteArray kOlder = "an older copy";
constexpr int kSize = 300001;
// The last flush is held this long: the server's close comes meanwhile.
// (The fault library holds each close of the file open for writing as
// long, and the commit closes two descriptors of it.)
const QByteArray kHeld = "sleep=600";
const QByteArray kHeldThenFails = "sleep=600,EIO";
const QString kLostNotice = QStringLiteral("The connection to the server was lost after the transfer: ");

// How the server ends the session after its 226.
enum class Loss { Timeout, Close };
enum class Operation {
    Download,      // GetSingleFile
    OwnSession,    // StartGetFile, one name: QUIT was all that was left
    OwnSessionTwo, // StartGetFile, two names: the second needs the session
    TreeTwo,       // GetDir of a folder with two files
};

Fake::Reaction confirmedThenLost(Loss loss)
{
    Fake::Reaction reaction{Fake::reply("150 Sending."), Fake::dataSend(FtpFixtureTree::pattern(kSize)),
                            Fake::dataClose(), Fake::reply("226 Transfer complete.")};
    if (loss == Loss::Timeout)
        reaction << Fake::reply("421 Timeout.");
    reaction << Fake::close();
    return reaction;
}

QByteArray fileLine(const QString &name)
{
    return "-rw-r--r--   1 ftp ftp    300001 Jan  5 12:00 " + name.toLatin1() + "\r\n";
}

// The lines the operation's end wrote: what the user was told.
QStringList shownSince(const RecordingFtpLog &log, qsizetype from)
{
    QStringList shown;
    for (qsizetype i = from; i < log.lines.size(); ++i) {
        if (!log.lines.at(i).verbose)
            shown.append(log.lines.at(i).text);
    }
    return shown;
}

} // namespace

Q_DECLARE_METATYPE(Loss)
Q_DECLARE_METATYPE(Operation)

class TestFtpConfirmed : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sessionEndsAfterTheServerConfirmed_data();
    void sessionEndsAfterTheServerConfirmed();
    void vsftpdIdleTimeout_data();
    void vsftpdIdleTimeout();
};

void TestFtpConfirmed::initTestCase()
{
    QString error;
    QVERIFY2(DiskFaults::ready(&error), qPrintable(error));
    QVERIFY2(TestCertificates::instance().isValid(), qPrintable(TestCertificates::instance().errorString()));
}

void TestFtpConfirmed::sessionEndsAfterTheServerConfirmed_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<Loss>("loss");
    QTest::addColumn<QByteArray>("flush");
    for (bool tls : {false, true}) {
        const char *mode = tls ? "TLS" : "plain";
        QTest::addRow("%s, download, 421 and close", mode) << tls << Operation::Download << Loss::Timeout << kHeld;
        QTest::addRow("%s, download, server gone", mode) << tls << Operation::Download << Loss::Close << kHeld;
        QTest::addRow("%s, download, 421 and close, last flush fails", mode)
            << tls << Operation::Download << Loss::Timeout << kHeldThenFails;
        QTest::addRow("%s, server gone, last flush fails", mode)
            << tls << Operation::Download << Loss::Close << kHeldThenFails;
        QTest::addRow("%s, session of its own, last file", mode)
            << tls << Operation::OwnSession << Loss::Timeout << kHeld;
        QTest::addRow("%s, session of its own, first of two files", mode)
            << tls << Operation::OwnSessionTwo << Loss::Timeout << kHeld;
        QTest::addRow("%s, tree download, first of two files", mode)
            << tls << Operation::TreeTwo << Loss::Close << kHeld;
    }
}

void TestFtpConfirmed::sessionEndsAfterTheServerConfirmed()
{
    QFETCH(bool, tls);
    QFETCH(Operation, operation);
    QFETCH(Loss, loss);
    QFETCH(QByteArray, flush);

    FtpScriptedRig rig;
    QVERIFY(rig.listening);
    if (tls)
        rig.useTls();
    QTemporaryDir local;
    FTPSessionClass &session = rig.session();
    session.SetLocalDirectoryPathName(local.path());
    rig.log.retrievalClaimed = true;
    rig.log.fileName = kName;
    rig.fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
    rig.fake.on(QStringLiteral("CWD"), {Fake::reply("250 Folder changed.")});
    rig.fake.on(QStringLiteral("QUIT"), {Fake::reply("221 Goodbye.")});
    rig.fake.on(QStringLiteral("LIST"),
                {Fake::reply("150 Listing."), Fake::dataSend(fileLine(kName) + fileLine(kOtherName)), Fake::dataClose(),
                 Fake::reply("226 Listed.")});
    rig.fake.on(QStringLiteral("RETR"), confirmedThenLost(loss));
    const QString path = QDir(local.path()).filePath(kName);
    const QString otherPath = QDir(local.path()).filePath(kOtherName);
    QVERIFY(writeWholeFile(path, kOlder));
    QVERIFY(writeWholeFile(otherPath, kOlder));
    const bool onSession = operation == Operation::Download || operation == Operation::TreeTwo;
    if (onSession)
        QVERIFY(rig.logOn());

    const qsizetype linesBefore = rig.log.lines.size();
    rig.log.done = false;
    rig.log.error = false;
    QElapsedTimer clock;
    clock.start();
    long flushes = 0;
    {
        DiskFaults faults(local.path(), flush);
        switch (operation) {
        case Operation::Download:
            session.AddFileName(kName);
            QVERIFY(rig.run(session.GetSingleFile()));
            break;
        case Operation::OwnSession:
            session.AddFileName(kName);
            QVERIFY(rig.run(session.StartGetFile()));
            break;
        case Operation::OwnSessionTwo:
            // The last name queued comes first.
            session.AddFileName(kOtherName);
            session.AddFileName(kName);
            QVERIFY(rig.run(session.StartGetFile()));
            break;
        case Operation::TreeTwo:
            session.SetServerDirectoryPathName(QStringLiteral("/pub"));
            QVERIFY(rig.run(session.GetDir()));
            break;
        }
        flushes = faults.flushes();
    }
    // Nothing waited for a reply that could not come.
    QVERIFY2(clock.elapsed() < session.Timeout, qPrintable(QString::number(clock.elapsed())));
    const QStringList shown = shownSince(rig.log, linesBefore);
    const QByteArray whole = FtpFixtureTree::pattern(kSize);

    if (operation == Operation::TreeTwo) {
        // The walk fetched one of the two into local/pub, and could go no
        // further: it names the one it completed.
        const QString folder = QDir(local.path()).filePath(QStringLiteral("pub"));
        const QStringList fetched = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(fetched.size(), 1);
        QCOMPARE(readWholeFile(QDir(folder).filePath(fetched.first())), whole);
        QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
        const QString completed = fetched.first() + QStringLiteral(" was received whole and is in place.");
        QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: ")) && rig.lastText().endsWith(completed),
                 qPrintable(rig.lastText()));
        QCOMPARE(shown.last(), rig.lastText());
    } else if (operation == Operation::OwnSessionTwo) {
        QCOMPARE(readWholeFile(path), whole);
        QCOMPARE(readWholeFile(otherPath), kOlder);
        QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(rig.lastText(), QStringLiteral("Error: 421 Timeout. ") + kName
                                     + QStringLiteral(" was received whole and is in place."));
        QCOMPARE(shown.last(), rig.lastText());
    } else if (flush == kHeldThenFails) {
        // The disk's reason, the older copy kept; the loss after it.
        QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(rig.lastText(), localWriteError(kName, EIO));
        QCOMPARE(readWholeFile(path), kOlder);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.first(), rig.lastText());
        QVERIFY2(shown.last().startsWith(kLostNotice), qPrintable(shown.last()));
        QVERIFY(rig.log.error && !rig.log.done);
    } else {
        // The new file in place and said so; the loss after it, which
        // marks no error.
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + rig.log.all()));
        QCOMPARE(rig.lastText(), FTPStatusClass::fileTransferComplete());
        QCOMPARE(readWholeFile(path), whole);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.first(), QStringLiteral("Copied \"") + kName + QStringLiteral("\" from Quorvane"));
        QVERIFY2(shown.last().startsWith(kLostNotice), qPrintable(shown.last()));
        if (loss == Loss::Timeout)
            QCOMPARE(shown.last(), kLostNotice + QStringLiteral("421 Timeout."));
        QVERIFY(rig.log.done && !rig.log.error);
    }
    QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList({kName, kOtherName}));
    QVERIFY2(flushes > 0, "the last flush was not held");
    QVERIFY(!rig.fake.received().contains(QStringLiteral("ABOR")));

    // The session is over for what follows.
    if (onSession) {
        QVERIFY(rig.run(session.GetDirList()));
        QVERIFY(!rig.lastSuccess());
        QCOMPARE(rig.lastText(), QStringLiteral("Connection Lost."));
    }
}

void TestFtpConfirmed::vsftpdIdleTimeout_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QByteArray>("flush");
    for (bool tls : {false, true}) {
        const char *mode = tls ? "TLS" : "plain";
        // Held past the time-out, so that the server ends the session
        // while the flush runs.
        QTest::addRow("%s, the file put in place", mode) << tls << QByteArray("sleep=2500");
        QTest::addRow("%s, last flush fails", mode) << tls << QByteArray("sleep=2500,EIO");
    }
}

void TestFtpConfirmed::vsftpdIdleTimeout()
{
    QFETCH(bool, tls);
    QFETCH(QByteArray, flush);

    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("pub")));
    const QByteArray whole = FtpFixtureTree::pattern(kSize);
    QVERIFY(writeWholeFile(QDir(root.path()).filePath(QStringLiteral("pub/") + kName), whole));
    VsftpdProcess server(root.path());
    const TestCertificates &certificates = TestCertificates::instance();
    server.setTls(certificates.certificateFile(TestCertificates::Server::Trusted),
                  certificates.keyFile(TestCertificates::Server::Trusted));
    server.setIdleSessionTimeout(1);
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    FtpTransferRig rig(server, true, tls);
    rig.log.fileName = kName;
    QVERIFY(writeWholeFile(rig.localPath(kName), kOlder));
    QVERIFY2(rig.logOnTo(QStringLiteral("/pub")), qPrintable(rig.lastText() + QLatin1Char('\n') + server.log()));
    const qsizetype linesBefore = rig.log.lines.size();
    {
        DiskFaults faults(rig.local.path(), flush);
        rig.session().AddFileName(kName);
        QVERIFY(rig.run(rig.session().GetSingleFile()));
    }
    const QStringList shown = shownSince(rig.log, linesBefore);
    QVERIFY2(shown.size() == 2 && shown.last().startsWith(kLostNotice), qPrintable(shown.join(QLatin1Char('\n'))));
    if (flush.contains("EIO")) {
        QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(rig.lastText(), localWriteError(kName, EIO));
        QCOMPARE(readWholeFile(rig.localPath(kName)), kOlder);
    } else {
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + server.log()));
        QCOMPARE(readWholeFile(rig.localPath(kName)), whole);
    }
    QCOMPARE(rig.localFiles(), QStringList({kName}));
    QVERIFY(rig.run(rig.session().GetDirList()));
    QCOMPARE(rig.lastText(), QStringLiteral("Connection Lost."));
}

ZEV_TEST_MAIN(TestFtpConfirmed)
#include "tst_ftpconfirmed.moc"
