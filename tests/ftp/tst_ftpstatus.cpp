/*
 * Checks how FTP status reports become log lines and done/error flags, and how the session helpers
 * format byte counts, recognise closing success texts, mask credentials and map operation names.
 * Most tests build an FTPSessionClass on a RecordingFtpLog and drive the session's
 * FTPStatusInstance, then read back the recorded lines, their verbose flag and the log's done and
 * error flags. The last two tests send output through AppFTPLog into an ActivityLog installed in
 * Globals, which must be detached again before the local log is destroyed. init resets Globals and
 * FirmwareServer before every test function, so that flags, addresses and file names set by one
 * test don't carry into the next.
 */
#include "foundation/activitylog.h"
#include "app/appftplog.h"
#include "foundation/globals.h"
#include "firmware/firmwareserver.h"
#include "ftp/ftpoperation.h"
#include "ftp/ftpsessionclass.h"
#include "ftp/ftpstatusclass.h"

#include "recordingftplog.h"
#include "zevtest.h"

#include <QtTest>

// Each private slot is a QtTest test function, and each slot ending in _data supplies the rows for
// the slot of the same name without that suffix.
class TestFtpStatus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void reports_data();
    void reports();
    void firstRetrievalIsAnnouncedOnce();
    void connectingTextNamesTheFirmwareServer();
    void formatBytes_data();
    void formatBytes();
    void successTexts_data();
    void successTexts();
    void masking_data();
    void masking();
    void operationTable();
    void programLogShowsErrorsAndMasksThePassword();
    void programLogKeepsTracesForTheTrace();
};

// QtTest calls this before every test function. The program-log tests set Globals fields and the
// firmware server address, and without this reset those values would change what connectingText
// and the flag checks see in later functions.
void TestFtpStatus::init()
{
    Globals::reset();
    FirmwareServer::reset();
}

// Each row names one FTPStatusClass report method and the text passed to it. It also gives the
// single line expected in the log, whether that line is a verbose trace line, and the done and
// error flags expected on the log afterwards.
void TestFtpStatus::reports_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");    // empty: nothing logged
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<bool>("done");
    QTest::addColumn<bool>("error");

    QTest::newRow("error is always shown")
        << "Error_FTP" << "Error: 550 No such file." << "Error: 550 No such file." << false << false << true;
    // The completion text itself is not logged: it is replaced by a shown line naming the log's
    // fileName, which reports() sets to ZEV900FP0135.hex.
    QTest::newRow("transfer complete names the file")
        << "Successful_FTP" << "File Transfer Complete." << "Copied \"ZEV900FP0135.hex\" from Quorvane" << false
        << true << false;
    // The completion text is recognised without regard to letter case.
    QTest::newRow("transfer complete in any letter case")
        << "Successful_FTP" << "file transfer complete." << "Copied \"ZEV900FP0135.hex\" from Quorvane" << false
        << true << false;
    QTest::newRow("log-on success is shown")
        << "Successful_FTP" << "Connected to Quorvane server." << "Connected to Quorvane server." << false << true
        << false;
    // Success texts other than completion and connection are still logged word for word and still
    // set done, but only as a verbose trace line.
    QTest::newRow("other success is a trace line")
        << "Successful_FTP" << "Logoff Complete." << "Logoff Complete." << true << true << false;
    QTest::newRow("echo is a trace line") << "Response_FTP" << "257 \"/x\" created." << "257 \"/x\" created." << true
                                          << false << false;
    // An empty echo adds no line, so the log stays empty.
    QTest::newRow("empty echo logs nothing") << "Response_FTP" << "" << "" << false << false << false;
    QTest::newRow("status is a trace line")
        << "Status_FTP" << "Send Logoff Command" << "Send Logoff Command" << true << false << false;
    QTest::newRow("connecting text is shown")
        << "Status_FTP" << "Connecting to ftp.example.invalid. Please be patient, this takes a few seconds."
        << "Connecting to ftp.example.invalid. Please be patient, this takes a few seconds." << false << false
        << false;
    // Refusals and notices are shown to the user but leave both done and error false.
    QTest::newRow("refusal is shown but sets no flag")
        << "Rejected_FTP" << "Error: MakeDir was not started: another FTP operation is still running."
        << "Error: MakeDir was not started: another FTP operation is still running." << false << false << false;
    QTest::newRow("notice is shown but sets no flag")
        << "Notice_FTP" << "The connection to the server was lost after the transfer: 421 Timeout."
        << "The connection to the server was lost after the transfer: 421 Timeout." << false << false << false;
    // reports() turns this text into a byte count with toLongLong, so Progress_FTP receives 1024
    // and must log nothing.
    QTest::newRow("progress logs nothing") << "Progress_FTP" << "1024" << "" << false << false << false;
}

