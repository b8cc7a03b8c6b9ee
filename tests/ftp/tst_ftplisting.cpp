// Directory listings over passive and active data connections, plain and
// with TLS, against pyftpdlib and vsftpd; list commands, reply orders,
// failures and an oversized listing from the scripted server.

#include "ftp/ftpdatasocket.h"
#include "ftp/ftpparseddirlistline.h"
#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftpscriptedrig.h"
#include "ftpserver.h"
#include "ftpsessionrig.h"
#include "testcertificates.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QtTest>

using Fake = FakeFtpServer;

// Runs directory listings through FTPSessionClass and checks the listing text, the parsed entries,
// the logged commands and the state the session and its data socket are left in. Two kinds of
// server are used: real pyftpdlib and vsftpd servers from FtpAccountServers, and a FakeFtpServer
// scripted through FtpScriptedRig. The real-server tests drive session calls such as
// StartGetDirList, Logon, ChangeDir and GetDirList through rig.run. The scripted tests bind a
// Reaction to a verb with rig.fake.on before logOn, so the script is in place when the session
// sends that verb. The helpers entries and commandsLogged reduce a listing and a log to values
// that can be compared, and declaring Reaction a metatype lets a data row carry a whole script.
Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

namespace {

// The reply text that each successful listing here must end with, compared against rig.lastText().
const QString kListed = QStringLiteral("The file list has been transferred.");

// The listing of the fixture tree's /pub as this program reads it: every
// entry's name and kind, and a file's size.
const QMap<QString, QString> kPub{
    {"release notes.txt", "file 33"}, {"empty.bin", "file 0"}, {"data70001.bin", "file 70001"},
    {"data-link", "link"},            {"nested", "folder"},
};

// The entries of a listing; a folder's own entries "." and ".." (vsftpd's
// "LIST -a" shows them) are left out.
QMap<QString, QString> entries(const QString &listing)
{
    QMap<QString, QString> found;
    // Splitting on CRLF with empty pieces skipped means a trailing CRLF adds no blank entry. Each
    // line goes through the same parser the session uses, and the kind string follows kPub's
    // format, so a 33-byte file gives "file 33".
    for (const QString &line : listing.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const FTPParsedDirListLineClass entry = FTPSessionClass::ParseDirListLine(line);
        // Only the names are filtered. A line the parser yields no entry for has an empty name and
        // no kind flag, so it is kept under "" as "other" and shows up in the comparison.
        if (entry.Name == QLatin1String(".") || entry.Name == QLatin1String(".."))
            continue;
        // The flags are tested in this order, so a record with more than one flag set is reported
        // by the first one: folder, then link, then file.
        const QString kind = entry.IsDir    ? QStringLiteral("folder")
                             : entry.IsLink ? QStringLiteral("link")
                             : entry.IsFile ? QStringLiteral("file ") + QString::number(entry.Size)
                                            : QStringLiteral("other");
        // insert replaces an existing key, so a name listed twice counts once.
        found.insert(entry.Name, kind);
    }
    return found;
}

// The commands the log shows as sent, in order: the echoes of commands,
// told from reply lines by their verb.
QStringList commandsLogged(const RecordingFtpLog &log)
{
    // Only the first word of a log text is kept and matched. Reply lines such as "226 Done." or
    // "Passive Mode" are skipped, and "LIST -a" or "PORT 127,..." are recorded as LIST and PORT.
    static const QStringList verbs{"AUTH", "PBSZ", "PROT", "USER", "PASS", "CWD", "TYPE", "PASV",
                                   "PORT", "PWD",  "LIST", "NLST", "NOOP", "QUIT"};
    QStringList commands;
    for (const QString &text : log.texts()) {
        if (verbs.contains(text.section(QLatin1Char(' '), 0, 0)))
            commands.append(text.section(QLatin1Char(' '), 0, 0));
    }
    return commands;
}

// A session set up for the server's account.
void setUp(FTPSessionClass &session, const FtpTestServer &server, bool passive, bool tls)
{
    // Host, user, password and port come from the server under test. The authority file is set
    // only when TLS is on.
    session.SetLoginInfo(server.host(), server.logOnUser(), server.logOnPassword());
    session.CommandPort = server.port();
    session.PassiveMode = passive;
    session.FTPS = tls;
    if (tls)
        session.TrustedCAFile = TestCertificates::instance().authorityFile();
}

} // namespace

