// The single-command operations, STAT and SYST: wire lines and outcomes
// against the scripted server, and the real thing against pyftpdlib.

#include "ftp/ftpdatasocket.h"
#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpfixturetree.h"
#include "ftpserver.h"
#include "ftpsessionrig.h"
#include "zevtest.h"

#include <QTemporaryDir>
#include <QtTest>

using Fake = FakeFtpServer;

// Registers the scripted server's Reaction type with Qt's meta-type system, so it can serve as a
// column in the QTest data tables below and be read back with QFETCH.
Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

namespace {

// Starts the operation named by a test row.
bool start(FTPSessionClass &session, const QString &entry, const QString &argument)
{
    // Matches the row's entry name against each operation in turn. Only SITECommand and
    // DirectCommand take the argument. The others read their input from state set on the session
    // beforehand: the folder path, the queued file names or the mode mask.
    if (entry == QLatin1String("MakeDir"))
        return session.MakeDir();
    if (entry == QLatin1String("RemoveDir"))
        return session.RemoveDir();
    if (entry == QLatin1String("ParentDir"))
        return session.ParentDir();
    if (entry == QLatin1String("ChangeDir"))
        return session.ChangeDir();
    if (entry == QLatin1String("ChmodSingleFile"))
        return session.ChmodSingleFile();
    if (entry == QLatin1String("GetWorkingDir"))
        return session.GetWorkingDir();
    if (entry == QLatin1String("AbortTransfer"))
        return session.AbortTransfer();
    if (entry == QLatin1String("SITECommand"))
        return session.SITECommand(argument);
    if (entry == QLatin1String("DirectCommand"))
        return session.DirectCommand(argument);
    if (entry == QLatin1String("GetStatus"))
        return session.GetStatus();
    if (entry == QLatin1String("GetSystemInfo"))
        return session.GetSystemInfo();
    // An unknown entry name starts nothing and returns false, so a misspelled row fails its run
    // check instead of passing quietly.
    return false;
}

// A session logged on to the scripted server.
struct ScriptedRig : FtpSessionRig
{
    // The server listens before the session is pointed at it, because CommandPort takes the port
    // that listen chose. The 1500 ms time-out keeps the silent-reply row short. Only USER and PASS
    // are scripted here, so each test adds reactions for the commands it sends.
    ScriptedRig()
    {
        fake.listen();
        session().SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("zev"), QStringLiteral("s3cret"));
        session().CommandPort = fake.port();
        session().Timeout = 1500;
        fake.on(QStringLiteral("USER"), {Fake::reply("331 Password required.")});
        fake.on(QStringLiteral("PASS"), {Fake::reply("230 Logged in.")});
    }
    // True only when run accepts the log-on and the last ending it reported was a success.
    bool logOn() { return run(session().Logon()) && lastSuccess(); }
    // The commands sent after the log-on.
    QStringList sentAfterLogOn() const { return fake.received().mid(2); }

    // Each rig owns its own scripted server, so rows never share reactions or the list of received
    // commands.
    Fake fake;
};

// A session logged on to pyftpdlib as an account that may write everywhere
// but in the fixture tree's read-only folder.
struct ServerRig : FtpSessionRig
{
    // Unlike ScriptedRig, nothing is scripted here and no time-out is set: replies come from the
    // shared server process the caller passes in.
    explicit ServerRig(FtpServerProcess &server)
    {
        session().SetLoginInfo(server.host(), QStringLiteral("zevuser"), QStringLiteral("zev-secret"));
        session().CommandPort = server.port();
    }
    bool logOn() { return run(session().Logon()) && lastSuccess(); }
    // Starts a named entry through start and hands the result to the rig's run. The default empty
    // argument matters only for SITECommand and DirectCommand.
    bool runEntry(const QString &entry, const QString &argument = QString())
    {
        return run(start(session(), entry, argument));
    }
};