// Dispatches on the row's report name. Any name other than the first six falls through to
// Progress_FTP.
void TestFtpStatus::reports()
{
    QFETCH(QString, report);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QFETCH(bool, verbose);
    QFETCH(bool, done);
    QFETCH(bool, error);

    // The status builds the "Copied" and "Connecting" lines from host and fileName, so they are
    // set before the session is created.
    RecordingFtpLog log;
    log.host = QStringLiteral("ftp.example.invalid");
    log.fileName = QStringLiteral("ZEV900FP0135.hex");
    FTPSessionClass session(&log);
    FTPStatusClass &status = *session.FTPStatusInstance;
    if (report == QLatin1String("Error_FTP"))
        status.Error_FTP(text);
    else if (report == QLatin1String("Successful_FTP"))
        status.Successful_FTP(text);
    else if (report == QLatin1String("Response_FTP"))
        status.Response_FTP(text);
    else if (report == QLatin1String("Status_FTP"))
        status.Status_FTP(text);
    else if (report == QLatin1String("Rejected_FTP"))
        status.Rejected_FTP(text);
    else if (report == QLatin1String("Notice_FTP"))
        status.Notice_FTP(text);
    else
        status.Progress_FTP(text.toLongLong());

    // An empty expected line means the log must stay untouched. Otherwise exactly one line must
    // have been written.
    if (line.isEmpty()) {
        QVERIFY(log.lines.isEmpty());
    } else {
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(log.lines.first().text, line);
        QCOMPARE(log.lines.first().verbose, verbose);
    }
    QCOMPARE(log.done, done);
    QCOMPARE(log.error, error);
}

// The first RETR echo, matched without regard to case ("retr" here), is replaced by one shown line
// naming the log's folder. The second RETR is echoed word for word as a verbose trace line, so
// there are two lines in all and the first echo itself never appears.
void TestFtpStatus::firstRetrievalIsAnnouncedOnce()
{
    RecordingFtpLog log;
    log.folder = QStringLiteral("/home/op/Quorvane/ZEV_Firmware/");
    FTPSessionClass session(&log);
    FTPStatusClass &status = *session.FTPStatusInstance;
    status.Response_FTP(QStringLiteral("retr ZEV900FP0135.hex"));
    status.Response_FTP(QStringLiteral("RETR zevfwnotes.rtf"));
    QCOMPARE(log.lines.size(), 2);
    QCOMPARE(log.lines.at(0).text, QStringLiteral("Copying files to \"/home/op/Quorvane/ZEV_Firmware/\""));
    QCOMPARE(log.lines.at(0).verbose, false);
    QCOMPARE(log.lines.at(1).text, QStringLiteral("RETR zevfwnotes.rtf"));
    QCOMPARE(log.lines.at(1).verbose, true);
}

// connectingText names ServerAddress only while the log has no host. Once a host is set, the host
// is named instead.
void TestFtpStatus::connectingTextNamesTheFirmwareServer()
{
    RecordingFtpLog log;
    FTPSessionClass session(&log);
    session.ServerAddress = QStringLiteral("127.0.0.1");
    // Without a firmware server the address connected to is named.
    QCOMPARE(session.connectingText(),
             QStringLiteral("Connecting to 127.0.0.1. Please be patient, this takes a few seconds."));
    log.host = QStringLiteral("ftp.quorvane.test");
    QCOMPARE(session.connectingText(),
             QStringLiteral("Connecting to ftp.quorvane.test. Please be patient, this takes a few seconds."));
}