// Each slot that has a _data companion runs once per row. mServers is started once in initTestCase
// and shared by every test.
class TestFtpListing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fullSession_data();
    void fullSession();
    void onSession_data();
    void onSession();
    void bothModesOnOneSession();
    void listCommands_data();
    void listCommands();
    void replyOrders_data();
    void replyOrders();
    void listingFailures_data();
    void listingFailures();
    void workingFolderWithoutQuotes();
    void oversizedListingRefused();
    void throttledListingAborted();

private:
    // The real FTP servers, shared by all tests. server(kind, tls) picks one of them, and root()
    // is the folder they serve.
    FtpAccountServers mServers;
};

void TestFtpListing::initTestCase()
{
    QString error;
    // A failure here aborts the whole test case and shows the error text, because every
    // real-server test depends on these servers.
    QVERIFY2(mServers.start(&error, true), qPrintable(error));
}

void TestFtpListing::fullSession_data()
{
    QTest::addColumn<FtpServerKind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("eventsInLog");
    // Each server kind gets five rows. The vsftpd rows carry a "vsftpd, " prefix so that row names
    // stay unique.
    for (FtpServerKind kind : {FtpServerKind::Pyftpdlib, FtpServerKind::Vsftpd}) {
        const char *name = kind == FtpServerKind::Vsftpd ? "vsftpd, " : "";
        QTest::addRow("%spassive", name) << kind << true << false << false;
        QTest::addRow("%sactive", name) << kind << false << false << false;
        QTest::addRow("%spassive, TLS", name) << kind << true << true << false;
        QTest::addRow("%sactive, TLS", name) << kind << false << true << false;
        // Only this row sets rig.log.runEvents.
        QTest::addRow("%sactive, TLS, events run in the log", name) << kind << false << true << true;
    }
}

void TestFtpListing::fullSession()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(bool, eventsInLog);

    // The server is chosen by kind and by TLS, so the TLS rows reach a server set up for TLS.
    FtpTestServer &server = mServers.server(kind, tls);
    FtpSessionRig rig;
    rig.log.runEvents = eventsInLog;
    setUp(rig.session(), server, passive, tls);
    rig.session().SetServerDirectoryPathName(QStringLiteral("/pub"));
    // StartGetDirList runs the whole session in one call. A failure message joins the session log
    // and the server log so that both sides are visible.
    QVERIFY2(rig.run(rig.session().StartGetDirList()), qPrintable(rig.log.all() + QLatin1Char('\n') + server.log()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + server.log()));
    QCOMPARE(rig.lastText(), kListed);
    QCOMPARE(entries(rig.session().DirectoryFileList), kPub);
    // The absolute path that was set must be the working folder reported afterwards.
    QCOMPARE(rig.session().CurrentWorkingDirectory, QStringLiteral("/pub"));

    // The expected order is log on, change folder, ASCII type, open the data channel by PASV or
    // PORT, ask for the working folder, list, and quit. With TLS, AUTH, PBSZ and PROT come before
    // all of these.
    QStringList expected{"USER", "PASS", "CWD", "TYPE", passive ? "PASV" : "PORT", "PWD", "LIST", "QUIT"};
    if (tls)
        expected = QStringList{"AUTH", "PBSZ", "PROT"} + expected;
    QCOMPARE(commandsLogged(rig.log), expected);
    const QStringList logged = rig.log.texts();
    QVERIFY(logged.contains(QStringLiteral("Change transfer type to ASCII.")));
    QVERIFY(logged.contains(QStringLiteral("Get full directory list for /pub")));
    // In active mode the log names the data port the session chose, which is read back from
    // DataPort after the run.
    QVERIFY(logged.contains(passive ? QStringLiteral("Passive Mode")
                                    : QStringLiteral("Set data port to: ") + QString::number(rig.session().DataPort)));
    // The password must not appear anywhere in the recorded log.
    QVERIFY(!rig.log.all().contains(server.logOnPassword()));
    // A session of its own closes when it is done.
    QVERIFY(rig.session().commandSocket() == nullptr);
    QVERIFY(rig.session().dataSocket() == nullptr);
    // There is a single ending for the whole StartGetDirList run.
    QCOMPARE(rig.endings(), 1);
}