// A bare download over a passive data connection that nobody reads: enough
// for a transfer to be running on the server when the abort comes.
class DownloadProbe : public FTPSessionClass
{
public:
    using FTPSessionClass::FTPSessionClass;
    // The name is queued, as the session checks a download's name before
    // it starts; the probe fetches it from folder.
    bool StartDownload(const QString &folder, const QString &name)
    {
        // The folder is stored before the operation starts, because dispatchReply reads it only
        // later, when it builds the RETR line.
        mFolder = folder;
        AddFileName(name);
        // From here on, dispatchReply below drives the steps; the return value is the session's
        // answer to starting the operation.
        return startOperation(FTPOperation::GetSingleFile);
    }

protected:
    // Handles replies itself only while GetSingleFile runs; every other operation, the abort
    // included, goes to the base class. The steps are: START sends PASV, 227 opens the data socket
    // and sends RETR, 150 or 125 waits, 226 succeeds, and anything else fails. The probe never
    // reads the data socket, so the transfer is still under way when the abort comes.
    void dispatchReply(const QString &line, qint64 code) override
    {
        if (operation() != FTPOperation::GetSingleFile) {
            FTPSessionClass::dispatchReply(line, code);
        } else if (atStep("START")) {
            NextFTPStep(QStringLiteral("PASV"), QStringLiteral("PASV"), QStringLiteral("Passive Mode"));
        } else if (atStep("PASV") && code == 227) {
            // Takes the comma-separated numbers between the parentheses of the 227 reply. Fields 4
            // and 5 give the port as high*256+low; for example 31 and 64 give 31*256+64 = 8000. A
            // missing field becomes 0 through value() and toInt(). The host fields of the reply
            // are not used: the data socket connects to ServerAddress.
            const QStringList fields = line.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0).split(',');
            dataSocket()->connectToHost(ServerAddress, quint16(fields.value(4).toInt() * 256 + fields.value(5).toInt()));
            // The path is the folder and the queued name joined by a slash; "pub" and
            // "data70001.bin" give "RETR pub/data70001.bin".
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + mFolder + QLatin1Char('/') + GetNextFileName(),
                        QString());
        } else if (atStep("RETR") && (code == 150 || code == 125)) {
            // A 150 or 125 means the transfer has started. Nothing is sent and the step stays at
            // RETR, so the operation remains running until the 226 or an abort.
            return;
        } else if (atStep("RETR") && code == 226) {
            succeedOnSession(QStringLiteral("File Transfer Complete."));
        } else {
            // Any other reply fails the operation with the server's line, including a known code
            // that arrives at the wrong step.
            failReply(line);
        }
    }

private:
    QString mFolder;
};

} // namespace

class TestFtpCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scripted_data();
    void scripted();
    void entriesReportNoStatusOfTheirOwn();
    void abortTakesOverARunningOperation();
    void abortRefusedWhileAnAbortRuns();
    void commandsOnAClosedSession_data();
    void commandsOnAClosedSession();
    void folders();
    void makeAndRemove_data();
    void makeAndRemove();
    void changeMode();
    void serverInformation_data();
    void serverInformation();
    void abortDuringAThrottledDownload();

private:
    // Root of the fixture tree that the shared server serves. Tests also check it directly on disk
    // to see what a command did.
    QTemporaryDir mRoot;
    // Started once in initTestCase and shared by every ServerRig. abortDuringAThrottledDownload
    // starts a throttled server of its own instead.
    std::unique_ptr<FtpServerProcess> mServer;
};

// The fixture tree must exist before the server starts serving it. Any failure here ends the whole
// test case, since the server tests cannot run without it.
void TestFtpCommands::initTestCase()
{
    QVERIFY(mRoot.isValid());
    QString error;
    QVERIFY2(FtpFixtureTree::create(mRoot.path(), &error), qPrintable(error));
    mServer = std::make_unique<FtpServerProcess>(mRoot.path());
    mServer->addUser(QStringLiteral("zevuser"), QStringLiteral("zev-secret"));
    mServer->addReadOnlyFolder(FtpFixtureTree::readOnlyFolder());
    QVERIFY2(mServer->start(), qPrintable(mServer->errorString()));
}

