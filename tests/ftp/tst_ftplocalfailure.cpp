// A transfer that fails on our side on an open session (the disk fills, the
// last flush fails, the local file cannot be read, a listing passes its
// bound): the failure is reported once, with its own reason; what the
// failure rules keep stays kept; and the server's late answers to the
// transfer (and to the ABOR that ends it) never answer the session's next
// commands: a listing and a download on the same session succeed after it,
// and a command the server refuses fails at once with that refusal.
// The ABOR reaches the server, as its log or the scripted server shows.
// Against pyftpdlib and vsftpd in the four modes; pure-ftpd in active mode
// (plain and TLS); all three in the four modes for a change of folder they
// refuse after the failure; and against the scripted server for the orders a real
// one will not produce on demand: the late answers sent only once the next
// command has come, or never; the next command held after ABOR until the
// server's first completion or refusal (not its preliminary reply), and no
// longer; a server that gives the transfer and ABOR one completion between
// them, as pure-ftpd does, before the next operation's first command is
// answered with 200 or 250 or refused (CWD, PASV, PORT, TYPE, MKD); a SITE
// command or a user's own after that, or after an RFC server's 426 and a
// 226 for ABOR that comes after the command, each with its own answer; and
// a transfer that fails here only after the server has answered it, which
// needs no ABOR at all.

#include "ftp/ftpdatasocket.h"
#include "ftp/ftpsessionclass.h"

#include "diskfaults.h"
#include "fakeftpserver.h"
#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftpscriptedrig.h"
#include "ftptransferrig.h"
#include "zevtest.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

using Fake = FakeFtpServer;

namespace {

const QString kSmall = QStringLiteral("data70001.bin");
// Larger than the sockets between a server and the session hold, so that
// the server is still sending when the disk fills: pure-ftpd answers such a
// transfer, and the ABOR after it, unlike one it has finished.
const QString kMedium = QStringLiteral("thirty-two megabytes.bin");
constexpr int kMediumSize = 32 * 1024 * 1024 + 17;
// The file the session fetches after the failure; "pub" holds it.
const QString kOther = QStringLiteral("release notes.txt");
const QByteArray kOlder = "an older copy";
// Where the disk fills.
constexpr int kFaultAt = 1000001;
const QByteArray kDiskFull = "ENOSPC@" + QByteArray::number(kFaultAt);
// The upload whose local file stops being readable.
const QString kUpload = QStringLiteral("twelve megabytes.bin");
constexpr int kUploadSize = 12 * 1024 * 1024 + 5;

// Where that file stops being readable: past what the network buffers take
// before a server has accepted the data connection (pyftpdlib, given ABOR
// before it has accepted an upload's data connection, starts that upload on
// its next one), and far into the transfer, where a TLS upload has plenty
// on its way when the file fails.
constexpr int kUnreadableAt = 8 * 1024 * 1024 + 1;

enum class Failing { Download, ResumedDownload, TreeDownload, Upload };
// The operation after the failure, by its first command: a download in
// active mode (PORT) or passive mode (PASV), an upload or a deletion
// (TYPE), a change of folder (CWD), a new folder (MKD), a SITE command, a
// user's own command.
enum class Next { Download, PassiveDownload, Upload, Delete, ChangeDir, MakeDir, Site, Direct };

QByteArray firstVerb(Next next)
{
    switch (next) {
    case Next::Download:
        return "PORT";
    case Next::PassiveDownload:
        return "PASV";
    case Next::Upload:
    case Next::Delete:
        return "TYPE";
    case Next::ChangeDir:
        return "CWD";
    case Next::MakeDir:
        return "MKD";
    case Next::Site:
        return "SITE";
    case Next::Direct:
        break;
    }
    return "XCRC";
}

} // namespace

Q_DECLARE_METATYPE(Failing)
Q_DECLARE_METATYPE(Next)
Q_DECLARE_METATYPE(FakeFtpServer::Reaction)

class TestFtpLocalFailure : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void nextOperationsAfterLocalFailure_data();
    void nextOperationsAfterLocalFailure();
    void lateAnswers_data();
    void lateAnswers();
    void oneCompletionForTransferAndAbor_data();
    void oneCompletionForTransferAndAbor();
    void refusalAfterLocalFailure_data();
    void refusalAfterLocalFailure();
    void failureAfterTheServerAnswered_data();
    void failureAfterTheServerAnswered();

private:
    QString served(const QString &path) const { return QDir(mServers.root()).filePath(path); }
    // The listing, then the download of kOther, on the session the failure
    // left; each must get its own answers.
    template<typename Rig>
    void nextOperationsSucceed(Rig &rig, const QString &localFolder);

    FtpAccountServers mServers;
};