void TestFtpStatus::formatBytes_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "0 bytes";
    QTest::newRow("1024") << qint64(1024) << "1024 bytes";
    QTest::newRow("1025") << qint64(1025) << "1 KB";
    QTest::newRow("2048") << qint64(2048) << "2 KB";
    QTest::newRow("1048576") << qint64(1048576) << "1024 KB";
    QTest::newRow("1048577") << qint64(1048577) << "1.0 MB";
    QTest::newRow("1572864") << qint64(1572864) << "1.5 MB";
}

void TestFtpStatus::formatBytes()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(FTPStatusClass::FormatBytes(count), text);
}

// Every listed closing text must count as success, and so must the same text in other letter case.
// Abort, error, lost-connection and empty texts must not.
void TestFtpStatus::successTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("success");
    const char *const texts[] = {
        "File has been deleted.", "The file list has been transferred.", "File Transfer Complete.",
        "File Rename Complete.", "The directory has been deleted.", "Directory Transfer Complete.",
        "Directory Change Complete.", "Empty Directory Removed.", "Directory Created.",
        "The working directory has been transferred.", "Connected to Quorvane server.", "Logoff Complete.",
        "Chmod Command Complete.", "System information received.",
    };
    // Each text doubles as its own row name.
    for (const char *text : texts)
        QTest::newRow(text) << QString::fromLatin1(text) << true;
    QTest::newRow("other letter case") << "file transfer complete." << true;
    QTest::newRow("abort is no closing text") << "Transfer Aborted" << false;
    QTest::newRow("error") << "Error: 550 Failed." << false;
    QTest::newRow("connection lost") << "Connection Lost." << false;
    QTest::newRow("empty") << "" << false;
}

void TestFtpStatus::successTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, success);
    QCOMPARE(FTPSessionClass::SuccessfulMessage(text), success);
}

// maskCommand cuts PASS and ACCT down to the upper-cased verb alone, after skipping leading blanks
// and treating a tab as a separator. The verb must be the whole first word, so PASSX, a file named
// PASS.txt and a user named pass are kept as they are, and an empty command stays empty.
void TestFtpStatus::masking_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("shown");
    QTest::newRow("password") << "PASS s3cret" << "PASS";
    QTest::newRow("password in lower case") << "pass s3cret" << "PASS";
    QTest::newRow("account") << "ACCT billing" << "ACCT";
    QTest::newRow("password after a tab") << "PASS\ts3cret" << "PASS";
    QTest::newRow("password after blanks") << "  PASS s3cret" << "PASS";
    QTest::newRow("empty password") << "PASS " << "PASS";
    QTest::newRow("file named like the verb") << "RETR PASS.txt" << "RETR PASS.txt";
    QTest::newRow("file holding the word") << "RETR password.txt" << "RETR password.txt";
    QTest::newRow("user named pass") << "USER pass" << "USER pass";
    QTest::newRow("longer verb") << "PASSX y" << "PASSX y";
    QTest::newRow("empty") << "" << "";
}

void TestFtpStatus::masking()
{
    QFETCH(QString, command);
    QFETCH(QString, shown);
    QCOMPARE(FTPSessionClass::maskCommand(command), shown);
}

