// The program's own FTP routines (module FTP): the anonymous log-on to the
// firmware server setting, folder change and name listing against
// pyftpdlib, the choice of the newest firmware name, the check of a
// firmware file, the hidden folder a fetched file waits in for its check
// (locked against a sweep), the names a fetch refuses before anything is
// sent, and the waits: refused re-entry and log-off of a replaced session.
// How long a wait may last: tst_ftpbounds.
#include "ftp/ftpcommandsocket.h"
#include "ftp/ftpleftovers.h"
#include "ftp/ftpsessionclass.h"

#include "firmwarefiles.h"
#include "ftproutinerig.h"
#include "ftpserver.h"
#include "withoutaccessoverride.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using Fake = FakeFtpServer;

Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

namespace {

// An Intel HEX image of records 16-byte data records from 0x0800.
QByteArray hexImage(int records)
{
    // Each record carries 16 data bytes, so the image holds 16 * records bytes of the
    // FirmwareFiles pattern starting at address 0x0800. For example, hexImage(300) gives 4800 data
    // bytes, and the tests use it as the larger server image against the 1600 bytes of
    // hexImage(100).
    return FirmwareFiles::hexText({{0x0800, FirmwareFiles::pattern(16 * records)}});
}

using ZevTest::entriesIn;

} // namespace

// QtTest runs init before every slot and cleanup after it, so each test starts from a freshly
// set-up RoutineRig. Each slot ending in _data supplies the rows for the slot of the same name
// without the suffix.
class TestFtpRoutines : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void logon_data();
    void logon();
    void logonSendsAnonymousAndThePasswordSetting();
    void silentServerEndsWithTheTimeOut();
    void changeDirAndListing();
    void listingRefused();
    void getNewVersion_data();
    void getNewVersion();
    void hexVerifyInTheFolder_data();
    void hexVerifyInTheFolder();
    void getFileRefusesOtherNames_data();
    void getFileRefusesOtherNames();
    void getFileOnlyIntoTheFirmwareFolder();
    void nothingNewerFetchesNothing();
    void firmwareWaitsForItsCheck_data();
    void firmwareWaitsForItsCheck();
    void notesReplaceAnOlderCopy();
    void fetchOverAProtectedOlderCopy_data();
    void fetchOverAProtectedOlderCopy();
    void newLogonLogsTheOldSessionOff();
    void logoffAfterAFailedLogon();
    void routineWhileAnotherWaitsIsRefused();

private:
    void put(const QString &folder, const QString &name, const QByteArray &contents);
    QString localFolder() const { return mRig.localFolder(); }
    QString serverFolder() const { return mRig.serverFolder(); }
    void scriptLogon(Fake &fake) { mRig.scriptLogon(fake); }

    // The rig supplies the local and server folders, the server root and a host whose log and
    // localVersion the tests read and set.
    RoutineRig mRig;
};

void TestFtpRoutines::init()
{
    mRig.setUp();
}

void TestFtpRoutines::cleanup()
{
    mRig.tearDown();
}

