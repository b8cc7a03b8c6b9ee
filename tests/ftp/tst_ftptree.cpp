// Recursive download, upload and delete of whole folder trees against
// pyftpdlib: on an open session and as sessions of their own, in passive and
// active mode, plain and with TLS; the trees compared file by file.

#include "ftp/ftpsessionclass.h"

#include "ftpaccountservers.h"
#include "ftpserver.h"
#include "ftpsessionrig.h"
#include "ftptransferrig.h"
#include "ftptreefixture.h"
#include "testcertificates.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kTransferred = QStringLiteral("Directory Transfer Complete.");
const QString kDeleted = QStringLiteral("The directory has been deleted.");

// Points a session at one of the test servers with the shared test account. `passive` picks the
// data connection mode, and `tls` turns on FTPS with the test certificate authority as the one the
// server's certificate is checked against.
void setUp(FTPSessionClass &session, const FtpServerProcess &server, bool passive, bool tls)
{
    session.SetLoginInfo(server.host(), FtpAccountServers::user(), FtpAccountServers::password());
    session.CommandPort = server.port();
    session.PassiveMode = passive;
    session.FTPS = tls;
    session.TrustedCAFile = TestCertificates::instance().authorityFile();
}

// Runs an operation and says how it went when it did not succeed.
#define RUN_OK(rig, started, text)                                                                                     \
    do {                                                                                                               \
        QVERIFY((rig).run(started));                                                                                   \
        QVERIFY2((rig).lastSuccess(), qPrintable((rig).lastText()));                                                   \
        QCOMPARE((rig).lastText(), QString(text));                                                                     \
    } while (false)

} // namespace

class TestFtpTree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void topPathForms_data();
    void topPathForms();
    void wholeServer();
    void downloadNeverWritesThroughALink_data();
    void downloadNeverWritesThroughALink();

private:
    // Path on local disk of the server's incoming/ folder. The tests read and write it directly to
    // see what the server side holds, without going through FTP.
    QString incoming() const { return QDir(mServers.root()).filePath(QStringLiteral("incoming")); }
    // A fresh folder below incoming/ for one test row.
    QString freshRemoteFolder();

    // Started once in initTestCase and shared by every row; server(tls) picks its plain or its TLS
    // server.
    FtpAccountServers mServers;
    // Counter behind freshRemoteFolder's names. It only grows, so the third call gives "row3" and
    // no row sees what an earlier row left under incoming/.
    int mFolders = 0;
    // The fixture tree on the server, for the download-only tests.
    QMap<QString, QByteArray> mServed;
};

// Builds the served tree once for the whole run. Its snapshot without links, kept in mServed, is
// the expected result of every download in topPathForms.
void TestFtpTree::initTestCase()
{
    QString error;
    QVERIFY2(mServers.start(&error), qPrintable(error));
    QVERIFY(QDir(incoming()).mkdir(QStringLiteral("served")));
    QVERIFY2(FtpTreeFixture::create(QDir(incoming()).filePath(QStringLiteral("served")), QStringLiteral("t"), &error),
             qPrintable(error));
    mServed = FtpTreeFixture::withoutLinks(
        FtpTreeFixture::snapshot(QDir(incoming()).filePath(QStringLiteral("served/t"))));
}

QString TestFtpTree::freshRemoteFolder()
{
    const QString name = QStringLiteral("row%1").arg(++mFolders);
    QDir(incoming()).mkdir(name);
    return name;
}

// Crosses TLS, passive and onSession for 2 × 2 × 2 = 8 rows, with names such as "active, TLS, open
// session".
void TestFtpTree::roundTrip_data()
{
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("onSession");
    for (bool tls : {false, true}) {
        for (bool passive : {true, false}) {
            for (bool onSession : {true, false})
                QTest::addRow("%s%s, %s", passive ? "passive" : "active", tls ? ", TLS" : "",
                              onSession ? "open session" : "session of its own")
                    << passive << tls << onSession;
        }
    }
}