void TestFtpLocalFailure::initTestCase()
{
    QString error;
    QVERIFY2(DiskFaults::ready(&error), qPrintable(error));
    QVERIFY2(mServers.start(&error, true, true), qPrintable(error));
    QVERIFY(writeWholeFile(served(QStringLiteral("pub/") + kMedium), FtpFixtureTree::pattern(kMediumSize)));
    QVERIFY(mServers.openForWriting(QStringLiteral("pub/") + kMedium));
}

template<typename Rig>
void TestFtpLocalFailure::nextOperationsSucceed(Rig &rig, const QString &localFolder)
{
    FTPSessionClass &session = rig.session();
    const int endings = rig.endings();
    QVERIFY(rig.run(session.GetDirList()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QVERIFY2(session.DirectoryFileList.contains(kOther), qPrintable(session.DirectoryFileList));
    session.AddFileName(kOther);
    QVERIFY(rig.run(session.GetSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(readWholeFile(QDir(localFolder).filePath(kOther)), FtpFixtureTree::releaseNotes());
    // The failed transfer reported nothing more meanwhile.
    QCOMPARE(rig.endings(), endings + 2);
}

void TestFtpLocalFailure::nextOperationsAfterLocalFailure_data()
{
    struct Fault
    {
        const char *tag;
        Failing failing;
        QString name;
        int size;
        QByteArray flush;
        QByteArray write;
        bool unreadable;
        // The name in the failure's text; the tree download fails on the
        // first of its files that passes the fault's size.
        QString text;
    };
    const QList<Fault> faults{
        {"download, disk full", Failing::Download, kMedium, kMediumSize, {}, kDiskFull, false,
         localWriteError(kMedium, ENOSPC)},
        {"resumed download, disk full", Failing::ResumedDownload, kMedium, kMediumSize, {}, kDiskFull, false,
         localWriteError(kMedium, ENOSPC)},
        // The failure and the server's 226 come in either order.
        {"download, last flush fails", Failing::Download, kSmall, 70001, "EIO", {}, false,
         localWriteError(kSmall, EIO)},
        {"tree download, disk full", Failing::TreeDownload, QString(), 0, {}, kDiskFull, false,
         localWriteError(kMedium, ENOSPC)},
        {"upload, local file cannot be read", Failing::Upload, kUpload, kUploadSize, {}, {}, true,
         QStringLiteral("Error while sending the file: Cannot read local file ") + kUpload + QStringLiteral(". ")
             + QString::fromLocal8Bit(std::strerror(EIO))},
    };
    addModeColumns();
    QTest::addColumn<Failing>("failing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("flush");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("text");
    const auto addFault = [](QTestData &row, const Fault &fault) {
        row << fault.failing << fault.name << fault.size << fault.flush << fault.write << fault.unreadable
            << fault.text;
    };
    addModeRows(faults, addFault);
    // pure-ftpd gives a transfer it could not finish and the ABOR after it
    // one completion between them, and the next command's answer must not
    // be taken for ABOR's: PORT's 200 in active mode (PASV's 227 in passive
    // mode is never taken for it).
    for (bool tls : {false, true})
        addModeRows(FtpServerKind::PureFtpd, false, tls, faults, addFault);
}

void TestFtpLocalFailure::nextOperationsAfterLocalFailure()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(Failing, failing);
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QByteArray, flush);
    QFETCH(QByteArray, write);
    QFETCH(bool, unreadable);
    QFETCH(QString, text);
    if (const QString missing = mServers.unavailable(kind); !missing.isEmpty())
        QSKIP(qPrintable(missing));

    FtpTransferRig rig(mServers.server(kind, tls), passive, tls);
    FTPSessionClass &session = rig.session();
    const QByteArray whole = FtpFixtureTree::pattern(size);
    const QByteArray older = failing == Failing::ResumedDownload ? whole.left(30000)
                             : failing == Failing::Upload        ? whole
                                                                 : kOlder;
    if (!name.isEmpty())
        QVERIFY(writeWholeFile(rig.localPath(name), older));
    // An upload goes to a folder of its own, which also holds the file
    // fetched afterwards.
    QString folder = QStringLiteral("pub");
    if (failing == Failing::Upload) {
        folder = mServers.makeWritableFolder(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(!folder.isEmpty());
        const QString other = folder + QLatin1Char('/') + kOther;
        QVERIFY(writeWholeFile(served(other), FtpFixtureTree::releaseNotes()));
        QVERIFY(mServers.openForWriting(other));
    }
    QVERIFY2(rig.logOnTo(folder), qPrintable(rig.lastText()));
    FtpTestServer &server = mServers.server(kind, tls);
    const int abortsBefore = server.commandsReceived(QStringLiteral("ABOR"));
    const int endings = rig.endings();
    {
        DiskFaults faults(rig.local.path(), flush, write);
        DiskReadFault readFault(unreadable ? "EIO@" + QByteArray::number(kUnreadableAt) : QByteArray());
        switch (failing) {
        case Failing::Download:
            session.AddFileName(name);
            QVERIFY(rig.run(session.GetSingleFile()));
            break;
        case Failing::ResumedDownload:
            session.AddFileName(name);
            QVERIFY(rig.run(session.RestartGetSingleFile()));
            break;
        case Failing::TreeDownload:
            session.SetServerDirectoryPathName(QStringLiteral("/pub"));
            QVERIFY(rig.run(session.GetDir()));
            break;
        case Failing::Upload:
            session.AddFileName(name);
            QVERIFY(rig.run(session.PutSingleFile()));
            break;
        }
    }
    QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), text);
    QCOMPARE(rig.endings(), endings + 1);

    // What the failure rules keep: the older copy, what arrived of a
    // resumed download, the local file of an upload; a tree download keeps
    // the files it completed, and nothing of the one that failed.
    if (failing == Failing::TreeDownload) {
        QDirIterator files(rig.localPath(QStringLiteral("pub")), QDir::Files | QDir::Hidden | QDir::System,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QString relative = QDir(rig.local.path()).relativeFilePath(path);
            QVERIFY2(readWholeFile(path) == readWholeFile(served(relative)), qPrintable(relative));
        }
    } else {
        QCOMPARE(rig.localFiles(), QStringList({name}));
        QVERIFY(readWholeFile(rig.localPath(name))
                == (failing == Failing::ResumedDownload ? whole.left(kFaultAt) : older));
    }
    if (failing == Failing::Upload)
        QVERIFY(readWholeFile(served(folder + QLatin1Char('/') + name)).size() < whole.size());

    nextOperationsSucceed(rig, rig.local.path());

    // Each ABOR the session says it sent reached the server: the server
    // answers the transfer on its own once the data connection closes, so
    // its answers alone do not show it. (No ABOR is needed when the server
    // had answered the transfer before it failed here.)
    const int aborts = int(sentCommands(rig.log, {QStringLiteral("ABOR")}).size());
    QTRY_COMPARE(server.commandsReceived(QStringLiteral("ABOR")) - abortsBefore, aborts);
}

void TestFtpLocalFailure::lateAnswers_data()
{
    // The session's next command must come only once the server has
    // answered after ABOR: heldFor is how many lines of that answer it
    // waits for at least (0: not looked at), and promptly says that it
    // comes well inside the grace once the answer is in.
    QTest::addColumn<int>("heldFor");
    QTest::addColumn<bool>("promptly");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<Fake::Reaction>("transfer");
    QTest::addColumn<Fake::Reaction>("abor");
    QTest::addColumn<QByteArray>("flush");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<QString>("text");

    const QString retr = QStringLiteral("RETR");
    const QByteArray medium = FtpFixtureTree::pattern(kMediumSize);
    // What follows comes only once the session has sent its next command:
    // the next operation's first one.
    const Fake::Action next = Fake::awaitCommand("PASV");
    const QString diskFull = localWriteError(kMedium, ENOSPC);
    const Fake::Reaction cutOff{Fake::reply("150 Sending."), Fake::dataSend(medium), Fake::dataAwaitClientClose()};
    const auto lateAfterCutOff = [&](const QByteArray &line) {
        return cutOff + Fake::Reaction{next, Fake::reply(line)};
    };

    QTest::newRow("disk full: 426 and 226 after the next command")
        << 0 << false << retr << lateAfterCutOff("426 Transfer aborted.")
        << Fake::Reaction{Fake::reply("226 Abort successful.")}
        << QByteArray() << kDiskFull << diskFull;
    QTest::newRow("disk full: 150 and 426 after the next command, then 225")
        << 0 << false << retr
        << Fake::Reaction{Fake::dataSend(medium), Fake::dataAwaitClientClose(), next, Fake::reply("150 Sending."),
                          Fake::reply("426 Transfer aborted.")}
        << Fake::Reaction{Fake::reply("225 No transfer to abort.")} << QByteArray() << kDiskFull << diskFull;
    QTest::newRow("disk full: 451 after the next command, ABOR refused")
        << 0 << false << retr << lateAfterCutOff("451 Local error.")
        << Fake::Reaction{Fake::reply("500 Unknown command.")} << QByteArray() << kDiskFull << diskFull;
    // Outside the protocol, but met: ABOR answered with 200.
    QTest::newRow("disk full: 426 after the next command, ABOR answered 200")
        << 0 << false << retr << lateAfterCutOff("426 Transfer aborted.")
        << Fake::Reaction{Fake::reply("200 ABOR done.")} << QByteArray() << kDiskFull << diskFull;
    QTest::newRow("disk full: 426 after the next command, ABOR never answered")
        << 0 << false << retr << lateAfterCutOff("426 Transfer aborted.") << Fake::Reaction{} << QByteArray()
        << kDiskFull << diskFull;
    // A server that lets the transfer go without a word on ABOR.
    QTest::newRow("disk full: only ABOR's 225, after the next command")
        << 0 << false << retr << cutOff
        << Fake::Reaction{next, Fake::reply("225 ABOR command successful; data channel closed.")}
        << QByteArray() << kDiskFull << diskFull;
    QTest::newRow("disk full: nothing answered ever")
        << 0 << false << retr << cutOff << Fake::Reaction{} << QByteArray() << kDiskFull << diskFull;
    QTest::newRow("last flush fails: 226 and 225 after the next command")
        << 0 << false << retr
        << Fake::Reaction{Fake::reply("150 Sending."), Fake::dataSend(medium), Fake::dataClose(), next,
                          Fake::reply("226 Transfer complete.")}
        << Fake::Reaction{Fake::reply("225 No transfer to abort.")} << QByteArray("EIO") << QByteArray()
        << localWriteError(kMedium, EIO);
    QTest::newRow("listing past its bound: 426 and 226 after the next command")
        << 0 << false << QStringLiteral("LIST")
        << Fake::Reaction{Fake::reply("150 Listing."),
                          Fake::dataSend(QByteArray(FTPDataSocket::MaxListingSize + 1, 'x')),
                          Fake::dataAwaitClientClose(), next, Fake::reply("426 Transfer aborted.")}
        << Fake::Reaction{Fake::reply("226 Abort successful.")} << QByteArray() << QByteArray()
        << QStringLiteral("Error while receiving the directory list: The listing is larger than 64 MiB; it was not "
                          "read.");
    // A server still busy sending may read ABOR and what follows in one
    // piece and keep only ABOR: the next command waits for its answer.
    const Fake::Reaction aMomentLater{Fake::pause(300)};
    QTest::newRow("disk full: 426 and 226 a moment after ABOR")
        << 1 << false << retr << cutOff
        << aMomentLater + Fake::Reaction{Fake::reply("426 Transfer aborted."), Fake::reply("226 Abort successful.")}
        << QByteArray() << kDiskFull << diskFull;
    // pure-ftpd's preliminary reply comes a moment before its completion,
    // while it may still be sending: only the completion ends the hold.
    QTest::newRow("disk full: one completion for the transfer and ABOR a moment after ABOR")
        << 2 << false << retr << cutOff
        << aMomentLater + Fake::Reaction{Fake::reply("150 0.004 seconds (measured here), 1355.63 Mbytes per second")}
               + aMomentLater + Fake::Reaction{Fake::reply("226 Since you see this ABOR must've succeeded")}
        << QByteArray() << kDiskFull << diskFull;
    // A server that has sent everything answers ABOR at once: the next
    // command waits for that answer, not for the end of the grace.
    QTest::newRow("disk full: 426 and 226 at once")
        << 1 << true << retr << Fake::Reaction{Fake::reply("150 Sending."), Fake::dataSend(medium)}
        << Fake::Reaction{Fake::reply("426 Transfer aborted."), Fake::reply("226 Abort successful.")}
        << QByteArray() << kDiskFull << diskFull;
}

void TestFtpLocalFailure::lateAnswers()
{
    QFETCH(int, heldFor);
    QFETCH(bool, promptly);
    QFETCH(QString, verb);
    QFETCH(Fake::Reaction, transfer);
    QFETCH(Fake::Reaction, abor);
    QFETCH(QByteArray, flush);
    QFETCH(QByteArray, write);
    QFETCH(QString, text);

    FtpScriptedRig rig;
    QVERIFY(rig.listening);
    QTemporaryDir local;
    FTPSessionClass &session = rig.session();
    // Long enough that the next operations, which may sit out the whole
    // hold after ABOR (1 s) where the server never answers, stay far below
    // half of it on a loaded machine, as a wait for an answer that never
    // comes would not.
    session.Timeout = 8000 * ZevTest::kSanitizerSlowdown;
    session.SetLocalDirectoryPathName(local.path());
    const QString path = QDir(local.path()).filePath(kMedium);
    QVERIFY(writeWholeFile(path, kOlder));
    const Fake::Reaction listing{Fake::reply("150 Listing."), Fake::dataSend(FtpScriptedRig::listing()),
                                 Fake::dataClose(), Fake::reply("226 Listed.")};
    const Fake::Reaction download{Fake::reply("150 Sending."), Fake::dataSend(FtpFixtureTree::releaseNotes()),
                                  Fake::dataClose(), Fake::reply("226 Transfer complete.")};
    rig.fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
    rig.fake.on(QStringLiteral("ABOR"), abor);
    rig.fake.on(QStringLiteral("LIST"), listing);
    rig.fake.on(QStringLiteral("RETR"), download);
    // The failing transfer first, then the verb as above.
    rig.fake.on(verb, transfer);
    rig.fake.thenOn(verb, verb == QLatin1String("LIST") ? listing : download);
    QVERIFY(rig.logOn());
    {
        DiskFaults faults(local.path(), flush, write);
        if (verb == QLatin1String("LIST")) {
            QVERIFY(rig.run(session.GetDirList()));
        } else {
            session.AddFileName(kMedium);
            QVERIFY(rig.run(session.GetSingleFile()));
        }
    }
    QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), text);
    QCOMPARE(readWholeFile(path), kOlder);
    QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList({kMedium}));

    // Nothing waits for answers that may never come: the next operations
    // take far less than the session's time-out.
    QElapsedTimer clock;
    clock.start();
    nextOperationsSucceed(rig, local.path());
    QVERIFY2(clock.elapsed() < session.Timeout / 2, qPrintable(QString::number(clock.elapsed())));

    // The transfer given up was ended with ABOR, sent right after its
    // command. (A server answers the command on its own once the data
    // connection closes, so the answers alone do not show it.)
    const QStringList sent = rig.sentAfterLogOn();
    const qsizetype command = sent.indexOf(QRegularExpression(verb + QStringLiteral("( .*)?")));
    QVERIFY(command >= 0);
    QVERIFY2(sent.value(command + 1) == QLatin1String("ABOR"), qPrintable(sent.join(QLatin1Char('\n'))));
    const qsizetype aborAt = rig.fake.received().indexOf(QStringLiteral("ABOR"));
    QVERIFY2(rig.fake.linesSentBefore(aborAt + 1) - rig.fake.linesSentBefore(aborAt) >= heldFor,
             qPrintable(sent.join(QLatin1Char('\n'))));
    // The server answered ABOR as it came: the next command came on that
    // answer, well before the grace of a second was over.
    if (promptly) {
        const qint64 held = rig.fake.receivedAt(aborAt + 1) - rig.fake.receivedAt(aborAt);
        QVERIFY2(held < 300, qPrintable(QString::number(held)));
    }
}

