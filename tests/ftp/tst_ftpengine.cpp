// The session's step engine against the scripted server: reading replies,
// echoing commands, starting and ending operations, time-outs, refusals.

#include "ftp/ftpcommandsocket.h"
#include "ftp/ftpsessionclass.h"

#include "fakeftpserver.h"
#include "ftpsessionrig.h"
#include "recordingftplog.h"
#include "zevtest.h"

#include <QtTest>

#include <memory>

using Fake = FakeFtpServer;

namespace {

// The final text of every successful log-on.
const QString kConnected = QStringLiteral("Connected to Quorvane server.");
// The final text and log line when a reply does not come within the session's Timeout.
const QString kTimedOut = QStringLiteral("Error: The connection timed out. Ending session.");

// A full session with a machine of its own: the shared log-on and folder
// steps, a forced NOOP, a local step and the closing QUIT.
class FullSessionProbe : public FTPSessionClass
{
public:
    using FTPSessionClass::FTPSessionClass;
    // The session checks a download's queued names before it connects.
    bool StartProbe()
    {
        // GetFile will not start without a queued name, so one is added first.
        AddFileName(QStringLiteral("probe.bin"));
        return startOperation(FTPOperation::GetFile);
    }

protected:
    // Other operations keep the base class's handling. For GetFile, the shared log-on and folder
    // steps and the QUIT step each return true when they took the reply, and only the rest reaches
    // the local chain LOOP, WAIT, LOCAL.
    void dispatchReply(const QString &line, qint64 code) override
    {
        if (operation() != FTPOperation::GetFile) {
            FTPSessionClass::dispatchReply(line, code);
            return;
        }
        if (runSessionPrologue(line, code) || runQuitStep(line, code))
            return;
        if (atStep("LOOP")) {
            // In fullSession this step puts "FORCENOOP" in the log and sends NOOP to the server.
            NextFTPStep(QStringLiteral("WAIT"), QStringLiteral("FORCENOOP"), QStringLiteral("Forced"));
        } else if (atStep("WAIT")) {
            // Only a 200 moves on. Any other reply ends the operation as an error that quotes the
            // line.
            if (code == 200)
                NextFTPStep(QStringLiteral("LOCAL"), QStringLiteral("noop"), QString());
            else
                failReply(line);
        } else if (atStep("LOCAL")) {
            // Reads the queued name, and then QUIT goes out with the text that finished reports
            // once the session ends.
            GetNextFileName();
            sendQuit(QStringLiteral("File Transfer Complete."));
        } else {
            // A step name that the chain does not know ends the operation.
            failUnknownStep();
        }
    }
};

// A session that talks to the scripted server, logged on as "zev".
struct Rig : FtpSessionRig
{
    // The factory builds the probe, so GetFile runs the chain above. USER, PASS and QUIT get
    // default replies here, and tests replace them with their own fake.on calls.
    Rig()
        : FtpSessionRig([](FTPLogSink *log) { return std::make_unique<FullSessionProbe>(log); })
    {
        fake.listen();
        session().SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("zev"), QStringLiteral("s3cret"));
        session().CommandPort = fake.port();
        fake.on(QStringLiteral("USER"), {Fake::reply("331 Password required.")});
        fake.on(QStringLiteral("PASS"), {Fake::reply("230 Logged in.")});
        fake.on(QStringLiteral("QUIT"), {Fake::reply("221 Goodbye.")});
    }

    // The cast holds because the factory in the constructor always makes a FullSessionProbe.
    FullSessionProbe &probe() { return static_cast<FullSessionProbe &>(session()); }
    // Log-on counts only if run() accepts the started operation and the session then reports
    // success.
    bool logOn() { return run(session().Logon()) && lastSuccess(); }

    Fake fake;
};

// Returns its argument unchanged, so a brace list in a data row gets the QList<QByteArray> type
// the column expects.
QList<QByteArray> chunks(const QList<QByteArray> &pieces)
{
    return pieces;
}

} // namespace

// QTest columns of these types need them registered as metatypes.
Q_DECLARE_METATYPE(QList<QByteArray>)
Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