// A failing QVERIFY2 or QCOMPARE here returns from put only, but QtTest still records the failure
// against the running test. The QFile closes when it leaves scope, so the bytes are on disk before
// the caller starts a server or runs a routine.
void TestFtpRoutines::put(const QString &folder, const QString &name, const QByteArray &contents)
{
    QFile file(QDir(folder).filePath(name));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

// ------------------------------------------------------------------ log-on

void TestFtpRoutines::logon_data()
{
    // setup picks one of four server states, result is what FTPLogon must return, and shown is the
    // exact list of lines the log must show.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("shown");

    const QString connecting = QStringLiteral("Connecting to 127.0.0.1. Please be patient, this takes a few seconds.");
    QTest::newRow("anonymous welcome") << "up" << true
                                       << QStringList{connecting, QStringLiteral("Connected to Quorvane server.")};
    QTest::newRow("anonymous refused") << "no anonymous" << false
                                       << QStringList{connecting, QStringLiteral("Error: 530 Anonymous access not allowed.\n")};
    QTest::newRow("server down") << "down" << false
                                 << QStringList{connecting, QStringLiteral("Error: Connection refused")};
    QTest::newRow("setting not an ftp address")
        << "bad setting" << false
        << QStringList{QStringLiteral("The firmware server address \"http://127.0.0.1\" cannot be used: it is not an "
                                      "ftp:// address.")};
}

void TestFtpRoutines::logon()
{
    QFETCH(QString, setup);
    QFETCH(bool, result);
    QFETCH(QStringList, shown);

    FtpServerProcess server(mRig.serverRoot->path());
    // Anonymous log-on is switched off only for the "no anonymous" row.
    server.setAnonymous(setup != QLatin1String("no anonymous"));
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    FirmwareServer::m_Address = setup == QLatin1String("bad setting") ? QStringLiteral("http://127.0.0.1")
                                                                      : server.url().toString();
    // The server is started first so that url() gives a real address, then stopped so that the
    // log-on meets a refused connection.
    if (setup == QLatin1String("down"))
        server.stop();

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(FTP::FTPLogon(), result);
    // Every row, including the refused connection, must end within 10 seconds.
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(mRig.host->log.shownTexts(), shown);
    QCOMPARE(mRig.host->log.done, result);
    // A bad setting creates no session, so the session checks below apply only to the rows that
    // reached a server.
    if (setup == QLatin1String("bad setting")) {
        QVERIFY(!FTP::Session);
        return;
    }
    QVERIFY(FTP::Session);
    QCOMPARE(FTP::Session->ServerUserID, QStringLiteral("anonymous"));
    // After log-on the timeout is 60000 ms, not the 20000 ms a new FTPSessionClass holds.
    QCOMPARE(FTP::Session->Timeout, qint64(60000));
}

void TestFtpRoutines::logonSendsAnonymousAndThePasswordSetting()
{
    Fake fake;
    scriptLogon(fake);
    FirmwareServer::m_AnonymousPassword = QStringLiteral("someone-else@example.invalid");
    QVERIFY(FTP::FTPLogon());
    // Exactly two commands reach the fake server, in this order.
    QCOMPARE(fake.received(), (QStringList{"USER anonymous", "PASS someone-else@example.invalid"}));
    // The password is never in the log.
    QVERIFY(!mRig.host->log.all().contains(QStringLiteral("someone-else")));
    // The PASS command itself is logged, while its argument is not.
    QVERIFY(mRig.host->log.texts().contains(QStringLiteral("PASS")));

    // Nobody's address by default.
    FTP::reset();
    FirmwareServer::reset();
    Fake second;
    scriptLogon(second);
    QVERIFY(FTP::FTPLogon());
    // value(1) is the second command received, and it yields an empty string if fewer arrived, so
    // a short exchange fails the compare instead of crashing.
    QCOMPARE(second.received().value(1), QStringLiteral("PASS guest@example.invalid"));
}

void TestFtpRoutines::silentServerEndsWithTheTimeOut()
{
    Fake fake;
    scriptLogon(fake);
    // An empty greeting leaves the fake server silent, so the log-on can only end by its timeout.
    fake.setGreeting({});
    FTP::TimeoutSeconds = 1;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!FTP::FTPLogon());
    // With a one-second timeout, the lower bound of 900 ms leaves room for timer granularity, and
    // 4000 ms caps any slack.
    QVERIFY2(clock.elapsed() >= 900 && clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(mRig.host->log.shownTexts().last(), QStringLiteral("Error: The connection timed out. Ending session."));
}

// ------------------------------------------------------- folder and listing

void TestFtpRoutines::changeDirAndListing()
{
    // The listing at /ZEV/firmware returns these two names, so serverFolder() is the server root's
    // ZEV/firmware folder.
    put(serverFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(2));
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "notes");
    QVERIFY(QDir(mRig.serverRoot->path()).mkpath(QStringLiteral("ZEV/empty")));
    FtpServerProcess server(mRig.serverRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    FirmwareServer::m_Address = server.url().toString();

    QVERIFY(FTP::FTPLogon());
    QVERIFY(FTP::FTPChangeDir(QStringLiteral("/ZEV/firmware")));
    QVERIFY(mRig.host->log.texts().contains(QStringLiteral("Directory Change Complete.")));
    const QString listing = FTP::FTPGetDirectory();
    // Line ends in the listing are a bare line feed, with no carriage return.
    QVERIFY(!listing.contains(QLatin1Char('\r')));
    // Empty parts are skipped and the names are sorted, because the server's order is not part of
    // the check.
    QStringList names = listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    QCOMPARE(names, (QStringList{"ZEV900FP0134.hex", "zevfwnotes.rtf"}));
    QVERIFY(FTP::Session->UseNameList);

    // A folder that is not there: false, and the session stays logged on.
    QVERIFY(!FTP::FTPChangeDir(QStringLiteral("/ZEV/missing")));
    QVERIFY(mRig.host->log.error);
    QVERIFY(FTP::FTPChangeDir(QStringLiteral("/ZEV/empty")));
    // An empty folder lists as an empty string, unlike the "ERROR" a refused listing returns.
    QCOMPARE(FTP::FTPGetDirectory(), QString());
    // Only errors and the log-on lines are shown with the trace off.
    for (const QString &line : mRig.host->log.shownTexts())
        QVERIFY2(line.startsWith(QLatin1String("Connect")) || line.startsWith(QLatin1String("Error: 550")), qPrintable(line));
}

void TestFtpRoutines::listingRefused()
{
    Fake fake;
    scriptLogon(fake);
    // The fake server answers PASV with 421, so no data connection opens.
    fake.on(QStringLiteral("PASV"), {Fake::reply("421 No data connections today.")});
    QVERIFY(FTP::FTPLogon());
    // A failed listing comes back as the literal text "ERROR", not as an empty string.
    QCOMPARE(FTP::FTPGetDirectory(), QStringLiteral("ERROR"));
}

// -------------------------------------------------------- the newest name

void TestFtpRoutines::getNewVersion_data()
{
    // lines is the server listing, prefix the firmware name start, local the version the host
    // reports for the local file, and newer and chosen the expected result and name.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<QString>("chosen");

    const QString p = QStringLiteral("ZEV900FP");
    QTest::newRow("no matching line") << QStringList{"readme.txt", "zevfwnotes.rtf", ""} << p << "0134" << false << "";
    // A match ignores letter case and surrounding blanks, and the chosen name keeps the listing's
    // spelling.
    QTest::newRow("letter case and blanks") << QStringList{"  zev900fp0135.HEX "} << p << "0134" << true
                                            << "zev900fp0135.HEX";
    QTest::newRow("newer than the local file") << QStringList{"ZEV900FP0134.hex", "ZEV900FP0135.hex"} << p << "0134"
                                               << true << "ZEV900FP0135.hex";
    QTest::newRow("same as the local file") << QStringList{"ZEV900FP0134.hex", "ZEV900FP0135.hex"} << p << "0135"
                                            << false << "";
    // "135" and "0135" compare equal as numbers, so only a strictly greater version replaces the
    // first match.
    QTest::newRow("equal versions: first listed") << QStringList{"ZEV900FP135.hex", "ZEV900FP0135.hex"} << p << "0134"
                                                  << true << "ZEV900FP135.hex";
    QTest::newRow("no local file") << QStringList{"ZEV900FP0001.hex"} << p << "" << true << "ZEV900FP0001.hex";
    // With another prefix the row expects the comparison to start from 0, so OTHER0002 counts as
    // newer even though local is 9999.
    QTest::newRow("other prefix compares with 0") << QStringList{"OTHER0002.hex"} << "OTHER" << "9999" << true
                                                  << "OTHER0002.hex";
    QTest::newRow("no digits") << QStringList{"ZEV900FP.hex"} << p << "" << false << "";
    // Each of these names holds a path part, shell text, a blank inside the digits or non-ASCII
    // digits, and none may be chosen.
    QTest::newRow("hostile names") << QStringList{"../ZEV900FP0999.hex", "ZEV900FP0999.hex;touch x",
                                                  "ZEV900FP0999.hex/..", "ZEV900FP09 99.hex", "ZEV900FP０９９９.hex"}
                                   << p << "0134" << false << "";
    // The five-digit version is skipped, and the next match, 0136, is chosen over the local 0134.
    QTest::newRow("version beyond 99.99") << QStringList{"ZEV900FP10000.hex", "ZEV900FP0136.hex"} << p << "0134" << true
                                          << "ZEV900FP0136.hex";
}

void TestFtpRoutines::getNewVersion()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, prefix);
    QFETCH(QString, local);
    QFETCH(bool, newer);
    QFETCH(QString, chosen);

    mRig.host->localVersion = local;
    // strFileName is seeded so the test can tell that it changes only when a newer name is found.
    FTP::strFileName = QStringLiteral("before");
    qint64 count = 5;
    QCOMPARE(FTP::FTPGetNewVersion(lines, prefix, QStringLiteral(".hex"), count), newer);
    // The count grows by one when a newer name is found and stays at 5 otherwise.
    QCOMPARE(count, newer ? 6 : 5);
    QCOMPARE(FTP::strFileName, newer ? chosen : QStringLiteral("before"));
}