// Each row names the entry, its argument, the verb whose reaction is scripted, that reaction, the
// exact line expected on the wire, the status text logged after the command, and the expected
// outcome and last text.
void TestFtpCommands::scripted_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("argument");  // the command, or the server folder
    QTest::addColumn<QString>("verb");
    QTest::addColumn<Fake::Reaction>("reaction");
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");

    // r sends one reply line. s sends the bytes as they stand, for rows that need several lines or
    // exact CRLF framing in a single write.
    auto r = [](const QByteArray &line) { return Fake::Reaction{Fake::reply(line)}; };
    auto s = [](const QByteArray &bytes) { return Fake::Reaction{Fake::send(bytes)}; };

    QTest::newRow("MKD 257") << "MakeDir" << "new folder" << "MKD" << r("257 \"/new folder\" created.")
                             << "MKD new folder" << "Create directory: new folder" << true << "Directory Created.";
    QTest::newRow("MKD 550") << "MakeDir" << "x" << "MKD" << s("550 Exists.\r\n") << "MKD x" << "Create directory: x"
                             << false << "Error: 550 Exists.\n";
    // Only the last line, where a space follows the code, completes the reply. The 257- lines
    // before it must not end the operation early.
    QTest::newRow("MKD multi-line 257")
        << "MakeDir" << "x" << "MKD" << s("257-Created\r\n257-for you\r\n257 \"/x\" done.\r\n") << "MKD x"
        << "Create directory: x" << true << "Directory Created.";
    QTest::newRow("MKD bare 257") << "MakeDir" << "x" << "MKD" << r("257") << "MKD x" << "Create directory: x" << true
                                  << "Directory Created.";
    // An empty folder is still sent, as "MKD " with a trailing space, and the server's refusal is
    // reported as it comes.
    QTest::newRow("MKD without a folder") << "MakeDir" << "" << "MKD" << r("501 Syntax error.") << "MKD "
                                          << "Create directory: " << false << "Error: 501 Syntax error.\n";
    // An empty reaction leaves the server silent, so the session's 1500 ms time-out ends the
    // operation. This is the only row whose session is closed afterwards.
    QTest::newRow("MKD silent") << "MakeDir" << "x" << "MKD" << Fake::Reaction{} << "MKD x" << "Create directory: x"
                                << false << "Error: The connection timed out. Ending session.";
    QTest::newRow("RMD 250") << "RemoveDir" << "old" << "RMD" << r("250 Removed.") << "RMD old" << "Delete: old"
                             << true << "Empty Directory Removed.";
    QTest::newRow("RMD 550") << "RemoveDir" << "old" << "RMD" << r("550 Not empty.") << "RMD old" << "Delete: old"
                             << false << "Error: 550 Not empty.\n";
    QTest::newRow("CDUP 250") << "ParentDir" << "" << "CDUP" << r("250 OK.") << "CDUP"
                              << "Changing to parent directory." << true << "Directory Change Complete.";
    QTest::newRow("CDUP 200") << "ParentDir" << "" << "CDUP" << r("200 OK.") << "CDUP"
                              << "Changing to parent directory." << true << "Directory Change Complete.";
    QTest::newRow("CDUP 550") << "ParentDir" << "" << "CDUP" << r("550 At the top.") << "CDUP"
                              << "Changing to parent directory." << false << "Error: 550 At the top.\n";
    QTest::newRow("CWD 250") << "ChangeDir" << "/ZEV/firmware" << "CWD" << r("250 OK.") << "CWD /ZEV/firmware"
                             << "Change directory to: /ZEV/firmware" << true << "Directory Change Complete.";
    QTest::newRow("CWD 550") << "ChangeDir" << "/nowhere" << "CWD" << r("550 No such folder.") << "CWD /nowhere"
                             << "Change directory to: /nowhere" << false << "Error: 550 No such folder.\n";
    QTest::newRow("PWD 257") << "GetWorkingDir" << "" << "PWD" << r("257 \"/pub\" is the current folder.") << "PWD"
                             << "Get working directory for " << true << "The working directory has been transferred.";
    QTest::newRow("PWD 500") << "GetWorkingDir" << "" << "PWD" << r("500 No.") << "PWD" << "Get working directory for "
                             << false << "Error: 500 No.\n";
    QTest::newRow("SITE 200") << "SITECommand" << "UMASK 022" << "SITE" << r("200 Umask set.") << "SITE UMASK 022"
                              << "UMASK 022" << true << "FTP SITE command complete";
    QTest::newRow("SITE 202") << "SITECommand" << "UMASK 022" << "SITE" << r("202 Ignored.") << "SITE UMASK 022"
                              << "UMASK 022" << false << "Error: 202 Ignored.\n";
    QTest::newRow("direct SYST 215") << "DirectCommand" << "SYST" << "SYST" << r("215 UNIX Type: L8") << "SYST"
                                     << "SYST" << true << "FTP Direct Command complete";
    QTest::newRow("direct 550") << "DirectCommand" << "DELE x" << "DELE" << r("550 No such file.") << "DELE x"
                                << "DELE x" << false << "Error: 550 No such file.\n";
    // The wire carries the real password, but the log shows the command masked. The checks compare
    // the log against maskCommand and require that "secret" appears nowhere in it.
    QTest::newRow("direct PASS is masked") << "DirectCommand" << "PASS other-secret" << "PASS"
                                           << r("503 Already logged on.") << "PASS other-secret" << "PASS" << false
                                           << "Error: 503 Already logged on.\n";
    // With no command given, nothing is sent and the failure comes from the session itself. That
    // is why the expected wire and status are empty.
    QTest::newRow("direct empty command") << "DirectCommand" << "" << "NOOP" << r("200 OK.") << "" << "" << false
                                          << "Error: No command was given.";
    QTest::newRow("STAT multi-line 211")
        << "GetStatus" << "" << "STAT" << s("211-Status of the server:\r\n Logged in as zev\r\n211 End of status.\r\n")
        << "STAT" << "Get System Status" << true << "System information received.";
    // A preliminary 150 does not end STAT; the 211 that follows it does.
    QTest::newRow("STAT 150 then 211") << "GetStatus" << "" << "STAT" << s("150 Here it comes.\r\n211 Done.\r\n")
                                       << "STAT" << "Get System Status" << true << "System information received.";
    QTest::newRow("STAT answered 215") << "GetStatus" << "" << "STAT" << r("215 UNIX Type: L8") << "STAT"
                                       << "Get System Status" << false << "Error: 215 UNIX Type: L8\n";
    QTest::newRow("SYST 215") << "GetSystemInfo" << "" << "SYST" << r("215 UNIX Type: L8") << "SYST"
                              << "Get system information." << true << "System information received.";
    QTest::newRow("SYST bare 215") << "GetSystemInfo" << "" << "SYST" << r("215") << "SYST"
                                   << "Get system information." << true << "System information received.";
    QTest::newRow("SYST answered 211") << "GetSystemInfo" << "" << "SYST" << r("211 Status.") << "SYST"
                                       << "Get system information." << false << "Error: 211 Status.\n";
    QTest::newRow("ABOR 225") << "AbortTransfer" << "" << "ABOR" << r("225 No transfer to abort.") << "ABOR"
                              << "Aborting File Transfer" << true << "Transfer Aborted";
    // The code alone decides the outcome: 226 counts as success whatever text follows it.
    QTest::newRow("ABOR 226 whatever its text") << "AbortTransfer" << "" << "ABOR" << r("226 ABOR ok.") << "ABOR"
                                                << "Aborting File Transfer" << true << "Transfer Aborted";
    // A 426 from the cut-off transfer is passed over, and the 226 after it ends the abort with
    // success.
    QTest::newRow("ABOR 426 then 226")
        << "AbortTransfer" << "" << "ABOR" << s("426 Transfer aborted.\r\n226 Abort successful.\r\n") << "ABOR"
        << "Aborting File Transfer" << true << "Transfer Aborted";
    QTest::newRow("ABOR 500") << "AbortTransfer" << "" << "ABOR" << r("500 Unknown command.") << "ABOR"
                              << "Aborting File Transfer" << false << "Error: 500 Unknown command.\n";
}