class TestFtpEngine : public QObject
{
    Q_OBJECT
private slots:
    void greetings_data();
    void greetings();
    void echoOrder();
    void startsOnTheNextTurn();
    void secondOperationIsRefused();
    void lateRepliesAreIgnored();
    void repeatedSuccessReportsOnce();
    void timeOutClosesTheConnection();
    void commandInjection_data();
    void commandInjection();
    void textTheEncodingCannotCarry();
    void overlongReplyLine();
    void logOff_data();
    void logOff();
    void userLoggedOnWithoutPassword();
    void connectionRefused();
    void serverClosesWhileIdle();
    void onSessionOperationWithoutConnection();
    void eventsRunInsideLogLines();
    void replyArrivingWhileTheLogWaits();
    void sessionDeletedFromFinished();
    void sessionDeletedWhileLogging();
    void fullSession_data();
    void fullSession();
};

void TestFtpEngine::greetings_data()
{
    // pieces are sent one by one with a 30 ms pause between them, so replies arrive in separate
    // reads. nt is the NT flag the greeting should leave behind.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("nt");

    QTest::newRow("single line") << chunks({"220 Ready.\r\n"}) << true << kConnected << false;
    QTest::newRow("multi-line") << chunks({"220-Welcome\r\n220-to the test\r\n220 Ready.\r\n"}) << true << kConnected
                                << false;
    // The code, the multi-line marker and the CR LF are split across reads, so the line can only
    // be understood once the pieces are joined.
    QTest::newRow("split across reads") << chunks({"22", "0-Wel", "come\r\n220 Re", "ady.\r", "\n"}) << true
                                        << kConnected << false;
    QTest::newRow("bare code") << chunks({"220\r\n"}) << true << kConnected << false;
    // A 120 reply is only a delay: the session keeps waiting and logs on after the 220.
    QTest::newRow("120 then 220") << chunks({"120 Ready in a moment.\r\n", "220 Ready.\r\n"}) << true << kConnected
                                  << false;
    // The server name in the final 220 line sets NT. The next row shows that the same word only in
    // an earlier line does not.
    QTest::newRow("Microsoft in the last line")
        << chunks({"220-Hello\r\n220 MICROSOFT FTP Service\r\n"}) << true << kConnected << true;
    QTest::newRow("Microsoft only in an earlier line")
        << chunks({"220-Microsoft inside\r\n220 Ready.\r\n"}) << true << kConnected << false;
    // A refused greeting ends with "Error: " plus the line and a "\n", and nothing is sent to the
    // server.
    QTest::newRow("530 turns the client away")
        << chunks({"530 Not allowed.\r\n"}) << false << "Error: 530 Not allowed.\n" << false;
    QTest::newRow("421 turns the client away")
        << chunks({"421 Too many users.\r\n"}) << false << "Error: 421 Too many users.\n" << false;
    QTest::newRow("line without a code") << chunks({"Hello there\r\n"}) << false << "Error: Hello there\n" << false;
    // The rest of the unread buffer is quoted as it came, still ending in its CR LF.
    QTest::newRow("the rest of the buffer is quoted")
        << chunks({"421 Busy.\r\n421 Still busy.\r\n"}) << false << "Error: 421 Busy.\n421 Still busy.\r\n" << false;
}

void TestFtpEngine::greetings()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, success);
    QFETCH(QString, text);
    QFETCH(bool, nt);

    Rig rig;
    Fake::Reaction greeting;
    // Each piece is followed by a pause, so the greeting reaches the session in parts.
    for (const QByteArray &piece : pieces)
        greeting << Fake::send(piece) << Fake::pause(30);
    rig.fake.setGreeting(greeting);
    QVERIFY(rig.session().Logon());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), text);
    QCOMPARE(rig.lastSuccess(), success);
    QCOMPARE(rig.session().NT, nt);
    QCOMPARE(rig.log.done, success);
    QCOMPARE(rig.log.error, !success);
    if (success)
        QCOMPARE(rig.fake.received(), QStringList({"USER zev", "PASS s3cret"}));
    else
        QVERIFY(rig.fake.received().isEmpty());
    // However the greeting ends, finished comes exactly once.
    QCOMPARE(rig.endings(), 1);
}