void TestFtpLocalFailure::oneCompletionForTransferAndAbor_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<Fake::Reaction>("transferEnd");
    QTest::addColumn<Fake::Reaction>("abor");
    QTest::addColumn<bool>("afterNext");
    QTest::addColumn<Next>("next");
    // The command of the next operation that the server refuses, with
    // that refusal; none when it succeeds.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QByteArray>("refusal");

    // pure-ftpd's own lines: after ABOR one preliminary and one completion
    // stand for the transfer and ABOR both.
    const Fake::Reaction pureFtpd{Fake::reply("150 0.015 seconds (measured here), 65.12 Mbytes per second"),
                                  Fake::reply("226 Since you see this ABOR must've succeeded")};
    // Outside the protocol, but met: the transfer's answer, then ABOR's 200.
    const Fake::Reaction abor200{Fake::reply("200 ABOR command successful.")};
    const Fake::Reaction cutOff{Fake::reply("426 Transfer aborted. Data connection closed.")};
    const struct
    {
        const char *verb;
        Next next;
    } nextOperations[] = {{"PORT", Next::Download}, {"TYPE", Next::Upload}, {"CWD", Next::ChangeDir}};
    // Refusals of the next operation's commands, in pure-ftpd's words where
    // it has them: some of them ABOR could get too, and none of them is
    // ABOR's. A deletion sends TYPE before DELE.
    const struct
    {
        const char *tag;
        Next next;
        const char *verb;
        QByteArray refusal;
    } refusals[] = {
        {"CWD refused", Next::ChangeDir, "CWD", "550 Can't change directory to /x: No such file or directory"},
        {"PASV refused", Next::PassiveDownload, "PASV", "500 Unknown command"},
        {"PORT refused", Next::Download, "PORT", "501 Sorry, but I won't connect to ports < 1024"},
        {"TYPE refused", Next::Upload, "TYPE", "504-Unknown TYPE: I\r\n504 TYPE is now 8-bit binary"},
        {"DELE refused", Next::Delete, "DELE", "550 Could not delete release notes.txt: No such file or directory"},
        {"MKD refused", Next::MakeDir, "MKD", "550 Can't create directory: File exists"},
        {"a user's command refused", Next::Direct, "XCRC", "502 Command not implemented."},
    };
    for (bool tls : {false, true}) {
        const char *mode = tls ? "TLS" : "plain";
        for (const auto &operation : nextOperations) {
            QTest::addRow("%s, pure-ftpd's answers, then %s", mode, operation.verb)
                << tls << Fake::Reaction{} << pureFtpd << false << operation.next << QString() << QByteArray();
            QTest::addRow("%s, pure-ftpd's answers after %s", mode, operation.verb)
                << tls << Fake::Reaction{} << pureFtpd << true << operation.next << QString() << QByteArray();
            QTest::addRow("%s, 426 and ABOR answered 200, then %s", mode, operation.verb)
                << tls << cutOff << abor200 << false << operation.next << QString() << QByteArray();
        }
        for (const auto &refused : refusals) {
            QTest::addRow("%s, pure-ftpd's answers, then %s", mode, refused.tag)
                << tls << Fake::Reaction{} << pureFtpd << false << refused.next << QString::fromLatin1(refused.verb)
                << refused.refusal;
        }
        // A command the session does not know may get any answer but
        // ABOR's own: not the 226 that comes after it from a server that
        // answers ABOR late, and not its own 200 after pure-ftpd's one
        // completion.
        QTest::addRow("%s, pure-ftpd's answers, then SITE", mode)
            << tls << Fake::Reaction{} << pureFtpd << false << Next::Site << QString() << QByteArray();
        QTest::addRow("%s, 426, then SITE, then ABOR's 226", mode)
            << tls << cutOff << Fake::Reaction{Fake::reply("226 Abort successful.")} << true << Next::Site
            << QString() << QByteArray();
        QTest::addRow("%s, 426, then a user's command refused, then ABOR's 226", mode)
            << tls << cutOff << Fake::Reaction{Fake::reply("226 Abort successful.")} << true << Next::Direct
            << QStringLiteral("XCRC") << QByteArray("502 Command not implemented.");
    }
}