void TestFtpListing::onSession_data()
{
    QTest::addColumn<FtpServerKind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("invisible");
    QTest::addColumn<QString>("command");
    for (FtpServerKind kind : {FtpServerKind::Pyftpdlib, FtpServerKind::Vsftpd}) {
        const char *name = kind == FtpServerKind::Vsftpd ? "vsftpd, " : "";
        QTest::addRow("%sLIST, passive", name) << kind << true << false << false << false << "LIST";
        // Only this row sets ShowInvisible. vsftpd then lists . and .., which entries() drops.
        QTest::addRow("%sLIST -a, active", name) << kind << false << false << false << true << "LIST -a";
        QTest::addRow("%sNLST, passive", name) << kind << true << false << true << false << "NLST";
        QTest::addRow("%sNLST, active, TLS", name) << kind << false << true << true << false << "NLST";
        QTest::addRow("%sLIST, passive, TLS", name) << kind << true << true << false << false << "LIST";
        QTest::addRow("%sLIST, active, TLS", name) << kind << false << true << false << false << "LIST";
    }
}

void TestFtpListing::onSession()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(bool, names);
    QFETCH(bool, invisible);
    QFETCH(QString, command);

    FtpTestServer &server = mServers.server(kind, tls);
    FtpSessionRig rig;
    setUp(rig.session(), server, passive, tls);
    rig.session().UseNameList = names;
    rig.session().ShowInvisible = invisible;
    QVERIFY(rig.run(rig.session().Logon()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    rig.session().SetServerDirectoryPathName(QStringLiteral("pub"));
    QVERIFY(rig.run(rig.session().ChangeDir()));
    // Logging on and changing into the relative pub happen before the log is cleared, so the
    // checks below see only the listing's own lines.
    rig.log.clear();

    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + server.log()));
    QCOMPARE(rig.lastText(), kListed);
    // The exact command text, including any option, must appear as one log line.
    QVERIFY(rig.log.texts().contains(command));
    if (names) {
        // NLST yields bare names, one per CRLF line, in the server's order. Both sides are sorted
        // so that only the set of names is compared.
        QStringList listed = rig.session().DirectoryFileList.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        listed.sort();
        QStringList expected = kPub.keys();
        expected.sort();
        QCOMPARE(listed, expected);
    } else {
        QCOMPARE(entries(rig.session().DirectoryFileList), kPub);
    }
    // The session stays open and idle, its data connection closed.
    QVERIFY(rig.session().commandSocket() != nullptr);
    // After the listing the data socket object still exists, but it is neither connected nor
    // listening, in either mode.
    QCOMPARE(rig.session().dataSocket()->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!rig.session().dataSocket()->isListening());
    // The 200 ms wait lets any late ending arrive before counting. Logon, ChangeDir and GetDirList
    // each account for one of the three.
    QTest::qWait(200);
    QCOMPARE(rig.endings(), 3);
    // The command connection still answers, and PWD reports the absolute /pub that was reached
    // through the relative pub.
    QVERIFY(rig.run(rig.session().GetWorkingDir()));
    QCOMPARE(rig.session().CurrentWorkingDirectory, QStringLiteral("/pub"));
}

