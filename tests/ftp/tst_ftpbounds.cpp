// How long an FTP operation may last: a reply must be complete within the
// session's time-out however many lines a server sends, a reply may grow
// only so far, and the program's FTP routines wait with bounds of their
// own. Against the scripted server: a server that sends continuation lines
// or replies without end, one line every 2 s, a data connection that never
// ends, one that says nothing, steps without data, and a slow link that
// still moves the file.

#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftproutinerig.h"
#include "ftpscriptedrig.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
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
    void waitHasATotalBound_data();
    void waitHasATotalBound();
    void slowTransferGoesOnPastTheTotalBound_data();
    void slowTransferGoesOnPastTheTotalBound();

private:
    RoutineRig mRig;
};

void TestFtpBounds::sessionWithAServerThatKeepsTalking_data()
{
    QTest::addColumn<Fake::Reaction>("greeting");
    QTest::addColumn<Fake::Reaction>("user");
    QTest::addColumn<bool>("eventsInTheLog");
    QTest::addColumn<QString>("text");
    // How long past the time-out the end may come.
    QTest::addColumn<int>("slackMs");

    const QString tooLong = QStringLiteral("Error: The server sent a reply longer than 1 MiB. Ending session.");
    const Fake::Reaction welcome{Fake::reply("220 Ready.")};
    const Fake::Reaction endless{Fake::reply("220-Welcome"), Fake::repeat("220-and more\r\n", 0)};
    const Fake::Reaction slowly{Fake::reply("220-Welcome"), Fake::repeat("220-still here\r\n", 2000)};
    QTest::newRow("continuation lines without end") << endless << Fake::Reaction{} << false << tooLong << 2000;
    // The program's log lets events run inside every line: the lines
    // must not keep the time-out and the end from their turn.
    QTest::newRow("continuation lines without end, events in the log") << endless << Fake::Reaction{} << true
                                                                       << tooLong << 2000;
    QTest::newRow("a continuation line every 2 s") << slowly << Fake::Reaction{} << false << kTimedOut << 2000;
    QTest::newRow("a continuation line every 2 s, events in the log") << slowly << Fake::Reaction{} << true
                                                                      << kTimedOut << 2000;
    QTest::newRow("a 120 every 2 s") << Fake::Reaction{Fake::repeat("120 Ready in a moment.\r\n", 2000)}
                                     << Fake::Reaction{} << false << kTimedOut << 2000;
    // Whole replies as fast as they are read: what one read brought is
    // handled on a turn of the event loop, and what came meanwhile on the
    // next, so the time-out has its turn in between. (One read is some
    // thousand lines, each logged with events run: slow on a busy machine.)
    const Fake::Reaction flood{Fake::repeat("120 Ready in a moment.\r\n", 0)};
    QTest::newRow("120 replies without end") << flood << Fake::Reaction{} << false << kTimedOut << 2000;
    QTest::newRow("120 replies without end, events in the log") << flood << Fake::Reaction{} << true << kTimedOut
                                                                << 6000;
    QTest::newRow("a continuation line every 2 s after USER")
        << welcome << Fake::Reaction{Fake::reply("331-Go on"), Fake::repeat("331-still here\r\n", 2000)} << false
        << kTimedOut << 2000;
}

void TestFtpBounds::sessionWithAServerThatKeepsTalking()
{
    QFETCH(Fake::Reaction, greeting);
    QFETCH(Fake::Reaction, user);
    QFETCH(bool, eventsInTheLog);
    QFETCH(QString, text);
    QFETCH(int, slackMs);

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
    QVERIFY2(elapsed < 3000 + slackMs, qPrintable(QString::number(elapsed)));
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
    // As in the program, the routines run inside the event loop: the
    // session the wait gives up is deleted only once that loop has its turn
    // again, after the next routine has waited. Meanwhile it loses its
    // connection (the scripted server takes the next session in its
    // place), and nothing of that may reach the next wait.
    bool loggedOn = false;
    bool changed = true;
    qint64 elapsed = -1;
    bool sessionDropped = false;
    bool loggedOnAgain = false;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        loggedOn = FTP::FTPLogon();
        if (loggedOn) {
            // A session whose own time-out will not come in this test's life.
            FTP::Session->Timeout = 3600 * 1000;
            QElapsedTimer clock;
            clock.start();
            changed = FTP::FTPChangeDir(QStringLiteral("/ZEV/firmware"));
            elapsed = clock.elapsed();
            sessionDropped = !FTP::Session && !FTP::isWaiting();
            // The next log-on starts afresh.
            FTP::TimeoutSeconds = 60;
            loggedOnAgain = FTP::FTPLogon();
        }
        loop.quit();
    });
    loop.exec();
    QVERIFY(loggedOn);
    QVERIFY(!changed);
    QVERIFY2(elapsed >= 5500 && elapsed < 9000, qPrintable(QString::number(elapsed)));
    QVERIFY(sessionDropped);
    QVERIFY(loggedOnAgain);
    QCOMPARE(mRig.host->log.shownTexts().filter(QStringLiteral("Error")),
             QStringList{QStringLiteral("Error: The FTP operation made no progress for 6 seconds. Ending session.")});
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