void TestFtpLocalFailure::oneCompletionForTransferAndAbor()
{
    QFETCH(bool, tls);
    QFETCH(Fake::Reaction, transferEnd);
    QFETCH(Fake::Reaction, abor);
    QFETCH(bool, afterNext);
    QFETCH(Next, next);
    QFETCH(QString, refused);
    QFETCH(QByteArray, refusal);

    FtpScriptedRig rig;
    QVERIFY(rig.listening);
    if (tls)
        rig.useTls();
    QTemporaryDir local;
    FTPSessionClass &session = rig.session();
    session.SetLocalDirectoryPathName(local.path());
    const bool passive = next == Next::PassiveDownload;
    session.PassiveMode = passive;
    const QString path = QDir(local.path()).filePath(kMedium);
    QVERIFY(writeWholeFile(path, kOlder));
    const QString upload = QStringLiteral("upload.txt");
    QVERIFY(writeWholeFile(QDir(local.path()).filePath(upload), FtpFixtureTree::releaseNotes()));

    // pure-ftpd, line for line: its preliminary reply says that it accepted
    // the data connection (passive mode) or connects to port (active mode),
    // and goes on with more when there is more.
    const auto opening = [passive](const QByteArray &port, const QByteArray &more) {
        const QByteArray start = more.isEmpty() ? "150 " : "150-";
        Fake::Reaction lines = passive ? Fake::Reaction{Fake::reply(start + "Accepted data connection")}
                                       : Fake::Reaction{Fake::reply(start + "Connecting to port " + port),
                                                        Fake::active()};
        if (!more.isEmpty())
            lines.append(Fake::reply("150 " + more));
        return lines;
    };
    const QHash<QString, Fake::Reaction> answers{
        {QStringLiteral("PASV"), {Fake::passive()}},
        {QStringLiteral("PORT"), {Fake::reply("200 PORT command successful")}},
        {QStringLiteral("TYPE"), {Fake::reply("200 TYPE is now 8-bit binary")}},
        {QStringLiteral("CWD"), {Fake::reply("250 OK. Current directory is /pub/nested")}},
        {QStringLiteral("SITE"), {Fake::reply("200 Idle time set to 600 seconds")}},
        {QStringLiteral("LIST"), opening("30005", {})
                                     + Fake::Reaction{Fake::dataSend(FtpScriptedRig::listing()), Fake::dataClose(),
                                                      Fake::reply("226-Options: -l"),
                                                      Fake::reply("226 3 matches total")}},
    };
    for (auto answer = answers.cbegin(); answer != answers.cend(); ++answer)
        rig.fake.on(answer.key(), answer.value());
    const Fake::Reaction transferred{Fake::reply("226-File successfully transferred"),
                                     Fake::reply("226 0.001 seconds (measured here), 32.15 Kbytes per second")};
    rig.fake.on(QStringLiteral("RETR"),
                opening("30003", "3072.0 kbytes to download")
                    + Fake::Reaction{Fake::dataSend(FtpFixtureTree::pattern(kMediumSize)), Fake::dataAwaitClientClose()}
                    + transferEnd);
    rig.fake.thenOn(QStringLiteral("RETR"),
                    opening("30004", "0.0 kbytes to download")
                        + Fake::Reaction{Fake::dataSend(FtpFixtureTree::releaseNotes()), Fake::dataClose()}
                        + transferred);
    rig.fake.on(QStringLiteral("STOR"),
                opening("30004", {}) + Fake::Reaction{Fake::dataAwaitClientClose()} + transferred);
    rig.fake.on(QStringLiteral("ABOR"),
                afterNext ? Fake::Reaction{Fake::awaitCommand(firstVerb(next))} + abor : abor);
    QVERIFY(rig.logOn());
    {
        DiskFaults faults(local.path(), QByteArray(), kDiskFull);
        session.AddFileName(kMedium);
        QVERIFY(rig.run(session.GetSingleFile()));
    }
    QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), localWriteError(kMedium, ENOSPC));
    QCOMPARE(readWholeFile(path), kOlder);
    if (!afterNext) {
        // Every answer to the transfer and ABOR has been read before the
        // next operation sends anything.
        const QString last = QString::fromLatin1(abor.last().data.trimmed());
        QTRY_VERIFY(rig.log.texts().contains(last));
    }
    // Refused once, by the next operation, and answered as before after it.
    if (!refused.isEmpty()) {
        rig.fake.on(refused, {Fake::reply(refusal)});
        if (answers.contains(refused))
            rig.fake.thenOn(refused, answers.value(refused));
    }

    QElapsedTimer clock;
    clock.start();
    switch (next) {
    case Next::Download:
    case Next::PassiveDownload:
        session.AddFileName(kOther);
        QVERIFY(rig.run(session.GetSingleFile()));
        break;
    case Next::Upload:
        session.AddFileName(upload);
        QVERIFY(rig.run(session.PutSingleFile()));
        break;
    case Next::Delete:
        session.AddFileName(kOther);
        QVERIFY(rig.run(session.DeleteSingleFile()));
        break;
    case Next::ChangeDir:
        session.SetServerDirectoryPathName(QStringLiteral("/pub/nested"));
        QVERIFY(rig.run(session.ChangeDir()));
        break;
    case Next::MakeDir:
        session.SetServerDirectoryPathName(QStringLiteral("/pub/nested"));
        QVERIFY(rig.run(session.MakeDir()));
        break;
    case Next::Site:
        QVERIFY(rig.run(session.SITECommand(QStringLiteral("IDLE 600"))));
        break;
    case Next::Direct:
        QVERIFY(rig.run(session.DirectCommand(QStringLiteral("XCRC release notes.txt"))));
        break;
    }
    const QString outcome = rig.lastText() + QLatin1Char('\n') + rig.log.all();
    if (refusal.isEmpty()) {
        QVERIFY2(rig.lastSuccess(), qPrintable(outcome));
    } else {
        // The refusal is the operation's answer, taken at once: it is not
        // left waiting for a reply already read until the time-out ends
        // the session.
        QVERIFY2(!rig.lastSuccess(), qPrintable(outcome));
        QVERIFY2(rig.lastText().startsWith(QStringLiteral("Error: ") + QString::fromLatin1(refusal.left(3))),
                 qPrintable(outcome));
        QVERIFY2(clock.elapsed() < session.Timeout / 2, qPrintable(QString::number(clock.elapsed())));
    }
    if (next == Next::Download && refusal.isEmpty())
        QCOMPARE(readWholeFile(QDir(local.path()).filePath(kOther)), FtpFixtureTree::releaseNotes());
    if (next == Next::Upload && refusal.isEmpty())
        QCOMPARE(rig.fake.dataReceived(), FtpFixtureTree::releaseNotes());
    const QStringList sent = rig.sentAfterLogOn();
    QVERIFY2(sent.value(sent.indexOf(QRegularExpression(QStringLiteral("RETR .*"))) + 1) == QLatin1String("ABOR"),
             qPrintable(sent.join(QLatin1Char('\n'))));
    // The session answers every later command with its own answer.
    nextOperationsSucceed(rig, local.path());
}

