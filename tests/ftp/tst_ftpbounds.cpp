// How long an FTP operation may last: a reply must be complete within the
// session's time-out however many lines a server sends, a reply may grow
// only so far, and the program's FTP routines wait with bounds of their
// own. Against the scripted server: a server that sends continuation lines
// without end, one line every 2 s, a data connection that never ends, and
// one that says nothing.

#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftproutinerig.h"
#include "ftpscriptedrig.h"
#include "zevtest.h"

#include <QElapsedTimer>
#include <QtTest>

using Fake = FakeFtpServer;

Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

namespace {

const QString kTimedOut = QStringLiteral("Error: The connection timed out. Ending session.");

} // namespace

class TestFtpBounds : public QObject
{
    Q_OBJECT
private slots:
    void init() { mRig.setUp(); }
    void cleanup() { mRig.tearDown(); }

    void sessionWithAServerThatKeepsTalking_data();
    void sessionWithAServerThatKeepsTalking();
    void routinesWithAServerThatKeepsTalking_data();
    void routinesWithAServerThatKeepsTalking();
    void waitWithoutAnyReportIsBounded_data();
    void waitWithoutAnyReportIsBounded();
    void waitHasATotalBound();

private:
    RoutineRig mRig;
};

void TestFtpBounds::sessionWithAServerThatKeepsTalking_data()
{
    QTest::addColumn<Fake::Reaction>("greeting");
    QTest::addColumn<Fake::Reaction>("user");
    QTest::addColumn<bool>("eventsInTheLog");
    QTest::addColumn<QString>("text");

    const QString tooLong = QStringLiteral("Error: The server sent a reply longer than 1 MiB. Ending session.");
    const Fake::Reaction welcome{Fake::reply("220 Ready.")};
    const Fake::Reaction endless{Fake::reply("220-Welcome"), Fake::repeat("220-and more\r\n", 0)};
    const Fake::Reaction slowly{Fake::reply("220-Welcome"), Fake::repeat("220-still here\r\n", 2000)};
    QTest::newRow("continuation lines without end") << endless << Fake::Reaction{} << false << tooLong;
    // The program's log lets events run inside every line: the lines
    // must not keep the time-out and the end from their turn.
    QTest::newRow("continuation lines without end, events in the log") << endless << Fake::Reaction{} << true
                                                                       << tooLong;
    QTest::newRow("a continuation line every 2 s") << slowly << Fake::Reaction{} << false << kTimedOut;
    QTest::newRow("a continuation line every 2 s, events in the log") << slowly << Fake::Reaction{} << true
                                                                      << kTimedOut;
    QTest::newRow("a 120 every 2 s") << Fake::Reaction{Fake::repeat("120 Ready in a moment.\r\n", 2000)}
                                     << Fake::Reaction{} << false << kTimedOut;
    QTest::newRow("a continuation line every 2 s after USER")
        << welcome << Fake::Reaction{Fake::reply("331-Go on"), Fake::repeat("331-still here\r\n", 2000)} << false
        << kTimedOut;
}

void TestFtpBounds::sessionWithAServerThatKeepsTalking()
{
    QFETCH(Fake::Reaction, greeting);
    QFETCH(Fake::Reaction, user);
    QFETCH(bool, eventsInTheLog);
    QFETCH(QString, text);

    FtpScriptedRig rig;
    QVERIFY(rig.listening);
    rig.session().Timeout = 3000;
    rig.log.runEvents = eventsInTheLog;
    rig.fake.setGreeting(greeting);
    if (!user.isEmpty())
        rig.fake.on(QStringLiteral("USER"), user);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(rig.session().Logon());
    QVERIFY(rig.waitForEnd());
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed < 3000 + 2000, qPrintable(QString::number(elapsed)));
    if (text == kTimedOut)
        QVERIFY2(elapsed >= 2800, qPrintable(QString::number(elapsed)));
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), text);
    // One error, and the server is let go.
    QTRY_VERIFY(!rig.fake.isConnected());
    QCOMPARE(rig.endings(), 1);
    QCOMPARE(rig.log.shownTexts().filter(QStringLiteral("Error")).size(), 1);
}

void TestFtpBounds::waitWithoutAnyReportIsBounded_data()
{
    QTest::addColumn<Fake::Reaction>("cwd");
    QTest::newRow("silence") << Fake::Reaction{};
    // Lines that never complete a reply are no sign that the operation
    // moves on.
    QTest::newRow("lines without end")
        << Fake::Reaction{Fake::reply("250-Changing"), Fake::repeat("250-still here\r\n", 300)};
}