void TestFtpEngine::echoOrder()
{
    Rig rig;
    rig.log.host = QStringLiteral("ftp.quorvane.test");
    QVERIFY(rig.logOn());
    // Order and verbosity of every log line. Only the connecting and connected texts are
    // non-verbose. PASS is logged without its argument, while the password still goes over the
    // wire.
    const QString connecting =
        QStringLiteral("Connecting to ftp.quorvane.test. Please be patient, this takes a few seconds.");
    const QList<RecordingFtpLog::Line> expected{
        {connecting, false},
        {"220 Fake server ready.", true},
        {"USER zev", true},
        {"Send UserID", true},
        {"331 Password required.", true},
        {"PASS", true},
        {"Send Password", true},
        {"230 Logged in.", true},
        {kConnected, false},
    };
    QCOMPARE(rig.log.lines.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(rig.log.lines.at(i).text, expected.at(i).text);
        QCOMPARE(rig.log.lines.at(i).verbose, expected.at(i).verbose);
    }
    QVERIFY(!rig.log.all().contains(QLatin1String("s3cret")));
    QVERIFY(rig.fake.receivedBytes().contains("PASS s3cret\r\n"));
    // The session type and step of the last operation stay readable after it ends.
    QCOMPARE(rig.session().GetFTPSessionType(), QStringLiteral("Logon"));
    QCOMPARE(rig.session().GetCurrentFTPStep(), QStringLiteral("PASS"));
}

// Logon only schedules the work, so nothing is logged or connected when it returns. A spy made
// afterwards still sees the single finished signal.
void TestFtpEngine::startsOnTheNextTurn()
{
    Rig rig;
    QVERIFY(rig.session().Logon());
    // Nothing has happened yet: the caller can still connect to the session.
    QVERIFY(rig.session().isBusy());
    QVERIFY(rig.log.lines.isEmpty());
    QVERIFY(rig.session().commandSocket() == nullptr);
    QSignalSpy lateSpy(rig.get(), &FTPSessionClass::finished);
    QVERIFY(rig.waitForEnd());
    QCOMPARE(lateSpy.count(), 1);
    QVERIFY(!rig.session().isBusy());
}

// While a log-on runs, every further start returns false and logs a refusal that names the
// operation. The refusal does not set the log's error flag.
void TestFtpEngine::secondOperationIsRefused()
{
    Rig rig;
    QVERIFY(rig.session().Logon());
    QVERIFY(!rig.session().Logon());
    QVERIFY(!rig.session().Logoff());
    const QString refusal =
        QStringLiteral("Error: Logoff was not started: another FTP operation is still running.");
    QVERIFY(rig.log.shownTexts().contains(refusal));
    QVERIFY(!rig.log.error);
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), kConnected);
    // The running log-on was not disturbed, and the session is free again.
    QVERIFY(rig.session().Logoff());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), QStringLiteral("Logoff Complete."));
    QCOMPARE(rig.endings(), 2);
}

// The 530 ends the log-on. The 331 in the same packet is logged but answers no command, so PASS is
// never sent and QUIT later gets its own 221.
void TestFtpEngine::lateRepliesAreIgnored()
{
    Rig rig;
    rig.fake.on(QStringLiteral("USER"), {Fake::send("530 Not you.\r\n331 Password required.\r\n")});
    QVERIFY(rig.session().Logon());
    QVERIFY(rig.waitForEnd());
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), QStringLiteral("Error: 530 Not you.\n331 Password required.\r\n"));
    // The 331 behind the refusal is echoed but sends no password; the
    // connection stays open and the next operation gets its own reply.
    QVERIFY(rig.session().Logoff());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), QStringLiteral("Logoff Complete."));
    QCOMPARE(rig.fake.received(), QStringList({"USER zev", "QUIT"}));
    QVERIFY(rig.log.texts().contains(QStringLiteral("331 Password required.")));
    QCOMPARE(rig.endings(), 2);
}