void TestFtpListing::bothModesOnOneSession()
{
    // One data socket serves every listing of a session, whatever the mode.
    FtpSessionRig rig;
    setUp(rig.session(), mServers.server(true), true, true);
    QVERIFY(rig.run(rig.session().Logon()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    rig.session().SetServerDirectoryPathName(QStringLiteral("pub"));
    QVERIFY(rig.run(rig.session().ChangeDir()));
    // Passive and active alternate, with two active runs in a row, on one logged-on session.
    for (bool passive : {true, false, false, true}) {
        rig.session().PassiveMode = passive;
        rig.session().NextDataPort();
        QVERIFY(rig.run(rig.session().GetDirList()));
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(entries(rig.session().DirectoryFileList), kPub);
    }
}

void TestFtpListing::listCommands_data()
{
    QTest::addColumn<bool>("names");
    QTest::addColumn<bool>("invisible");
    QTest::addColumn<QString>("command");
    QTest::newRow("LIST") << false << false << "LIST";
    QTest::newRow("LIST -a") << false << true << "LIST -a";
    QTest::newRow("NLST") << true << false << "NLST";
    QTest::newRow("NLST -a") << true << true << "NLST -a";
}

void TestFtpListing::listCommands()
{
    QFETCH(bool, names);
    QFETCH(bool, invisible);
    QFETCH(QString, command);
    FtpScriptedRig rig;
    // The script is bound to the first four letters, so LIST -a and NLST -a are answered by the
    // LIST and NLST scripts.
    const QString verb = command.left(4);
    // The 226 reply arrives 20 ms after the data connection has closed.
    rig.fake.on(verb, {Fake::reply("150 Here it comes."), Fake::dataSend(FtpScriptedRig::listing()), Fake::dataClose(),
                       Fake::pause(20), Fake::reply("226 Done.")});
    QVERIFY(rig.logOn());
    rig.session().UseNameList = names;
    rig.session().ShowInvisible = invisible;
    QVERIFY(rig.run(rig.session().GetDirList()));
    QCOMPARE(rig.lastText(), kListed);
    // After logOn the session sends only PASV, PWD and the list command with its option.
    QCOMPARE(rig.sentAfterLogOn(), QStringList({"PASV", "PWD", command}));
    // The listing must match the sent bytes exactly, read as Latin-1.
    QCOMPARE(rig.session().DirectoryFileList, QString::fromLatin1(FtpScriptedRig::listing()));
}

void TestFtpListing::replyOrders_data()
{
    QTest::addColumn<bool>("passive");
    QTest::addColumn<Fake::Reaction>("reaction");
    QTest::addColumn<QByteArray>("listing");

    // The listing is split at byte 70 so that the 226 can arrive between the two pieces.
    const QByteArray first = FtpScriptedRig::listing().left(70);
    const QByteArray second = FtpScriptedRig::listing().mid(70);
    for (bool passive : {true, false}) {
        const char *mode = passive ? "passive" : "active";
        // Every case sends the same listing but orders the 150 and 226 replies and the data
        // differently. The pauses keep that order as the client sees it.
        Fake::Reaction reaction{Fake::reply("150 Here it comes."), Fake::reply("226 Done."), Fake::pause(150),
                                Fake::dataSend(FtpScriptedRig::listing()), Fake::dataClose()};
        // In active mode Fake::active() is prepended so that it runs before any reply.
        if (!passive)
            reaction.prepend(Fake::active());
        QTest::addRow("226 before the data, %s", mode) << passive << reaction << FtpScriptedRig::listing();

        reaction = {Fake::reply("150 Here it comes."), Fake::dataSend(first), Fake::pause(100), Fake::reply("226 Done."),
                    Fake::pause(100), Fake::dataSend(second), Fake::dataClose()};
        if (!passive)
            reaction.prepend(Fake::active());
        QTest::addRow("226 between the pieces, %s", mode) << passive << reaction << FtpScriptedRig::listing();

        // Both replies go in one write, so the client can read 150 and 226 together before any
        // data comes.
        reaction = {Fake::send("150 Here it comes.\r\n226 Done.\r\n"), Fake::pause(100), Fake::dataSend(FtpScriptedRig::listing()),
                    Fake::dataClose()};
        if (!passive)
            reaction.prepend(Fake::active());
        QTest::addRow("150 and 226 in one read, %s", mode) << passive << reaction << FtpScriptedRig::listing();

        reaction = {Fake::reply("150 Here it comes."), Fake::dataSend(FtpScriptedRig::listing()), Fake::dataClose(), Fake::pause(150),
                    Fake::reply("226 Done.")};
        if (!passive)
            reaction.prepend(Fake::active());
        QTest::addRow("226 after the close, %s", mode) << passive << reaction << FtpScriptedRig::listing();

        // A 125 reply followed at once by a closed data connection gives an empty listing that
        // must still succeed.
        reaction = {Fake::reply("125 Data connection open."), Fake::dataClose(), Fake::pause(50),
                    Fake::reply("226 Done.")};
        if (!passive)
            reaction.prepend(Fake::active());
        QTest::addRow("no data, %s", mode) << passive << reaction << QByteArray();
    }
}

void TestFtpListing::replyOrders()
{
    QFETCH(bool, passive);
    QFETCH(Fake::Reaction, reaction);
    QFETCH(QByteArray, listing);

    FtpScriptedRig rig;
    rig.fake.on(QStringLiteral("LIST"), reaction);
    QVERIFY(rig.logOn());
    rig.session().PassiveMode = passive;
    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), kListed);
    QCOMPARE(rig.session().DirectoryFileList, QString::fromLatin1(listing));
    // The end of the data is learnt from the data connection itself: no
    // NOOP round trips.
    const QString connect = passive ? QStringLiteral("PASV")
                                    : QStringLiteral("PORT 127,0,0,1,") + QString::number(rig.session().DataPort / 256)
                                          + QLatin1Char(',') + QString::number(rig.session().DataPort % 256);
    QCOMPARE(rig.sentAfterLogOn(), QStringList({connect, "PWD", "LIST"}));
    // The ending count is the same for every reply order, so no order produces an extra or a
    // missing ending.
    QCOMPARE(rig.endings(), 2);
}