// --------------------------------------------------------- the file check

void TestFtpRoutines::hexVerifyInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("left");

    const QString name = QStringLiteral("ZEV900FP0135.hex");
    QTest::newRow("valid") << name << hexImage(8) << true << QStringList{} << QStringList{name};
    // Removing the Intel HEX end-of-file record makes the check fail, and the failed file is
    // deleted from the folder.
    QTest::newRow("no end record") << name << hexImage(8).replace(":00000001FF\r\n", "") << false
                                   << QStringList{"\"ZEV900FP0135.hex\" verification failed",
                                                  "End File record was not found",
                                                  "Deleted file \"ZEV900FP0135.hex\""}
                                   << QStringList{};
    // Empty contents mean no file is written, so this row covers a name that is absent from the
    // folder.
    QTest::newRow("missing") << name << QByteArray() << false
                             << QStringList{"\"ZEV900FP0135.hex\" verification failed",
                                            "Cannot Find File: \"<folder>ZEV900FP0135.hex\""}
                             << QStringList{};
}

void TestFtpRoutines::hexVerifyInTheFolder()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(bool, passes);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, left);
    // The local folder is known only at run time, so the placeholder in the expected lines is
    // filled in here.
    shown.replaceInStrings(QStringLiteral("<folder>"), localFolder());

    if (!contents.isEmpty())
        put(localFolder(), name, contents);
    FTP::strFileName = name;
    QCOMPARE(FTP::FTPHexVerify(), passes);
    QCOMPARE(mRig.host->log.shownTexts(), shown);
    if (passes)
        QCOMPARE(mRig.host->log.texts(), QStringList{"\"ZEV900FP0135.hex\" verification succeeded"});
    // A valid file stays in place, and a failed one leaves the folder empty.
    QCOMPARE(entriesIn(localFolder()), left);
}