// The second 230 is logged after the operation has ended, and it must not produce a second
// connected text or a second ending.
void TestFtpEngine::repeatedSuccessReportsOnce()
{
    Rig rig;
    rig.fake.on(QStringLiteral("PASS"), {Fake::send("230 Logged in.\r\n230 Logged in again.\r\n")});
    QVERIFY(rig.logOn());
    QVERIFY(rig.session().Logoff());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), QStringLiteral("Logoff Complete."));
    QCOMPARE(rig.log.shownTexts().count(kConnected), 1);
    QCOMPARE(rig.endings(), 2);
}

// Timeout is in milliseconds. The check against 950 leaves some slack for timer precision.
void TestFtpEngine::timeOutClosesTheConnection()
{
    Rig rig;
    rig.session().Timeout = 1000;
    rig.fake.on(QStringLiteral("USER"), {});
    QElapsedTimer clock;
    clock.start();
    QVERIFY(rig.session().Logon());
    QVERIFY(rig.waitForEnd());
    QVERIFY(clock.elapsed() >= 950);
    QVERIFY(!rig.lastSuccess());
    QCOMPARE(rig.lastText(), kTimedOut);
    QVERIFY(rig.log.shownTexts().contains(kTimedOut));
    // The reply still owed must not answer a later command.
    QTRY_VERIFY(!rig.fake.isConnected());
    // The connection was closed by the time-out, so the log-off ends with "Connection Lost.".
    QVERIFY(rig.session().Logoff());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), QStringLiteral("Connection Lost."));
    QCOMPARE(rig.endings(), 2);
}

// sent is what the server must have received before the QUIT. A bad user name stops USER itself,
// while a bad password still lets USER go out.
void TestFtpEngine::commandInjection_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("CR LF in the user name") << "zev\r\nDELE x" << "s3cret" << QStringList();
    QTest::newRow("LF in the user name") << "zev\nDELE x" << "s3cret" << QStringList();
    QTest::newRow("CR in the user name") << "zev\rDELE x" << "s3cret" << QStringList();
    QTest::newRow("NUL in the user name") << QStringLiteral("zev") + QChar(0) + QStringLiteral("x") << "s3cret"
                                          << QStringList();
    QTest::newRow("CR LF in the password") << "zev" << "s3cret\r\nDELE x" << QStringList({"USER zev"});
}

void TestFtpEngine::commandInjection()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QStringList, sent);

    Rig rig;
    rig.session().SetLoginInfo(QStringLiteral("127.0.0.1"), user, password);
    QVERIFY(rig.session().Logon());
    QVERIFY(rig.waitForEnd());
    QVERIFY(!rig.lastSuccess());
    // The refused command ends the operation as an error, and none of its bytes reach the server.
    QCOMPARE(rig.lastText(), QStringLiteral("Error: A command holding a line break or a NUL character was not sent."));
    QVERIFY(rig.log.error);
    // Nothing of the command went out: the next one is the server's next line.
    QVERIFY(rig.session().Logoff());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.fake.received(), sent + QStringList({"QUIT"}));
    QVERIFY(!rig.fake.receivedBytes().contains("DELE"));
    QVERIFY(!rig.log.all().contains(QLatin1String("DELE")));
}

// The default encoding cannot hold the euro sign in the user name, so USER is not sent at all.
void TestFtpEngine::textTheEncodingCannotCarry()
{
    Rig rig;
    rig.session().SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("z\u20acv"), QStringLiteral("s3cret"));
    QVERIFY(rig.session().Logon());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), QStringLiteral(
                                 "Error: A command holding characters the server's text encoding cannot carry was "
                                 "not sent."));

    // With UTF-8 set, the same name goes out as its UTF-8 bytes and the log-on succeeds.
    rig.session().SetServerEncoding(QStringConverter::Utf8);
    QVERIFY(rig.logOn());
    QVERIFY(rig.fake.receivedBytes().contains("USER z\xe2\x82\xac" "v\r\n"));
}