void TestFtpCommands::scripted()
{
    QFETCH(QString, entry);
    QFETCH(QString, argument);
    QFETCH(QString, verb);
    QFETCH(Fake::Reaction, reaction);
    QFETCH(QString, wire);
    QFETCH(QString, status);
    QFETCH(bool, success);
    QFETCH(QString, text);

    ScriptedRig rig;
    // Queued behind the log-on's own reaction to the verb, if it has one.
    rig.fake.thenOn(verb, reaction);
    QVERIFY(rig.logOn());
    // The log is cleared after log-on, so the first logged texts belong to this entry alone.
    rig.log.clear();
    // The argument is set as the server folder for every entry, including those that ignore it;
    // folder entries take their path only from here.
    rig.session().SetServerDirectoryPathName(argument);
    QVERIFY(rig.run(start(rig.session(), entry, argument)));
    QCOMPARE(rig.lastText(), text);
    QCOMPARE(rig.lastSuccess(), success);
    QCOMPARE(rig.log.done, success);
    QCOMPARE(rig.log.error, !success);
    // An empty expected wire means the entry must fail before sending anything.
    if (wire.isEmpty()) {
        QVERIFY(rig.sentAfterLogOn().isEmpty());
    } else {
        // Retries until the scripted server has recorded the line, since its received list may lag
        // behind the session's ending.
        QTRY_COMPARE(rig.sentAfterLogOn(), QStringList({wire}));
        const QStringList logged = rig.log.texts();
        // The first logged text is the command, masked as the session logs it, and the second is
        // the entry's status text.
        QCOMPARE(logged.value(0), FTPSessionClass::maskCommand(wire));
        QCOMPARE(logged.value(1), status);
    }
    QVERIFY(!rig.log.all().contains(QLatin1String("secret")));
    // The session stays open, whatever the outcome (but after a time-out).
    if (!text.contains(QLatin1String("timed out")))
        QVERIFY(rig.session().commandSocket() != nullptr);
    // Two endings: one for the log-on and one for the entry.
    QCOMPARE(rig.endings(), 2);
}