void TestFtpListing::listingFailures_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<Fake::Reaction>("reaction");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");
    // Each row gives the verb whose reply is scripted, the text the session must end with, and the
    // commands sent after logOn. A refusal stops the sequence at the refused command.
    QTest::newRow("PWD refused") << "PWD" << Fake::Reaction{Fake::reply("502 Not here.")} << "Error: 502 Not here.\n"
                                 << QStringList{"PASV", "PWD"};
    QTest::newRow("LIST refused") << "LIST" << Fake::Reaction{Fake::reply("550 No such folder.")}
                                  << "Error: 550 No such folder.\n" << QStringList{"PASV", "PWD", "LIST"};
    QTest::newRow("transfer cut off")
        << "LIST" << Fake::Reaction{Fake::reply("150 Here it comes."), Fake::dataSend(FtpScriptedRig::listing().left(40)),
                                    Fake::dataClose(), Fake::reply("426 Connection closed; transfer aborted.")}
        << "Error: 426 Connection closed; transfer aborted.\n" << QStringList{"PASV", "PWD", "LIST"};
    // The server says it is done but never closes the data connection: the
    // listing is not taken as complete, and the wait ends with the time-out.
    QTest::newRow("data connection never closed")
        << "LIST" << Fake::Reaction{Fake::reply("150 Here it comes."), Fake::dataSend(FtpScriptedRig::listing()), Fake::reply("226 Done.")}
        << "Error: The connection timed out. Ending session." << QStringList{"PASV", "PWD", "LIST"};
}

void TestFtpListing::listingFailures()
{
    QFETCH(QString, verb);
    QFETCH(Fake::Reaction, reaction);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);

    FtpScriptedRig rig;
    rig.fake.on(verb, reaction);
    QVERIFY(rig.logOn());
    // The one-second timeout keeps the never-closed row short. The other rows end on the server's
    // reply.
    rig.session().Timeout = 1000;
    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), text);
    QVERIFY(rig.log.error);
    // A failed listing leaves DirectoryFileList empty, even when part of the data arrived, as in
    // the cut-off row.
    QVERIFY(rig.session().DirectoryFileList.isEmpty());
    QCOMPARE(rig.sentAfterLogOn(), sent);
    QCOMPARE(rig.session().dataSocket()->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(rig.endings(), 2);
}

void TestFtpListing::workingFolderWithoutQuotes()
{
    FtpScriptedRig rig;
    // A 257 reply with no quoted path makes the working folder empty instead of keeping "/before",
    // and the log line then ends with an empty path.
    rig.fake.on(QStringLiteral("PWD"), {Fake::reply("257 is your folder.")});
    rig.fake.on(QStringLiteral("LIST"),
                {Fake::reply("150 Here it comes."), Fake::dataSend(FtpScriptedRig::listing()), Fake::dataClose(), Fake::reply("226 Done.")});
    QVERIFY(rig.logOn());
    rig.session().CurrentWorkingDirectory = QStringLiteral("/before");
    QVERIFY(rig.run(rig.session().GetDirList()));
    QCOMPARE(rig.lastText(), kListed);
    QVERIFY(rig.session().CurrentWorkingDirectory.isEmpty());
    QVERIFY(rig.log.texts().contains(QStringLiteral("Get full directory list for ")));
}