void TestFtpBounds::waitWithoutAnyReportIsBounded()
{
    QFETCH(Fake::Reaction, cwd);
    Fake fake;
    mRig.scriptLogon(fake);
    fake.on(QStringLiteral("CWD"), cwd);
    FTP::TimeoutSeconds = 1;
    QVERIFY(FTP::FTPLogon());
    // A session whose own time-out will not come in this test's life.
    FTP::Session->Timeout = 3600 * 1000;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!FTP::FTPChangeDir(QStringLiteral("/ZEV/firmware")));
    QVERIFY2(clock.elapsed() >= 5500 && clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(mRig.host->log.shownTexts().last(),
             QStringLiteral("Error: The FTP operation made no progress for 6 seconds. Ending session."));
    QVERIFY(!FTP::Session);
    QVERIFY(!FTP::isWaiting());
    // The next log-on starts afresh.
    FTP::TimeoutSeconds = 60;
    QVERIFY(FTP::FTPLogon());
}

void TestFtpBounds::routinesWithAServerThatKeepsTalking_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<Fake::Reaction>("talk");
    QTest::addColumn<QString>("text");

    const QString timedOut = QStringLiteral("Error: The connection timed out. Ending session.");
    const QString tooLong = QStringLiteral("Error: The server sent a reply longer than 1 MiB. Ending session.");
    const Fake::Reaction endless{Fake::reply("220-Welcome"), Fake::repeat("220-and more\r\n", 0)};
    const Fake::Reaction slowly{Fake::reply("220-Welcome"), Fake::repeat("220-still here\r\n", 2000)};
    QTest::newRow("log-on, continuation lines without end") << "FTPLogon" << endless << tooLong;
    QTest::newRow("log-on, a continuation line every 2 s") << "FTPLogon" << slowly << timedOut;
    QTest::newRow("folder change, a continuation line every 2 s")
        << "FTPChangeDir" << Fake::Reaction{Fake::reply("250-Changing"), Fake::repeat("250-still here\r\n", 2000)}
        << timedOut;
    QTest::newRow("listing, a continuation line every 2 s")
        << "FTPGetDirectory" << Fake::Reaction{Fake::reply("257-Here"), Fake::repeat("257-still here\r\n", 2000)}
        << timedOut;
}

// One error, in the session's time-out and a few seconds, whatever the
// server keeps sending meanwhile.
void TestFtpBounds::routinesWithAServerThatKeepsTalking()
{
    QFETCH(QString, routine);
    QFETCH(Fake::Reaction, talk);
    QFETCH(QString, text);

    Fake fake;
    mRig.scriptLogon(fake);
    mRig.host->log.runEvents = true;
    FTP::TimeoutSeconds = 3;
    if (routine == QLatin1String("FTPLogon"))
        fake.setGreeting(talk);
    else if (routine == QLatin1String("FTPChangeDir"))
        fake.on(QStringLiteral("CWD"), talk);
    else
        fake.on(QStringLiteral("PWD"), talk);
    fake.on(QStringLiteral("PASV"), {Fake::passive()});
    if (routine != QLatin1String("FTPLogon")) {
        QVERIFY(FTP::FTPLogon());
        mRig.host->log.clear();
    }
    QElapsedTimer clock;
    clock.start();
    if (routine == QLatin1String("FTPLogon"))
        QVERIFY(!FTP::FTPLogon());
    else if (routine == QLatin1String("FTPChangeDir"))
        QVERIFY(!FTP::FTPChangeDir(QStringLiteral("/ZEV/firmware")));
    else
        QCOMPARE(FTP::FTPGetDirectory(), QStringLiteral("ERROR"));
    QVERIFY2(clock.elapsed() < 3000 + 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!FTP::isWaiting());
    // One error, and the server is let go.
    QTRY_VERIFY(!fake.isConnected());
    QCOMPARE(mRig.host->log.shownTexts().filter(QStringLiteral("Error")), QStringList{text});
    QVERIFY(mRig.host->log.error);
    FTP::TimeoutSeconds = 60;
}

void TestFtpBounds::waitHasATotalBound()
{
    // A listing that never ends, one byte at a time: each byte keeps the
    // session's time-out and the wait's own from running out, but the wait
    // as a whole still has an end.
    Fake fake;
    mRig.scriptLogon(fake);
    fake.on(QStringLiteral("PASV"), {Fake::passive()});
    fake.on(QStringLiteral("PWD"), {Fake::reply("257 \"/ZEV\" is the current directory.")});
    fake.on(QStringLiteral("NLST"), {Fake::reply("150 Here it comes."), Fake::dataRepeat("x", 300)});
    FTP::TimeoutSeconds = 1;
    QVERIFY(FTP::FTPLogon());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(FTP::FTPGetDirectory(), QStringLiteral("ERROR"));
    QVERIFY2(clock.elapsed() >= 9500 && clock.elapsed() < 12000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(mRig.host->log.shownTexts().filter(QStringLiteral("Error")),
             QStringList{QStringLiteral("Error: The FTP operation did not end within 10 seconds. Ending session.")});
    QVERIFY(!FTP::Session);
    QVERIFY(!FTP::isWaiting());
    FTP::TimeoutSeconds = 60;
}

ZEV_TEST_MAIN(TestFtpBounds)
#include "tst_ftpbounds.moc"