void TestFtpCommands::entriesReportNoStatusOfTheirOwn()
{
    // The entry's own status text goes with the local step and is not shown.
    ScriptedRig rig;
    rig.fake.on(QStringLiteral("MKD"), {Fake::reply("257 \"/x\" created.")});
    QVERIFY(rig.logOn());
    rig.log.clear();
    rig.session().SetServerDirectoryPathName(QStringLiteral("x"));
    QVERIFY(rig.run(rig.session().MakeDir()));
    QVERIFY(!rig.log.texts().contains(QStringLiteral("Send Make Directory Command")));
    // The log runs in this order: command, status, the server's reply, then the outcome. The
    // entry's own status text is absent from it.
    QCOMPARE(rig.log.texts(), QStringList({"MKD x", "Create directory: x", "257 \"/x\" created.", "Directory Created."}));
}

void TestFtpCommands::abortTakesOverARunningOperation()
{
    ScriptedRig rig;
    rig.session().Timeout = 5000;
    // MKD gets no reply, so it is still running when ABOR arrives.
    rig.fake.on(QStringLiteral("MKD"), {});
    // The late answer to MKD and the cut-off transfer's 426 come before
    // the abort's own 226.
    rig.fake.on(QStringLiteral("ABOR"),
                {Fake::send("257 \"/x\" created.\r\n426 Transfer aborted.\r\n"), Fake::pause(30),
                 Fake::reply("226 Abort successful.")});
    QVERIFY(rig.logOn());
    rig.session().SetServerDirectoryPathName(QStringLiteral("x"));
    QVERIFY(rig.session().MakeDir());
    // Waits until MKD has reached the server, so the abort truly takes over a running operation
    // rather than finding the session idle.
    QTRY_COMPARE(rig.fake.received().value(2), QStringLiteral("MKD x"));
    QVERIFY(rig.session().AbortTransfer());
    // Three endings: the log-on, the MKD cut short (failure, with the abort's text) and the
    // abort's own success.
    QVERIFY(rig.waitForEnd(3));
    const QList<QPair<bool, QString>> expected{
        {true, "Connected to Quorvane server."}, {false, "Transfer Aborted"}, {true, "Transfer Aborted"}};
    QCOMPARE(rig.allEndings(), expected);
    QVERIFY(!rig.log.error);
    // The late 257 that arrives before the abort's reply must not be taken as MKD succeeding.
    QVERIFY(!rig.log.shownTexts().contains(QStringLiteral("Directory Created.")));
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"MKD x", "ABOR"}));
}