void TestFtpListing::oversizedListingRefused()
{
    FtpScriptedRig rig;
    // One listing line, newline included, is repeated until the total reaches 65*1024*1024 =
    // 68157440 bytes or a little more. That is above the 64 MiB named in the expected message. The
    // reserve covers the final line that may overshoot.
    const QByteArray line = FtpScriptedRig::listing().left(FtpScriptedRig::listing().indexOf('\n') + 1);
    QByteArray huge;
    huge.reserve(65 * 1024 * 1024 + line.size());
    while (huge.size() < 65 * 1024 * 1024)
        huge += line;
    rig.fake.on(QStringLiteral("LIST"), {Fake::reply("150 Here it comes."), Fake::dataSend(huge), Fake::dataClose(),
                                         Fake::reply("226 Done.")});
    huge.clear();
    QVERIFY(rig.logOn());
    // Ten seconds leave time for the fake to push the whole oversized listing.
    rig.session().Timeout = 10000;
    QVERIFY(rig.run(rig.session().GetDirList()));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(),
             QStringLiteral("Error while receiving the directory list: The listing is larger than 64 MiB; it was not read."));
    QVERIFY(rig.session().DirectoryFileList.isEmpty());
    // None of the oversized data is kept, the data socket ends unconnected, and the command
    // connection stays open.
    QVERIFY(rig.session().dataSocket()->listingData().isEmpty());
    QCOMPARE(rig.session().dataSocket()->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(rig.session().commandSocket() != nullptr);
}

void TestFtpListing::throttledListingAborted()
{
    // A folder whose listing takes seconds at the server's pace.
    const QString folder = QDir(mServers.root()).filePath(QStringLiteral("incoming/many"));
    QVERIFY(QDir().mkpath(folder));
    // 2000 empty files with long names make the listing long enough to be still running when the
    // abort comes.
    for (int i = 0; i < 2000; ++i) {
        QFile file(QDir(folder).filePath(QStringLiteral("a rather long file name to make the listing long %1.txt").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    FtpServerProcess server(mServers.root());
    // The server process is started with a throttle so that the listing takes time.
    server.setThrottle(16384);
    server.addUser(FtpAccountServers::user(), FtpAccountServers::password());
    QVERIFY2(server.start(), qPrintable(server.errorString()));

    FtpSessionRig rig;
    setUp(rig.session(), server, true, false);
    QVERIFY(rig.run(rig.session().Logon()));
    rig.session().SetServerDirectoryPathName(QStringLiteral("incoming/many"));
    QVERIFY(rig.run(rig.session().ChangeDir()));
    // The first progress signal shows that data is flowing before the abort is sent.
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    // GetDirList is started without rig.run, so the test can act while the listing is still
    // running.
    QVERIFY(rig.session().GetDirList());
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    QVERIFY(rig.session().AbortTransfer());
    // Four endings are awaited. mid(2) skips those of Logon and ChangeDir, leaving a failure and
    // then a success, both "Transfer Aborted".
    QVERIFY(rig.waitForEnd(4));
    QCOMPARE(rig.allEndings().mid(2), (QList<QPair<bool, QString>>{{false, "Transfer Aborted"}, {true, "Transfer Aborted"}}));
    QVERIFY(rig.session().DirectoryFileList.isEmpty());
    QCOMPARE(rig.session().dataSocket()->state(), QAbstractSocket::UnconnectedState);
    QVERIFY(rig.session().dataSocket()->listingData().isEmpty());
    // An aborted transfer must not be flagged as an error in the log.
    QVERIFY(!rig.log.error);

    // The session goes on.
    QVERIFY(rig.run(rig.session().GetWorkingDir()));
    QVERIFY(rig.lastSuccess());
    QCOMPARE(rig.session().CurrentWorkingDirectory, QStringLiteral("/incoming/many"));
}

ZEV_TEST_MAIN(TestFtpListing)
#include "tst_ftplisting.moc"