void TestFtpEngine::overlongReplyLine()
{
    Rig rig;
    // 70 KiB with no line end goes past the 64 KiB limit on a reply line, so the session ends and
    // closes the connection.
    rig.fake.setGreeting({Fake::send("220 " + QByteArray(70 * 1024, 'x'))});
    QVERIFY(rig.session().Logon());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), QStringLiteral("Error: The server sent a reply line longer than 64 KiB. Ending session."));
    QTRY_VERIFY(!rig.fake.isConnected());
}

void TestFtpEngine::logOff_data()
{
    QTest::addColumn<Fake::Reaction>("reaction");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    // A 221 in any form, or a close with no reply, counts as a successful log-off. A 500 is an
    // error, and an empty reaction runs into the one-second time-out.
    QTest::newRow("221") << Fake::Reaction{Fake::reply("221 Goodbye.")} << true << "Logoff Complete.";
    QTest::newRow("221 and close") << Fake::Reaction{Fake::reply("221 Goodbye."), Fake::close()} << true
                                   << "Logoff Complete.";
    QTest::newRow("close without a reply") << Fake::Reaction{Fake::close()} << true << "Logoff Complete.";
    QTest::newRow("multi-line 221") << Fake::Reaction{Fake::send("221-Bye\r\n221 Goodbye.\r\n")} << true
                                    << "Logoff Complete.";
    QTest::newRow("500 is an error") << Fake::Reaction{Fake::reply("500 No.")} << false << "Error: 500 No.\n";
    QTest::newRow("silence times out") << Fake::Reaction{} << false << kTimedOut;
}

void TestFtpEngine::logOff()
{
    QFETCH(Fake::Reaction, reaction);
    QFETCH(bool, success);
    QFETCH(QString, text);

    Rig rig;
    rig.session().Timeout = 1000;
    rig.fake.on(QStringLiteral("QUIT"), reaction);
    QVERIFY(rig.logOn());
    // The log is cleared after log-on, so only the log-off's own lines and flags are checked.
    rig.log.clear();
    QVERIFY(rig.session().Logoff());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), text);
    QCOMPARE(rig.lastSuccess(), success);
    QCOMPARE(rig.log.done, success);
    QCOMPARE(rig.log.error, !success);
    QVERIFY(rig.log.texts().contains(QStringLiteral("Send Logoff Command")));
    // Two endings: one for the log-on and one for the log-off.
    QCOMPARE(rig.endings(), 2);
}

// A 230 in answer to USER completes the log-on without sending PASS.
void TestFtpEngine::userLoggedOnWithoutPassword()
{
    Rig rig;
    rig.fake.on(QStringLiteral("USER"), {Fake::reply("230 Welcome, no password needed.")});
    QVERIFY(rig.logOn());
    QCOMPARE(rig.lastText(), kConnected);
    QVERIFY(rig.session().Logoff());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.fake.received(), QStringList({"USER zev", "QUIT"}));
}

void TestFtpEngine::connectionRefused()
{
    RecordingFtpLog log;
    FTPSessionClass session(&log);
    // The listener takes a free port and is closed at the end of the block, so connecting to that
    // port is expected to be refused.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    session.SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("zev"), QStringLiteral("s3cret"));
    session.CommandPort = closedPort;
    QSignalSpy spy(&session, &FTPSessionClass::finished);
    QVERIFY(session.Logon());
    QVERIFY(spy.wait(10000));
    // The finished signal carries the success flag first and the final text second.
    QCOMPARE(spy.last().at(0).toBool(), false);
    QCOMPARE(spy.last().at(1).toString(), QStringLiteral("Error: Connection refused"));
    QVERIFY(log.shownTexts().contains(QStringLiteral("Error: Connection refused")));
}

// The server closes 50 ms after the 230, when no operation runs. The session logs the close but
// gives no extra ending and sets no error.
void TestFtpEngine::serverClosesWhileIdle()
{
    Rig rig;
    rig.fake.on(QStringLiteral("PASS"), {Fake::reply("230 Logged in."), Fake::pause(50), Fake::close()});
    QVERIFY(rig.logOn());
    QTRY_VERIFY(rig.log.texts().contains(QStringLiteral("The remote host closed the connection")));
    QCOMPARE(rig.endings(), 1);
    QVERIFY(!rig.log.error);
    QVERIFY(rig.session().Logoff());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), QStringLiteral("Connection Lost."));
    QVERIFY(!rig.lastSuccess());
}