// ------------------------------------------------------------ the fetches

void TestFtpRoutines::getFileRefusesOtherNames_data()
{
    // Every row is a name the fetch must refuse before any command goes out.
    QTest::addColumn<QString>("name");
    QTest::newRow("up and out") << "../ZEV900FP0999.hex";
    QTest::newRow("shell text") << "ZEV900FP0999.hex;touch pwned";
    // The CR LF would start a second command line on the control connection.
    QTest::newRow("line break") << "ZEV900FP0999.hex\r\nDELE x";
    QTest::newRow("other file") << "passwd";
    // Only the exact lower-case notes name is accepted.
    QTest::newRow("notes in another case") << "ZEVFWNOTES.RTF";
    QTest::newRow("no digits") << "ZEV900FP.hex";
    QTest::newRow("version too long") << "ZEV900FP123456.hex";
    QTest::newRow("empty") << "";
}

void TestFtpRoutines::getFileRefusesOtherNames()
{
    QFETCH(QString, name);
    Fake fake;
    scriptLogon(fake);
    QVERIFY(FTP::FTPLogon());
    // Commands sent during log-on are counted so that anything the fetch sends would show up as
    // extra.
    const int sent = fake.received().size();
    // The log is cleared so that only the refusal line is counted.
    mRig.host->log.clear();

    QVERIFY(!FTP::FTPGetFile(name));
    QCOMPARE(mRig.host->log.shownTexts().size(), 1);
    QVERIFY(mRig.host->log.shownTexts().first().contains(QLatin1String("was not copied")));
    // Even for the name holding CR LF, the shown refusal stays on one line.
    QVERIFY(!mRig.host->log.shownTexts().first().contains(QLatin1Char('\n')));
    // The short wait gives any command that was sent time to reach the fake server before the
    // count is compared.
    QTest::qWait(50);
    QCOMPARE(fake.received().size(), sent);
    QCOMPARE(entriesIn(localFolder()), QStringList{});
}