// Walks the operation table from begin to end. Each row's name must map back to its operation
// through fromName, also when upper-cased (so lookup ignores case), and through name.
void TestFtpStatus::operationTable()
{
    int count = 0;
    for (const FTPOperations::Info *row = FTPOperations::begin(); row != FTPOperations::end(); ++row) {
        ++count;
        const QString name = QString::fromLatin1(row->name);
        QCOMPARE(FTPOperations::fromName(name), row->operation);
        QCOMPARE(FTPOperations::fromName(name.toUpper()), row->operation);
        QCOMPARE(FTPOperations::name(row->operation), name);
    }
    // The table holds exactly 31 operations, so adding or removing one means changing this count.
    QCOMPARE(count, 31);
    // A name not in the table maps to FTPOperation::None rather than failing.
    QCOMPARE(FTPOperations::fromName(QStringLiteral("NoSuchOperation")), FTPOperation::None);
    QCOMPARE(QString::fromLatin1(FTPOperations::info(FTPOperation::PutDir).firstStep), QStringLiteral("GETFILES"));
    QCOMPARE(QString::fromLatin1(FTPOperations::info(FTPOperation::Logoff).firstStep), QStringLiteral("QUIT"));
}

// Goes through the program's own log path, AppFTPLog into an ActivityLog, with verbose output on
// so that trace lines such as the PASS echo are written at all.
void TestFtpStatus::programLogShowsErrorsAndMasksThePassword()
{
    ActivityLog activity;
    Globals::setActivityLog(&activity);
    Globals::m_Verbose = true;
    // With a firmware server address set, connectingText names that URL's host, not ServerAddress.
    FirmwareServer::m_Address = QStringLiteral("ftp://ftp.quorvane.test/mirror");
    // AppFTPLog takes the file name for the "Copied" line from Globals::FTPFile.
    Globals::FTPFile = QStringLiteral("zevfwnotes.rtf");

    FTPSessionClass session(&AppFTPLog::instance());
    session.ServerAddress = QStringLiteral("127.0.0.1");
    QCOMPARE(session.connectingText(),
             QStringLiteral("Connecting to ftp.quorvane.test. Please be patient, this takes a few seconds."));
    // No connection: the step is echoed, nothing is sent.
    session.NextFTPStep(QStringLiteral("PASS"), QStringLiteral("PASS s3cret"), QStringLiteral("Send Password"));
    session.FTPStatusInstance->Successful_FTP(QStringLiteral("File Transfer Complete."));
    session.FTPStatusInstance->Error_FTP(QStringLiteral("Error: 530 Login incorrect."));

    // The checks look for a leading space and a trailing newline around each text, so they match
    // whole lines after whatever the activity log puts in front of each line.
    const QString text = activity.toPlainText();
    QVERIFY2(!text.contains(QLatin1String("s3cret")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String(" PASS\n")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String(" Send Password\n")));
    QVERIFY(text.contains(QLatin1String(" Copied \"zevfwnotes.rtf\" from Quorvane\n")));
    QVERIFY(text.contains(QLatin1String(" Error: 530 Login incorrect.\n")));
    // Through AppFTPLog, the success and error reports set the global FTPDone and FTPError flags.
    QVERIFY(Globals::FTPDone);
    QVERIFY(Globals::FTPError);
    // Globals keeps a pointer to the activity log, so it is detached before the local ActivityLog
    // goes out of scope.
    Globals::setActivityLog(nullptr);
}

// With verbose off, the reply echo and the status line are trace lines and are left out of the
// program log, while the error still reaches it.
void TestFtpStatus::programLogKeepsTracesForTheTrace()
{
    ActivityLog activity;
    Globals::setActivityLog(&activity);
    Globals::m_Verbose = false;
    FTPSessionClass session(&AppFTPLog::instance());
    session.FTPStatusInstance->Response_FTP(QStringLiteral("220 Ready"));
    session.FTPStatusInstance->Status_FTP(QStringLiteral("Send UserID"));
    session.FTPStatusInstance->Error_FTP(QStringLiteral("Error: The connection timed out. Ending session."));
    const QString text = activity.toPlainText();
    QVERIFY(!text.contains(QLatin1String("220 Ready")));
    QVERIFY(!text.contains(QLatin1String("Send UserID")));
    QVERIFY(text.contains(QLatin1String("Error: The connection timed out. Ending session.")));
    Globals::setActivityLog(nullptr);
}

ZEV_TEST_MAIN(TestFtpStatus)
#include "tst_ftpstatus.moc"