// One upload, download and delete of the same tree per row. remoteTop is the path the session
// uses, while onDisk is that same folder seen through the server's root on local disk, so each
// step is checked on the files themselves.
void TestFtpTree::roundTrip()
{
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(bool, onSession);

    const QString row = freshRemoteFolder();
    const QString remoteTop = QStringLiteral("/incoming/") + row + QStringLiteral("/t");
    const QString onDisk = QDir(incoming()).filePath(row + QStringLiteral("/t"));
    QTemporaryDir local;
    QString error;
    // The local tree holds a link back to itself: the upload leaves it out.
    QVERIFY2(FtpTreeFixture::create(local.path(), QStringLiteral("t"), &error), qPrintable(error));
    const QString localTop = QDir(local.path()).filePath(QStringLiteral("t"));
    const QMap<QString, QByteArray> expected = FtpTreeFixture::withoutLinks(FtpTreeFixture::snapshot(localTop));

    FtpSessionRig rig;
    FTPSessionClass &session = rig.session();
    setUp(session, mServers.server(tls), passive, tls);
    session.SetLocalDirectoryPathName(localTop);

    // Upload. On an open session the tree goes into the current folder; a
    // session of its own makes the server folder first.
    if (onSession) {
        // On an open session the remote top must exist before ChangeDir moves into it, because
        // PutDir sends into the current folder; a session of its own makes the folder itself.
        QVERIFY(QDir(incoming()).mkpath(row + QStringLiteral("/t")));
        RUN_OK(rig, session.Logon(), "Connected to Quorvane server.");
        session.SetServerDirectoryPathName(remoteTop);
        RUN_OK(rig, session.ChangeDir(), "Directory Change Complete.");
        RUN_OK(rig, session.PutDir(), kTransferred);
        // The walk ends in the folder it began in.
        RUN_OK(rig, session.GetWorkingDir(), "The working directory has been transferred.");
        QCOMPARE(session.CurrentWorkingDirectory, remoteTop);
    } else {
        session.SetServerDirectoryPathName(remoteTop);
        RUN_OK(rig, session.StartPutDir(), kTransferred);
    }
    QCOMPARE(FtpTreeFixture::difference(expected, FtpTreeFixture::snapshot(onDisk)), QString());
    // The fixture tree is expected to give 11 files in the session's local tree list, so a change
    // to FtpTreeFixture::create moves this count.
    QCOMPARE(session.LocalTreeList().NumberOfFiles(), 11);
    QVERIFY(rig.log.texts().contains(QStringLiteral("Not sent: \"loop\", because it is a symbolic link, which is not followed.")));

    // Links on the server: one back to the top, one to a file, one to a
    // folder beside the tree.
    const QString keep = QDir(incoming()).filePath(row + QStringLiteral("/keep"));
    QVERIFY(QDir().mkpath(keep));
    QVERIFY(writeWholeFile(QDir(keep).filePath(QStringLiteral("kept.txt")), "kept\n"));
    // These links are made on the server's disk after the upload, so only the download and the
    // delete meet them in listings. "loop" points at its own folder, so following it would recurse
    // without end.
    QVERIFY(QFile::link(QStringLiteral("."), QDir(onDisk).filePath(QStringLiteral("loop"))));
    QVERIFY(QFile::link(QStringLiteral("data.bin"), QDir(onDisk).filePath(QStringLiteral("data-link"))));
    QVERIFY(QFile::link(QStringLiteral("../keep"), QDir(onDisk).filePath(QStringLiteral("nested/outside"))));

    // Download into a folder of the same name; the links are left out.
    QTemporaryDir down;
    session.SetLocalDirectoryPathName(down.path());
    session.SetServerDirectoryPathName(remoteTop);
    // Clearing the log makes the link message check below see only the download's lines.
    rig.log.clear();
    RUN_OK(rig, onSession ? session.GetDir() : session.StartGetDir(), kTransferred);
    // The local folder setting is left as it was, even though the files went into down/t.
    QCOMPARE(session.GetLocalDirectoryPathName(), down.path());
    QCOMPARE(FtpTreeFixture::difference(expected, FtpTreeFixture::snapshot(QDir(down.path()).filePath("t"))), QString());
    // Only "t" appears in the download folder: nothing lands beside the tree.
    QCOMPARE(QDir(down.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"t"});
    QVERIFY(rig.log.texts().contains(QStringLiteral("Not fetched: \"%1/loop\" is a symbolic link, which is not followed.")
                                         .arg(remoteTop)));
    if (onSession) {
        RUN_OK(rig, session.GetWorkingDir(), "The working directory has been transferred.");
        QCOMPARE(session.CurrentWorkingDirectory, remoteTop);
    }

    // Delete: the links go, never what they lead to.
    const QMap<QString, QByteArray> kept = FtpTreeFixture::snapshot(keep);
    RUN_OK(rig, onSession ? session.DeleteDir() : session.StartDeleteDir(), kDeleted);
    QVERIFY(!QFileInfo::exists(onDisk));
    QCOMPARE(FtpTreeFixture::snapshot(keep), kept);
    // The session's folder list is empty once a successful delete has ended.
    QCOMPARE(session.DirList.size(), 0);
}

// All four forms name the served tree. The relative row without a session resolves against the
// folder the log-on lands in, while the open-session row resolves against /incoming after its
// ChangeDir.
void TestFtpTree::topPathForms_data()
{
    QTest::addColumn<QString>("top");
    QTest::addColumn<bool>("onSession");
    QTest::newRow("closing slash") << "/incoming/served/t/" << false;
    QTest::newRow("relative") << "incoming/served/t" << false;
    QTest::newRow("doubled slashes") << "//incoming//served/t" << false;
    QTest::newRow("relative, open session") << "served/t" << true;
}