void TestFtpRoutines::getFileOnlyIntoTheFirmwareFolder()
{
    Fake fake;
    scriptLogon(fake);
    QVERIFY(FTP::FTPLogon());
    QTemporaryDir elsewhere;
    // The local folder is moved outside the firmware folder, so the fetch must refuse it.
    FTP::Session->SetLocalDirectoryPathName(elsewhere.path() + QLatin1Char('/'));
    const int sent = fake.received().size();

    QVERIFY(!FTP::FTPGetFile(QStringLiteral("ZEV900FP0135.hex")));
    QVERIFY(mRig.host->log.shownTexts().last().contains(QLatin1String("is not inside the firmware folder")));
    // A link in the firmware folder is not written through either.
    FTP::Session->SetLocalDirectoryPathName(localFolder());
    // QFile::link makes a symbolic link named like the notes file, pointing at a file that does
    // not exist in the other folder.
    QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target")), localFolder() + QStringLiteral("zevfwnotes.rtf")));
    QVERIFY(!FTP::FTPGetFile(QStringLiteral("zevfwnotes.rtf")));
    QVERIFY(mRig.host->log.shownTexts().last().contains(QLatin1String("symbolic link")));
    QTest::qWait(50);
    QCOMPARE(fake.received().size(), sent);
    // Neither refusal wrote anything, either directly or through the link.
    QCOMPARE(entriesIn(elsewhere.path()), QStringList{});
}

void TestFtpRoutines::nothingNewerFetchesNothing()
{
    Fake fake;
    scriptLogon(fake);
    QVERIFY(FTP::FTPLogon());
    const int sent = fake.received().size();
    mRig.host->log.clear();
    // The local file is already at 0135, the newest version in the listing.
    mRig.host->localVersion = QStringLiteral("0135");
    qint64 count = 0;
    // The call returns true with nothing fetched: the count stays at 0, nothing is logged and no
    // command is sent.
    QVERIFY(FTP::FTPGetNewHexVersion({"ZEV900FP0134.hex", "ZEV900FP0135.hex", "zevfwnotes.rtf"},
                                     QStringLiteral("ZEV900FP"), count));
    QCOMPARE(count, qint64(0));
    QVERIFY(mRig.host->log.lines.isEmpty());
    QCOMPARE(fake.received().size(), sent);
}

void TestFtpRoutines::firmwareWaitsForItsCheck_data()
{
    QTest::addColumn<bool>("swept");
    QTest::newRow("checked at once") << false;
    // Between the fetch and the check, a download into the firmware folder
    // sweeps it: the hidden folder that holds the fetched file is locked,
    // and stays even once it looks long unwritten.
    QTest::newRow("folder swept before the check") << true;
}