void TestFtpCommands::abortRefusedWhileAnAbortRuns()
{
    ScriptedRig rig;
    // The 100 ms pause keeps the first abort running while the next two calls are made.
    rig.fake.on(QStringLiteral("ABOR"), {Fake::pause(100), Fake::reply("225 Nothing to abort.")});
    QVERIFY(rig.logOn());
    QVERIFY(rig.session().AbortTransfer());
    // A second abort and any other entry are refused at once while an abort runs. They send
    // nothing and add no ending.
    QVERIFY(!rig.session().AbortTransfer());
    QVERIFY(!rig.session().MakeDir());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), QStringLiteral("Transfer Aborted"));
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"ABOR"}));
    QCOMPARE(rig.endings(), 2);
}

void TestFtpCommands::commandsOnAClosedSession_data()
{
    QTest::addColumn<QString>("entry");
    for (const char *entry : {"MakeDir", "RemoveDir", "ParentDir", "ChangeDir", "ChmodSingleFile", "GetWorkingDir",
                              "AbortTransfer", "SITECommand", "DirectCommand", "GetStatus", "GetSystemInfo"})
        QTest::newRow(entry) << QString::fromLatin1(entry);
}

// The session never logged on. SYST is passed as the argument so that DirectCommand fails because
// the session is closed, not because the command is empty.
void TestFtpCommands::commandsOnAClosedSession()
{
    QFETCH(QString, entry);
    FtpSessionRig rig;
    QVERIFY(rig.run(start(rig.session(), entry, QStringLiteral("SYST"))));
    QCOMPARE(rig.lastText(), QStringLiteral("Data Socket is no longer active."));
    QVERIFY(!rig.lastSuccess());
}