// A log-off with no connection at all ends with this text alone. No operation type is recorded.
void TestFtpEngine::onSessionOperationWithoutConnection()
{
    RecordingFtpLog log;
    FTPSessionClass session(&log);
    QSignalSpy spy(&session, &FTPSessionClass::finished);
    QVERIFY(session.Logoff());
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.last().at(1).toString(), QStringLiteral("Data Socket is no longer active."));
    QCOMPARE(log.shownTexts(), QStringList({"Data Socket is no longer active."}));
    QCOMPARE(session.GetFTPSessionType(), QString());
}

void TestFtpEngine::eventsRunInsideLogLines()
{
    // The program's log lets events run inside every line; the replies that
    // arrive meanwhile wait for the session and come in order.
    Rig rig;
    // The recording log runs the event loop inside every line it writes.
    rig.log.runEvents = true;
    rig.fake.setGreeting({Fake::send("220-One\r\n"), Fake::send("220-Two\r\n"), Fake::send("220 Three\r\n")});
    rig.fake.on(QStringLiteral("USER"), {Fake::reply("331 Password required.")});
    QVERIFY(rig.logOn());
    QVERIFY(rig.session().Logoff());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), QStringLiteral("Logoff Complete."));
    QCOMPARE(rig.fake.received(), QStringList({"USER zev", "PASS s3cret", "QUIT"}));
    const QStringList texts = rig.log.texts();
    QVERIFY(texts.indexOf(QStringLiteral("220-One")) < texts.indexOf(QStringLiteral("220 Three")));
    QVERIFY(texts.indexOf(QStringLiteral("331 Password required.")) < texts.indexOf(QStringLiteral("PASS")));
}

void TestFtpEngine::replyArrivingWhileTheLogWaits()
{
    // The log lets events run long enough for the next reply to arrive
    // while the session still handles the greeting: that reply brings no
    // signal of its own and must still be read.
    class WaitingLog : public RecordingFtpLog
    {
    public:
        // The 150 ms wait after "Send UserID" lets the 331 arrive while the session is still
        // inside this call.
        void writeLine(const QString &text, bool verbose) override
        {
            RecordingFtpLog::writeLine(text, verbose);
            if (text == QLatin1String("Send UserID"))
                QTest::qWait(150);
        }
    };
    WaitingLog log;
    Fake fake;
    QVERIFY(fake.listen());
    fake.on(QStringLiteral("USER"), {Fake::reply("331 Password required.")});
    fake.on(QStringLiteral("PASS"), {Fake::reply("230 Logged in.")});
    FTPSessionClass session(&log);
    session.SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("zev"), QStringLiteral("s3cret"));
    session.CommandPort = fake.port();
    session.Timeout = 2000;
    QSignalSpy spy(&session, &FTPSessionClass::finished);
    QVERIFY(session.Logon());
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.last().at(1).toString(), kConnected);
}

// The session is handed over to a QPointer and deletes itself from its own finished signal. Its
// end is still counted once.
void TestFtpEngine::sessionDeletedFromFinished()
{
    Rig rig;
    rig.log.runEvents = true;
    QPointer<FTPSessionClass> session = rig.release();
    connect(session, &FTPSessionClass::finished, session, [session] { session->deleteLater(); });
    QVERIFY(session->Logon());
    QTRY_VERIFY(session.isNull());
    QTRY_COMPARE(rig.endings(), 1);
}