void TestFtpLocalFailure::refusalAfterLocalFailure_data()
{
    // pyftpdlib and vsftpd answer the transfer and ABOR apart; pure-ftpd
    // gives them one completion, which the refusal must not be taken for
    // the second half of.
    addTransferModes(true);
    for (bool tls : {false, true}) {
        for (bool passive : {true, false})
            QTest::newRow(modeTag(FtpServerKind::PureFtpd, passive, tls).constData())
                << FtpServerKind::PureFtpd << passive << tls;
    }
}

void TestFtpLocalFailure::refusalAfterLocalFailure()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    if (const QString missing = mServers.unavailable(kind); !missing.isEmpty())
        QSKIP(qPrintable(missing));

    FtpTransferRig rig(mServers.server(kind, tls), passive, tls);
    FTPSessionClass &session = rig.session();
    QVERIFY(writeWholeFile(rig.localPath(kMedium), kOlder));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    {
        DiskFaults faults(rig.local.path(), QByteArray(), kDiskFull);
        session.AddFileName(kMedium);
        QVERIFY(rig.run(session.GetSingleFile()));
    }
    QCOMPARE(rig.lastText(), localWriteError(kMedium, ENOSPC));

    // The server refuses the change of folder: that refusal, and not a
    // time-out, ends the operation, at once.
    QElapsedTimer clock;
    clock.start();
    session.SetServerDirectoryPathName(QStringLiteral("/pub/not there"));
    QVERIFY(rig.run(session.ChangeDir()));
    const QString outcome = rig.lastText() + QLatin1Char('\n') + rig.log.all();
    QVERIFY2(!rig.lastSuccess(), qPrintable(outcome));
    QVERIFY2(rig.lastText().startsWith(QStringLiteral("Error: 550")), qPrintable(outcome));
    QVERIFY2(clock.elapsed() < session.Timeout / 2, qPrintable(QString::number(clock.elapsed())));
    nextOperationsSucceed(rig, rig.local.path());
}