void TestFtpRoutines::firmwareWaitsForItsCheck()
{
    QFETCH(bool, swept);
    // 300 records give 4800 data bytes, the file compared byte for byte once checked.
    const QByteArray image = hexImage(300);
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), image);
    FtpServerProcess server(mRig.serverRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    FirmwareServer::m_Address = server.url().toString();
    QVERIFY(FTP::FTPLogon());
    QVERIFY(FTP::FTPChangeDir(QStringLiteral("/ZEV/firmware")));
    // The fetch lands under this folder.
    FTP::Session->SetLocalDirectoryPathName(localFolder());
    // What a program that died in the middle of a fetch left: nobody holds
    // it any more, nobody has written it for long, and the next fetch into
    // the folder removes it.
    QVERIFY(QDir().mkpath(localFolder() + QStringLiteral(".zevftp-Zz9Yy8")));
    put(localFolder() + QStringLiteral(".zevftp-Zz9Yy8/"), QStringLiteral("ZEV900FP0134.hex"), hexImage(100));
    QVERIFY(ZevTest::makeLongUnwritten(localFolder() + QStringLiteral(".zevftp-Zz9Yy8")));

    // log.fileName records the name of the file just fetched.
    QVERIFY(FTP::FTPGetFile(QStringLiteral("ZEV900FP0135.hex")));
    QCOMPARE(mRig.host->log.fileName, QStringLiteral("ZEV900FP0135.hex"));
    QVERIFY(mRig.host->log.shownTexts().contains(QStringLiteral("Copied \"ZEV900FP0135.hex\" from Quorvane")));
    // Fetched, but not in the folder before it has been checked.
    QVERIFY(!QFile::exists(localFolder() + QStringLiteral("ZEV900FP0135.hex")));
    // The folder now holds two entries, and the first is a hidden folder new to this fetch, not
    // the stale one.
    const QStringList held = entriesIn(localFolder());
    QCOMPARE(held.size(), 2);
    QVERIFY2(held.first().startsWith(QLatin1String(".zevftp-")), qPrintable(held.first()));
    QVERIFY(!held.first().startsWith(QLatin1String(".zevftp-Zz9Yy8")));
    if (swept) {
        // The fetch's own folder is aged and swept, and the listing stays the same because that
        // folder is locked.
        QVERIFY(ZevTest::makeLongUnwritten(localFolder() + held.first()));
        FTPLeftovers::sweep(localFolder());
        QCOMPARE(entriesIn(localFolder()), held);
    }

    FTP::strFileName = QStringLiteral("ZEV900FP0135.hex");
    // The check moves the file into the firmware folder and removes its hidden folder, leaving
    // only the firmware file.
    QVERIFY(FTP::FTPHexVerify());
    QCOMPARE(entriesIn(localFolder()), QStringList{"ZEV900FP0135.hex"});
    QFile fetched(localFolder() + QStringLiteral("ZEV900FP0135.hex"));
    QVERIFY(fetched.open(QIODevice::ReadOnly));
    QCOMPARE(fetched.readAll(), image);
    // The session goes on in the firmware folder.
    QCOMPARE(FTP::Session->GetLocalDirectoryPathName(), localFolder());
    // A count of -1 means the name queue is empty.
    QCOMPARE(FTP::Session->GetFileCount(), qint64(-1));
}

void TestFtpRoutines::notesReplaceAnOlderCopy()
{
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 new notes}");
    put(localFolder(), QStringLiteral("zevfwnotes.rtf"), "old notes");
    FtpServerProcess server(mRig.serverRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    FirmwareServer::m_Address = server.url().toString();
    QVERIFY(FTP::FTPLogon());
    QVERIFY(FTP::FTPChangeDir(QStringLiteral("/ZEV/firmware")));

    // The notes file takes no check, so the fetch replaces the old copy directly.
    QVERIFY(FTP::FTPGetFile(QStringLiteral("zevfwnotes.rtf")));
    QCOMPARE(entriesIn(localFolder()), QStringList{"zevfwnotes.rtf"});
    QFile notes(localFolder() + QStringLiteral("zevfwnotes.rtf"));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("{\\rtf1 new notes}"));
    notes.close();

    // Gone from the server: the older copy stays, nothing is left behind.
    QVERIFY(QFile::remove(QDir(serverFolder()).filePath(QStringLiteral("zevfwnotes.rtf"))));
    put(localFolder(), QStringLiteral("zevfwnotes.rtf"), "kept");
    QVERIFY(!FTP::FTPGetFile(QStringLiteral("zevfwnotes.rtf")));
    QVERIFY2(mRig.host->log.shownTexts().last().startsWith(QLatin1String("Error: 550")),
             qPrintable(mRig.host->log.shownTexts().last()));
    QCOMPARE(entriesIn(localFolder()), QStringList{"zevfwnotes.rtf"});
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("kept"));
    // The session is still logged on.
    QVERIFY(FTP::FTPChangeDir(QStringLiteral("/ZEV")));
}