void TestFtpEngine::sessionDeletedWhileLogging()
{
    // A deleteLater() that reaches the session inside one of its own log
    // lines waits until the session's code has returned.
    class DeletingLog : public RecordingFtpLog
    {
    public:
        void writeLine(const QString &text, bool verbose) override
        {
            RecordingFtpLog::writeLine(text, verbose);
            // The deletion is queued inside the session's own log call, and processEvents then
            // runs events while that call is still on the stack.
            if (text == QLatin1String("Send UserID") && session)
                session->deleteLater();
            QCoreApplication::processEvents();
        }
        QPointer<FTPSessionClass> session;
    };
    DeletingLog log;
    Fake fake;
    QVERIFY(fake.listen());
    fake.on(QStringLiteral("USER"), {Fake::reply("331 Password required.")});
    QPointer<FTPSessionClass> session = new FTPSessionClass(&log);
    log.session = session;
    session->SetLoginInfo(QStringLiteral("127.0.0.1"), QStringLiteral("zev"), QStringLiteral("s3cret"));
    session->CommandPort = fake.port();
    QVERIFY(session->Logon());
    QTRY_VERIFY(session.isNull());
    QVERIFY(log.texts().contains(QStringLiteral("Send UserID")));
}

// folder is the server folder; cwd and quit are the server's reactions to CWD and QUIT. sent is
// every command the server should see.
void TestFtpEngine::fullSession_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<Fake::Reaction>("cwd");
    QTest::addColumn<Fake::Reaction>("quit");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");

    const Fake::Reaction ok{Fake::reply("250 Folder changed.")};
    const QStringList logOn{"USER zev", "PASS s3cret"};
    // With no server folder, the prologue sends no CWD.
    QTest::newRow("no server folder: no CWD")
        << "" << ok << Fake::Reaction{Fake::reply("221 Goodbye.")} << true << "File Transfer Complete."
        << logOn + QStringList({"NOOP", "QUIT"});
    QTest::newRow("server folder")
        << "/pub" << ok << Fake::Reaction{Fake::reply("221 Goodbye.")} << true << "File Transfer Complete."
        << logOn + QStringList({"CWD /pub", "NOOP", "QUIT"});
    // A refused CWD ends the operation at once, so neither NOOP nor QUIT is sent.
    QTest::newRow("folder refused") << "/nowhere" << Fake::Reaction{Fake::reply("550 No such folder.")}
                                    << Fake::Reaction{} << false << "Error: 550 No such folder.\n"
                                    << logOn + QStringList({"CWD /nowhere"});
    // Any reply to QUIT, or a close in its place, ends a full session as a success with the text
    // passed to sendQuit.
    QTest::newRow("any reply to QUIT ends with success")
        << "" << ok << Fake::Reaction{Fake::reply("500 What?")} << true << "File Transfer Complete."
        << logOn + QStringList({"NOOP", "QUIT"});
    QTest::newRow("close at QUIT ends with success") << "" << ok << Fake::Reaction{Fake::close()} << true
                                                     << "File Transfer Complete."
                                                     << logOn + QStringList({"NOOP", "QUIT"});
}

void TestFtpEngine::fullSession()
{
    QFETCH(QString, folder);
    QFETCH(Fake::Reaction, cwd);
    QFETCH(Fake::Reaction, quit);
    QFETCH(bool, success);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);

    Rig rig;
    rig.session().Timeout = 2000;
    rig.session().SetServerDirectoryPathName(folder);
    rig.fake.on(QStringLiteral("CWD"), cwd);
    rig.fake.on(QStringLiteral("NOOP"), {Fake::reply("200 NOOP ok.")});
    rig.fake.on(QStringLiteral("QUIT"), quit);
    QVERIFY(rig.probe().StartProbe());
    QVERIFY(rig.waitForEnd());
    QCOMPARE(rig.lastText(), text);
    QCOMPARE(rig.lastSuccess(), success);
    QTRY_COMPARE(rig.fake.received(), sent);
    // A full session closes its connection at its end, whatever the outcome.
    QVERIFY(rig.session().commandSocket() == nullptr);
    QVERIFY(rig.session().dataSocket() == nullptr);
    QTRY_VERIFY(!rig.fake.isConnected());
    if (success) {
        QVERIFY(rig.log.texts().contains(QStringLiteral("FORCENOOP")));
        QVERIFY(rig.log.texts().contains(QStringLiteral("FTP Session Complete.")));
    }
    // One ending, whatever the outcome.
    QCOMPARE(rig.endings(), 1);
}

ZEV_TEST_MAIN(TestFtpEngine)
#include "tst_ftpengine.moc"