// Relative paths resolve against the current folder: after /pub/nested, "empty folder" gives
// /pub/nested/empty folder. A failed CWD leaves the folder unchanged, so the CDUP that follows it
// goes back to /pub/nested.
void TestFtpCommands::folders()
{
    ServerRig rig(*mServer);
    QVERIFY(rig.logOn());
    rig.session().SetServerDirectoryPathName(QStringLiteral("pub/nested"));
    QVERIFY(rig.runEntry(QStringLiteral("ChangeDir")));
    QCOMPARE(rig.lastText(), QStringLiteral("Directory Change Complete."));
    QVERIFY(rig.runEntry(QStringLiteral("GetWorkingDir")));
    QCOMPARE(rig.lastText(), QStringLiteral("The working directory has been transferred."));
    QCOMPARE(rig.session().CurrentWorkingDirectory, QStringLiteral("/pub/nested"));

    rig.session().SetServerDirectoryPathName(QStringLiteral("empty folder"));
    QVERIFY(rig.runEntry(QStringLiteral("ChangeDir")));
    QVERIFY(rig.runEntry(QStringLiteral("GetWorkingDir")));
    QCOMPARE(rig.session().CurrentWorkingDirectory, QStringLiteral("/pub/nested/empty folder"));

    rig.session().SetServerDirectoryPathName(QStringLiteral("missing"));
    QVERIFY(rig.runEntry(QStringLiteral("ChangeDir")));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 550 ")), qPrintable(rig.lastText()));
    // The 550 error is shown in the log as well as reported as the ending.
    QVERIFY(rig.log.shownTexts().contains(rig.lastText()));

    QVERIFY(rig.runEntry(QStringLiteral("ParentDir")));
    QCOMPARE(rig.lastText(), QStringLiteral("Directory Change Complete."));
    QVERIFY(rig.runEntry(QStringLiteral("GetWorkingDir")));
    QCOMPARE(rig.session().CurrentWorkingDirectory, QStringLiteral("/pub/nested"));
    QVERIFY(rig.run(rig.session().Logoff()));
    QCOMPARE(rig.lastText(), QStringLiteral("Logoff Complete."));
}

void TestFtpCommands::makeAndRemove_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("writable folder") << "incoming/new folder" << true;
    QTest::newRow("read-only folder") << "pub/refused" << false;
}

// Results are checked on disk through mRoot. In the read-only folder the refusal must leave no
// folder behind.
void TestFtpCommands::makeAndRemove()
{
    QFETCH(QString, folder);
    QFETCH(bool, allowed);
    const QString local = QDir(mRoot.path()).filePath(folder);
    ServerRig rig(*mServer);
    QVERIFY(rig.logOn());
    rig.session().SetServerDirectoryPathName(folder);
    QVERIFY(rig.runEntry(QStringLiteral("MakeDir")));
    QCOMPARE(rig.lastSuccess(), allowed);
    QCOMPARE(QFileInfo(local).isDir(), allowed);
    if (!allowed) {
        QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 550 ")), qPrintable(rig.lastText()));
        return;
    }
    QCOMPARE(rig.lastText(), QStringLiteral("Directory Created."));
    QVERIFY(rig.runEntry(QStringLiteral("RemoveDir")));
    QCOMPARE(rig.lastText(), QStringLiteral("Empty Directory Removed."));
    QVERIFY(!QFileInfo::exists(local));
    // Removing it again fails, and says why.
    QVERIFY(rig.runEntry(QStringLiteral("RemoveDir")));
    QVERIFY(rig.lastText().startsWith(QLatin1String("Error: 550 ")));
}

void TestFtpCommands::changeMode()
{
    const QString local = QDir(mRoot.path()).filePath(QStringLiteral("incoming/mode.txt"));
    QFile file(local);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The file starts readable by group and others, so clearing those bits shows that the mode 600
    // took effect.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    ServerRig rig(*mServer);
    QVERIFY(rig.logOn());
    rig.session().ChmodMask = QStringLiteral("600");
    rig.session().AddFileName(QStringLiteral("incoming/untouched.txt"));
    rig.session().AddFileName(QStringLiteral("incoming/mode.txt"));
    QVERIFY(rig.runEntry(QStringLiteral("ChmodSingleFile")));
    QCOMPARE(rig.lastText(), QStringLiteral("Chmod Command Complete."));
    QCOMPARE(QFileInfo(local).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QVERIFY(rig.log.texts().contains(QStringLiteral("Change Mode of: incoming/mode.txt to: 600")));
    // The other name is still queued.
    QCOMPARE(rig.session().GetFileCount(), 0);
    QCOMPARE(rig.session().GetNextFileName(), QStringLiteral("incoming/untouched.txt"));
}

void TestFtpCommands::serverInformation_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reply");  // a reply line the log must hold
    QTest::newRow("SYST") << "GetSystemInfo" << "" << true << "System information received." << "215 UNIX Type: L8";
    QTest::newRow("STAT") << "GetStatus" << "" << true << "System information received." << "211 End of status.";
    QTest::newRow("unknown command") << "DirectCommand" << "XYZZY" << false << "Error: 500 Command \"XYZZY\" not understood.\n"
                                     << "500 Command \"XYZZY\" not understood.";
    QTest::newRow("idle ABOR") << "AbortTransfer" << "" << true << "Transfer Aborted" << "225 No transfer to abort.";
}