void TestFtpLocalFailure::failureAfterTheServerAnswered_data()
{
    QTest::addColumn<QByteArray>("flush");
    QTest::addColumn<QByteArray>("close");
    // The 226 comes as soon as the data connection is closed, long before
    // the held flush ends; the commit asks for the file's close only once
    // the 226 is in.
    QTest::newRow("last flush fails after the 226") << QByteArray("sleep=600,EIO") << QByteArray();
    QTest::newRow("commit fails after the 226") << QByteArray() << QByteArray("EIO");
}

void TestFtpLocalFailure::failureAfterTheServerAnswered()
{
    QFETCH(QByteArray, flush);
    QFETCH(QByteArray, close);

    FtpScriptedRig rig;
    QVERIFY(rig.listening);
    QTemporaryDir local;
    FTPSessionClass &session = rig.session();
    session.SetLocalDirectoryPathName(local.path());
    rig.fake.on(QStringLiteral("TYPE"), {Fake::reply("200 Type set.")});
    rig.fake.on(QStringLiteral("ABOR"), {Fake::reply("225 No transfer to abort.")});
    rig.fake.on(QStringLiteral("LIST"), {Fake::reply("150 Listing."), Fake::dataSend(FtpScriptedRig::listing()),
                                         Fake::dataClose(), Fake::reply("226 Listed.")});
    rig.fake.on(QStringLiteral("RETR"), {Fake::reply("150 Sending."), Fake::dataSend(FtpFixtureTree::pattern(70001)),
                                         Fake::dataClose(), Fake::reply("226 Transfer complete.")});
    rig.fake.thenOn(QStringLiteral("RETR"),
                    {Fake::reply("150 Sending."), Fake::dataSend(FtpFixtureTree::releaseNotes()), Fake::dataClose(),
                     Fake::reply("226 Transfer complete.")});
    QVERIFY(rig.logOn());
    {
        DiskFaults faults(local.path(), flush);
        DiskFaultSetting closing(DiskFaultSetting::Kind::Close, close);
        session.AddFileName(kSmall);
        QVERIFY(rig.run(session.GetSingleFile()));
    }
    QVERIFY2(!rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), localWriteError(kSmall, EIO));

    nextOperationsSucceed(rig, local.path());
    // The server had answered the transfer: it was sent no ABOR, and owes
    // nothing that a later command could take for its answer.
    QVERIFY2(!rig.fake.received().contains(QStringLiteral("ABOR")),
             qPrintable(rig.fake.received().join(QLatin1Char('\n'))));
}

ZEV_TEST_MAIN(TestFtpLocalFailure)
#include "tst_ftplocalfailure.moc"