void TestFtpRoutines::fetchOverAProtectedOlderCopy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("replaced");
    const QList<QPair<const char *, QString>> files{{"firmware file", QStringLiteral("ZEV900FP0135.hex")},
                                                    {"release notes", QStringLiteral("zevfwnotes.rtf")}};
    for (const auto &file : files) {
        // Only the writable rows expect the older copy to be replaced.
        QTest::addRow("%s, read-only", file.first) << file.second << 0444 << false;
        QTest::addRow("%s, no access at all", file.first) << file.second << 0000 << false;
        QTest::addRow("%s, writable", file.first) << file.second << 0644 << true;
    }
}

// As a user who may write the firmware folder but not the older copy in
// it: the fetch is refused with the reason and the older copy stays as it
// was, as a copy by hand would refuse it. The fetched file lands in a
// hidden folder of its own and is renamed over the older copy: the check
// of the older copy's name is all that keeps it.
void TestFtpRoutines::fetchOverAProtectedOlderCopy()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(bool, replaced);

    // The .hex rows go through FTPGetNewHexVersion, where the 0135 on the server is newer than the
    // local 0134; the notes rows fetch by name.
    const bool firmware = name.endsWith(QLatin1String(".hex"));
    const QByteArray newer = firmware ? hexImage(300) : QByteArray("{\\rtf1 new notes}");
    put(serverFolder(), name, newer);
    const QByteArray older = firmware ? hexImage(100) : QByteArray("old notes");
    const QString olderPath = localFolder() + name;
    put(localFolder(), name, older);
    // This mode is set before the fetch, and the refused rows expect it unchanged afterwards.
    QCOMPARE(::chmod(QFile::encodeName(olderPath).constData(), mode_t(mode)), 0);
    FtpServerProcess server(mRig.serverRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    FirmwareServer::m_Address = server.url().toString();
    QVERIFY(FTP::FTPLogon());
    QVERIFY(FTP::FTPChangeDir(QStringLiteral("/ZEV/firmware")));
    mRig.host->localVersion = QStringLiteral("0134");

    bool fetched = false;
    {
        // Root may write any file; the test's user may not, here.
        WithoutAccessOverride asUser;
        // If the access override cannot be dropped, the test fails here instead of passing as
        // root.
        QVERIFY(asUser.isValid());
        qint64 count = 0;
        fetched = firmware ? FTP::FTPGetNewHexVersion({name}, QStringLiteral("ZEV900FP"), count)
                           : FTP::FTPGetFile(name);
        if (firmware)
            QCOMPARE(count, qint64(fetched ? 1 : 0));
    }
    QCOMPARE(fetched, replaced);
    // Whether the fetch succeeds or is refused, only the named file remains and no hidden folder
    // is left.
    QCOMPARE(entriesIn(localFolder()), QStringList{name});
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(olderPath).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), replaced ? 0644 : mode);
    // Readable again for a user who is not root.
    QCOMPARE(::chmod(QFile::encodeName(olderPath).constData(), 0644), 0);
    QFile kept(olderPath);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), replaced ? newer : older);
    if (!replaced) {
        const QStringList errors = mRig.host->log.shownTexts().filter(QStringLiteral("Error"));
        // The first error must carry the system's reason and must not end in a doubled full stop.
        QVERIFY2(!errors.isEmpty() && errors.first().contains(QLatin1String("Permission denied"))
                     && !errors.first().endsWith(QLatin1String("..")),
                 qPrintable(errors.join(QLatin1Char('\n'))));
    }
}

// ---------------------------------------------------- sessions and waits