// The PWD at the end shows that the session is still logged on and answers after each entry,
// whatever its outcome.
void TestFtpCommands::serverInformation()
{
    QFETCH(QString, entry);
    QFETCH(QString, argument);
    QFETCH(bool, success);
    QFETCH(QString, text);
    QFETCH(QString, reply);

    ServerRig rig(*mServer);
    QVERIFY(rig.logOn());
    QVERIFY(rig.runEntry(entry, argument));
    QCOMPARE(rig.lastSuccess(), success);
    if (!text.isEmpty())
        QCOMPARE(rig.lastText(), text);
    if (!reply.isEmpty())
        QVERIFY2(rig.log.texts().contains(reply), qPrintable(rig.log.all()));
    // The session is still logged on and answers the next command.
    QVERIFY(rig.runEntry(QStringLiteral("GetWorkingDir")));
    QVERIFY(rig.lastSuccess());
}

void TestFtpCommands::abortDuringAThrottledDownload()
{
    FtpServerProcess server(mRoot.path());
    // The throttle of 8192 slows the download down, so it is still running when the abort comes.
    // Only this private server is slowed; the shared one is not.
    server.setThrottle(8192);
    server.addUser(QStringLiteral("zevuser"), QStringLiteral("zev-secret"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // The rig builds its session through this factory, so the static_cast to DownloadProbe on the
    // next line holds.
    FtpSessionRig rig([](FTPLogSink *log) { return std::make_unique<DownloadProbe>(log); });
    auto &probe = static_cast<DownloadProbe &>(rig.session());
    probe.SetLoginInfo(server.host(), QStringLiteral("zevuser"), QStringLiteral("zev-secret"));
    probe.CommandPort = server.port();
    QVERIFY(rig.run(probe.Logon()));
    QVERIFY(rig.lastSuccess());

    QVERIFY(probe.StartDownload(QStringLiteral("pub"), QStringLiteral("data70001.bin")));
    // Waits up to 10 s for the first data bytes, which proves the server is really sending when
    // AbortTransfer is called.
    QTRY_VERIFY_WITH_TIMEOUT(probe.dataSocket()->bytesAvailable() > 0, 10000);
    QVERIFY(probe.AbortTransfer());
    QVERIFY(rig.waitForEnd(3));
    const QList<QPair<bool, QString>> expected{
        {true, "Connected to Quorvane server."}, {false, "Transfer Aborted"}, {true, "Transfer Aborted"}};
    QCOMPARE(rig.allEndings(), expected);
    // The data connection was dropped long before the whole file came.
    QCOMPARE(probe.dataSocket()->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!rig.log.error);
    QVERIFY(rig.log.texts().contains(QStringLiteral("ABOR")));
    // The log holds a 426 reply at the start of a line, the server's notice that it cut the
    // transfer off.
    QVERIFY2(rig.log.all().contains(QLatin1String("\n426 ")), qPrintable(rig.log.all()));

    // The session goes on.
    QVERIFY(rig.run(probe.GetWorkingDir()));
    QVERIFY(rig.lastSuccess());
}

ZEV_TEST_MAIN(TestFtpCommands)
#include "tst_ftpcommands.moc"