// Whatever the form, the tree must land in down/t. For example "/incoming/served/t/" still yields
// the last name "t" despite its closing slash, and the contents must equal mServed.
void TestFtpTree::topPathForms()
{
    QFETCH(QString, top);
    QFETCH(bool, onSession);

    FtpSessionRig rig;
    FTPSessionClass &session = rig.session();
    setUp(session, mServers.server(false), true, false);
    QTemporaryDir down;
    session.SetLocalDirectoryPathName(down.path());
    if (onSession) {
        RUN_OK(rig, session.Logon(), "Connected to Quorvane server.");
        session.SetServerDirectoryPathName(QStringLiteral("/incoming"));
        RUN_OK(rig, session.ChangeDir(), "Directory Change Complete.");
    }
    session.SetServerDirectoryPathName(top);
    RUN_OK(rig, onSession ? session.GetDir() : session.StartGetDir(), kTransferred);
    QCOMPARE(FtpTreeFixture::difference(mServed, FtpTreeFixture::snapshot(QDir(down.path()).filePath("t"))), QString());
}

void TestFtpTree::wholeServer()
{
    // The server's root has no name: its contents land in the local folder
    // itself, and the walk never asks to go above it.
    QTemporaryDir served;
    QString error;
    QVERIFY2(FtpTreeFixture::create(served.path(), QStringLiteral("t"), &error), qPrintable(error));
    QVERIFY(writeWholeFile(QDir(served.path()).filePath(QStringLiteral("top.txt")), "at the root\n"));
    // A server of its own, rooted at the temporary folder, so the root holds exactly t and top.txt
    // and nothing shared with the other tests.
    FtpServerProcess server(served.path());
    server.addUser(FtpAccountServers::user(), FtpAccountServers::password());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    FtpSessionRig rig;
    setUp(rig.session(), server, true, false);
    QTemporaryDir down;
    rig.session().SetLocalDirectoryPathName(down.path());
    rig.session().SetServerDirectoryPathName(QStringLiteral("/"));
    RUN_OK(rig, rig.session().StartGetDir(), kTransferred);
    QCOMPARE(FtpTreeFixture::difference(FtpTreeFixture::withoutLinks(FtpTreeFixture::snapshot(served.path())),
                                        FtpTreeFixture::snapshot(down.path())),
             QString());
    // One CDUP back out of each subfolder, none out of the top.
    const QStringList texts = rig.log.texts();
    // Counts the logged lines that begin with the given prefix. "CWD " carries its space so that
    // it does not also count lines that start "CWD" with something other than a space after it.
    const auto count = [&texts](const QString &prefix) {
        return std::count_if(texts.cbegin(), texts.cend(), [&prefix](const QString &text) { return text.startsWith(prefix); });
    };
    // The top is entered with a CWD and never left, so, for example, a top and three subfolders
    // give four CWDs and three CDUPs.
    QCOMPARE(count(QStringLiteral("CDUP")), count(QStringLiteral("CWD ")) - 1);
}

// A local link where the download would write: in place of the top folder, of a subfolder, or of
// one file. `folder` says whether its target is a folder or a file.
void TestFtpTree::downloadNeverWritesThroughALink_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<bool>("folder");
    QTest::newRow("the top folder") << "t" << true;
    QTest::newRow("a subfolder") << "t/nested" << true;
    QTest::newRow("a file") << "t/nested/inner/deep.txt" << false;
}

// The linked target lies outside the download folder. The download must end with an error naming a
// symbolic link, and the target's snapshot must not change, so nothing was written through the
// link.
void TestFtpTree::downloadNeverWritesThroughALink()
{
    QFETCH(QString, linkName);
    QFETCH(bool, folder);

    QTemporaryDir elsewhere;
    const QString target = QDir(elsewhere.path()).filePath(folder ? QStringLiteral("folder") : QStringLiteral("precious"));
    QVERIFY(folder ? QDir().mkpath(target) : writeWholeFile(target, "precious"));
    const QMap<QString, QByteArray> before = FtpTreeFixture::snapshot(elsewhere.path());

    QTemporaryDir down;
    // Makes the link's parent folder. For "t" that parent is ".", which is the download folder
    // itself.
    QVERIFY(QDir(down.path()).mkpath(QFileInfo(linkName).path()));
    QVERIFY(QFile::link(target, QDir(down.path()).filePath(linkName)));

    FtpSessionRig rig;
    setUp(rig.session(), mServers.server(false), true, false);
    rig.session().SetLocalDirectoryPathName(down.path());
    rig.session().SetServerDirectoryPathName(QStringLiteral("/incoming/served/t"));
    // run returning true means the operation reached its end; that end must be a failure.
    QVERIFY(rig.run(rig.session().StartGetDir()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().contains(QLatin1String("symbolic link")), qPrintable(rig.lastText()));
    QCOMPARE(FtpTreeFixture::snapshot(elsewhere.path()), before);
}

ZEV_TEST_MAIN(TestFtpTree)
#include "tst_ftptree.moc"