void TestFtpBounds::waitHasATotalBound_data()
{
    // Each reply of the listing's steps (PASV, PWD, NLST's 226) sent that
    // long after the one before.
    QTest::addColumn<int>("replyDelayMs");
    // What follows NLST's 150.
    QTest::addColumn<Fake::Reaction>("nlst");
    // The one error logged; none when the listing is to arrive.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    const QString slow = QStringLiteral(
        "Error: The FTP transfer moved less than 1024 bytes a second for 1 seconds. Ending session.");
    const QString notEnded = QStringLiteral("Error: The FTP operation did not end within 10 seconds. Ending session.");
    // A listing that never ends: each byte keeps the session's time-out
    // and the wait's quiet bound from running out, but the wait as a whole
    // still has an end, and says the transfer was too slow.
    QTest::newRow("a listing one byte every 300 ms")
        << 0 << Fake::Reaction{Fake::dataRepeat("x", 300)} << slow << 9500 << 12000;
    QTest::newRow("a listing at 500 bytes a second from its first byte")
        << 0 << Fake::Reaction{Fake::dataRepeat(QByteArray(50, 'x'), 100)} << slow << 9500 << 12000;
    // A step taken is progress: three steps 2.5 s apart, 7.5 s in all, past
    // the quiet bound (the time-out and 5 s), without data.
    QTest::newRow("a step every 2.5 s, no data")
        << 2500 << Fake::Reaction{Fake::dataClose(), Fake::pause(2500), Fake::reply("226 Listed.")}
        << QString() << 7000 << 9500;
    // Steps without data up to the total bound and past it: nothing moved,
    // so the operation did not end.
    QTest::newRow("a step every 2.5 s, no data, then silence")
        << 2500 << Fake::Reaction{Fake::dataClose()} << notEnded << 9500 << 12000;
}

void TestFtpBounds::waitHasATotalBound()
{
    QFETCH(int, replyDelayMs);
    QFETCH(Fake::Reaction, nlst);
    QFETCH(QString, text);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    Fake fake;
    mRig.scriptLogon(fake);
    FTP::TimeoutSeconds = 1;
    QVERIFY(FTP::FTPLogon());
    // A session whose own time-out will not come in this test's life: the
    // wait's bounds alone are at stake.
    FTP::Session->Timeout = 3600 * 1000;
    const auto later = [replyDelayMs](const Fake::Action &action) {
        return replyDelayMs > 0 ? Fake::Reaction{Fake::pause(replyDelayMs), action} : Fake::Reaction{action};
    };
    fake.on(QStringLiteral("PASV"), later(Fake::passive()));
    fake.on(QStringLiteral("PWD"), later(Fake::reply("257 \"/ZEV\" is the current directory.")));
    fake.on(QStringLiteral("NLST"), Fake::Reaction{Fake::reply("150 Here it comes.")} + nlst);
    QElapsedTimer clock;
    clock.start();
    const QString listing = FTP::FTPGetDirectory();
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= minMs && elapsed < maxMs, qPrintable(QString::number(elapsed)));
    const QStringList errors = mRig.host->log.shownTexts().filter(QStringLiteral("Error"));
    if (text.isEmpty()) {
        QCOMPARE(errors, QStringList());
        QCOMPARE(listing, QString());
        QVERIFY(FTP::Session);
    } else {
        QCOMPARE(listing, QStringLiteral("ERROR"));
        QCOMPARE(errors, QStringList{text});
        QVERIFY(!FTP::Session);
    }
    QVERIFY(!FTP::isWaiting());
    FTP::TimeoutSeconds = 60;
}

void TestFtpBounds::slowTransferGoesOnPastTheTotalBound_data()
{
    QTest::addColumn<bool>("trickleAtTheEnd");
    QTest::newRow("a usable rate to the end") << false;
    QTest::newRow("a usable rate, then a trickle") << true;
}

void TestFtpBounds::slowTransferGoesOnPastTheTotalBound()
{
    // The release notes on a slow link: 8 KiB every 100 ms, for longer
    // than the wait's total bound. While the transfer keeps a usable rate
    // it is not cut off; once it trickles, it is, a time-out later.
    QFETCH(bool, trickleAtTheEnd);

    Fake fake;
    mRig.scriptLogon(fake);
    fake.on(QStringLiteral("PASV"), {Fake::passive()});
    fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
    const QByteArray chunk(8 * 1024, 'n');
    constexpr int kChunks = 115;
    Fake::Reaction retr{Fake::reply("150 Here it comes.")};
    for (int i = 0; i < kChunks; ++i)
        retr << Fake::dataSend(chunk) << Fake::pause(100);
    if (trickleAtTheEnd)
        retr << Fake::dataRepeat("x", 300);
    else
        retr << Fake::dataClose() << Fake::reply("226 Transfer complete.");
    fake.on(QStringLiteral("RETR"), retr);
    FTP::TimeoutSeconds = 1;
    QVERIFY(FTP::FTPLogon());
    QElapsedTimer clock;
    clock.start();
    const bool fetched = FTP::FTPGetFile(FTP::releaseNotesName());
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed > 11000, qPrintable(QString::number(elapsed)));
    const QStringList errors = mRig.host->log.shownTexts().filter(QStringLiteral("Error"));
    QFile kept(QDir(mRig.localFolder()).filePath(FTP::releaseNotesName()));
    if (trickleAtTheEnd) {
        QVERIFY(!fetched);
        QVERIFY2(elapsed < 11000 + 4000, qPrintable(QString::number(elapsed)));
        QCOMPARE(errors, QStringList{QStringLiteral(
                             "Error: The FTP transfer moved less than 1024 bytes a second for 1 seconds. Ending session.")});
        QVERIFY(!FTP::Session);
        QVERIFY(!kept.exists());
    } else {
        QVERIFY(fetched);
        QCOMPARE(errors, QStringList());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), chunk.repeated(kChunks));
    }
    QVERIFY(!FTP::isWaiting());
    FTP::TimeoutSeconds = 60;
}

ZEV_TEST_MAIN(TestFtpBounds)
#include "tst_ftpbounds.moc"