void TestFtpRoutines::newLogonLogsTheOldSessionOff()
{
    FtpServerProcess server(mRig.serverRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    FirmwareServer::m_Address = server.url().toString();
    QVERIFY(FTP::FTPLogon());
    // The QPointer becomes null once the old session object is deleted.
    QPointer<FTPSessionClass> first = FTP::Session;
    QSignalSpy firstEnded(first.data(), &FTPSessionClass::finished);
    mRig.host->log.clear();

    QVERIFY(FTP::FTPLogon());
    QVERIFY(FTP::Session != first);
    // QTRY_VERIFY runs the event loop until the old session is gone or its time runs out.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(firstEnded.size(), 1);
    // The finished signal carries a success flag and the server's closing text.
    QCOMPARE(firstEnded.first(), (QVariantList{true, QStringLiteral("Logoff Complete.")}));
    // The old session leaves quietly: its goodbye must not end the new
    // log-on's wait, nor reach the log.
    QVERIFY(!mRig.host->log.texts().contains(QStringLiteral("Logoff Complete.")));
    // The last shown line is still the new session's connected line.
    QCOMPARE(mRig.host->log.shownTexts().last(), QStringLiteral("Connected to Quorvane server."));
    QVERIFY(FTP::FTPChangeDir(QStringLiteral("/ZEV/firmware")));
}

void TestFtpRoutines::logoffAfterAFailedLogon()
{
    FtpServerProcess server(mRig.serverRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    FirmwareServer::m_Address = server.url().toString();
    // Stopping the server makes the log-on fail with a refused connection.
    server.stop();
    QVERIFY(!FTP::FTPLogon());
    const int lines = mRig.host->log.lines.size();
    FTP::FTPLogoff();
    // The wait gives any delayed report time to arrive before the lines are counted again.
    QTest::qWait(100);
    // Nothing to log off from: no "lost connection" report follows.
    QCOMPARE(mRig.host->log.lines.size(), lines);
    // A failed log-on leaves no session behind.
    QVERIFY(!FTP::Session);

    // A session that is logged on says goodbye.
    Fake fake;
    scriptLogon(fake);
    QVERIFY(FTP::FTPLogon());
    FTP::FTPLogoff();
    QTRY_VERIFY(mRig.host->log.texts().contains(QStringLiteral("Logoff Complete.")));
    // The log-off on the live session sends QUIT as its last command.
    QCOMPARE(fake.received().last(), QStringLiteral("QUIT"));
}

void TestFtpRoutines::routineWhileAnotherWaitsIsRefused()
{
    Fake fake;
    scriptLogon(fake);
    // The CWD reply is held back 500 ms, so the change of folder is still waiting when the timer
    // fires.
    fake.on(QStringLiteral("CWD"), {Fake::pause(500), Fake::reply("250 Here you are.")});
    QVERIFY(FTP::FTPLogon());
    QString nested = QStringLiteral("not run");
    bool nestedLogon = true;
    // At 100 ms the lambda runs inside FTPChangeDir's wait and calls three routines, each of which
    // must be refused.
    QTimer::singleShot(100, this, [&] {
        QVERIFY(FTP::isWaiting());
        nested = FTP::FTPGetDirectory();
        nestedLogon = FTP::FTPLogon();
        FTP::FTPLogoff();
    });
    QVERIFY(FTP::FTPChangeDir(QStringLiteral("/ZEV/firmware")));
    QVERIFY(!FTP::isWaiting());
    QCOMPARE(nested, QStringLiteral("ERROR"));
    QVERIFY(!nestedLogon);
    // Only one connection was made, so the nested log-on never connected.
    QCOMPARE(fake.connectionCount(), 1);
    // No QUIT and no PASV were sent, so neither the nested log-off nor the nested listing reached
    // the server.
    QVERIFY(!fake.received().contains(QStringLiteral("QUIT")));
    QVERIFY(!fake.received().contains(QStringLiteral("PASV")));
    // One refusal line is shown for each of the three nested calls.
    QCOMPARE(mRig.host->log.shownTexts().filter(QStringLiteral("another FTP routine is waiting")).size(), 3);
}

ZEV_TEST_MAIN(TestFtpRoutines)
#include "tst_ftproutines.moc"
