// File transfers against pyftpdlib in passive and active mode, plain and
// with TLS, and against vsftpd: downloads and uploads of one file and of a
// list, byte for byte, each download over as soon as its data is in;
// failures that keep the older local copy; deletes and renames with a
// refusal in the middle; operations in a row on one session.

#include "ftp/ftpsessionclass.h"

#include "ftpaccountservers.h"
#include "ftpfixturetree.h"
#include "ftpserver.h"
#include "ftptransferrig.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace {

// The exact texts the session gives as its last text after a successful transfer, delete or
// rename; the tests compare them whole, so any change in wording fails them.
const QString kComplete = QStringLiteral("File Transfer Complete.");
const QString kDeleted = QStringLiteral("File has been deleted.");
const QString kRenamed = QStringLiteral("File Rename Complete.");
// Written to pub/ in initTestCase as 3 MiB + 17 bytes. It is large enough that a throttled
// download is still running when its server stops, and that it passes the file-size limit in
// fullDiskNamesTheReason.
const QString kBig = QStringLiteral("three megabytes.bin");
// Two blanks in a row. The commands checked in downloadOne ("RETR " + name) show the name reaches
// the server exactly as queued.
const QString kTwoBlanks = QStringLiteral("two  blanks.txt");
// The longest a download may take from its last byte to its end.
constexpr qint64 kEndAfterLastByteMs = 1000;

// The port a logged "PORT h1,h2,h3,h4,p1,p2" names.
int portOf(const QString &command)
{
    // section(' ', 1) keeps everything after the first blank, then splits it at commas.
    const QStringList fields = command.section(QLatin1Char(' '), 1).split(QLatin1Char(','));
    // For example, "PORT 127,0,0,1,195,80" gives six fields and 195 * 256 + 80 = 50000. Any other
    // field count gives -1.
    return fields.size() == 6 ? fields.at(4).toInt() * 256 + fields.at(5).toInt() : -1;
}

// While it lives, no file this process writes may grow past limit bytes:
// a full disk without filling one. A write past it fails with EFBIG (the
// signal it would raise is ignored meanwhile).
class FileSizeLimit
{
public:
    // The old limit and the old SIGXFSZ handler are saved first so the destructor can put both
    // back.
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &mOld);
        // The signal is ignored before the limit is lowered. Otherwise a write past the limit
        // could meet the default action for SIGXFSZ and end the test process instead of failing
        // with EFBIG.
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit (rlim_cur) is lowered. The hard limit stays as it was, so the
        // destructor can raise the soft limit back again.
        rlimit lowered = mOld;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // The limit is restored before the handler, so no write is ever judged against the lowered
    // limit once SIGXFSZ is back to its old handling.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }
    // A copy would restore the same saved state a second time when it was destroyed, so copying is
    // ruled out.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
};

} // namespace

// One test class runs every row against the same set of servers. Each test builds its own
// FtpTransferRig for its session and checks results on the server's disk, in the local folder and
// in the logged commands.
class TestFtpTransfers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void downloadOne_data();
    void downloadOne();
    void downloadList_data();
    void downloadList();
    void uploadOne_data();
    void uploadOne();
    void uploadList_data();
    void uploadList();
    void refusedDownloadKeepsTheOldFile();
    void refusalInAListKeepsTheRest();
    void fullDiskNamesTheReason_data();
    void fullDiskNamesTheReason();
    void brokenConnectionLeavesNoPartialFile_data();
    void brokenConnectionLeavesNoPartialFile();
    void deleteFiles_data();
    void deleteFiles();
    void renameFiles_data();
    void renameFiles();
    void operationsInARow_data();
    void operationsInARow();
    void downloadNeverWritesThroughALink();
    void uploadNeverReadsOutsideTheFolder();

private:
    // Maps a server-relative path to the file under the servers' root. Tests use it to plant
    // fixtures and to check results directly on disk, without going through FTP.
    QString served(const QString &path) const { return QDir(mServers.root()).filePath(path); }
    // A fresh folder below incoming/ for one test row.
    QString freshFolder(const QString &name);
    // Appended to failure messages so a failed transfer shows what the server logged.
    QString serverLog(FtpServerKind kind, bool tls) { return mServers.server(kind, tls).log(); }
    // The files and their contents every transfer test moves.
    static QList<QPair<QString, QByteArray>> files();

    // Started once in initTestCase and shared by every test. Tests keep apart by working in their
    // own freshFolder or in their own rig.
    FtpAccountServers mServers;
};

// If initTestCase fails, QtTest runs no test function at all. Every later test therefore relies on
// these servers and these two files in pub/.
void TestFtpTransfers::initTestCase()
{
    QString error;
    QVERIFY2(mServers.start(&error, true), qPrintable(error));
    // files() lists this name with the same pattern, so downloads of it compare byte for byte.
    QVERIFY(writeWholeFile(served(QStringLiteral("pub/") + kBig), FtpFixtureTree::pattern(3 * 1024 * 1024 + 17)));
    QVERIFY(writeWholeFile(served(QStringLiteral("pub/") + kTwoBlanks), "two blanks\n"));
}

// The five files moved in both directions: a pattern of an odd size, an empty file, a name with a
// blank, a name with two blanks and the large file. Downloads compare what arrives against these
// contents, and uploads write them locally first.
QList<QPair<QString, QByteArray>> TestFtpTransfers::files()
{
    return {{"data70001.bin", FtpFixtureTree::pattern(70001)},
            {"empty.bin", QByteArray()},
            {"release notes.txt", FtpFixtureTree::releaseNotes()},
            {kTwoBlanks, "two blanks\n"},
            {kBig, FtpFixtureTree::pattern(3 * 1024 * 1024 + 17)}};
}

QString TestFtpTransfers::freshFolder(const QString &name)
{
    return mServers.makeWritableFolder(name);
}

// Makes 2 server kinds × 2 TLS settings × 2 modes × 5 files = 40 rows. The tag reads like "vsftpd,
// active, TLS, empty.bin"; pyftpdlib rows have no server prefix. uploadOne turns each tag into a
// folder name, so the tags must stay distinct.
void TestFtpTransfers::downloadOne_data()
{
    QTest::addColumn<FtpServerKind>("kind");
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    for (FtpServerKind kind : {FtpServerKind::Pyftpdlib, FtpServerKind::Vsftpd}) {
        const char *server = kind == FtpServerKind::Vsftpd ? "vsftpd, " : "";
        for (bool tls : {false, true}) {
            for (bool passive : {true, false}) {
                for (const auto &file : files())
                    QTest::addRow("%s%s%s, %s", server, passive ? "passive" : "active", tls ? ", TLS" : "",
                                  qPrintable(file.first))
                        << kind << passive << tls << file.first << file.second;
            }
        }
    }
}

void TestFtpTransfers::downloadOne()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);

    FtpTransferRig rig(mServers.server(kind, tls), passive, tls);
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    // An older local copy is written first, so the comparison below proves the download replaces
    // it rather than leaving it in place.
    QVERIFY(writeWholeFile(rig.localPath(name), "an older copy"));
    // The log is cleared after logon, so the command checks see only the commands of the download.
    rig.log.clear();
    rig.session().AddFileName(name);
    // When the last byte came in, and when the download ended.
    QElapsedTimer clock;
    clock.start();
    qint64 lastByteAt = -1;
    qint64 endAt = -1;
    // The connections are tied to this local object, so they end when it goes out of scope. This
    // matters because the lambdas capture locals by reference.
    QObject context;
    QObject::connect(rig.get(), &FTPSessionClass::progress, &context, [&] { lastByteAt = clock.elapsed(); });
    QObject::connect(rig.get(), &FTPSessionClass::finished, &context, [&] { endAt = clock.elapsed(); });
    // GetSingleFile only starts the download; rig.run then waits for its end.
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + serverLog(kind, tls)));
    // An empty file reports no progress here, so lastByteAt would stay at -1 and the timing check
    // is skipped for it.
    if (!contents.isEmpty())
        QVERIFY2(endAt - lastByteAt < kEndAfterLastByteMs,
                 qPrintable(QStringLiteral("%1 ms after the last byte").arg(endAt - lastByteAt)));
    QCOMPARE(rig.lastText(), kComplete);
    QCOMPARE(readWholeFile(rig.localPath(name)), contents);
    // Only the downloaded name is left in the local folder, so no temporary or partial file
    // remains beside it.
    QCOMPARE(rig.localFiles(), QStringList({name}));
    // Across this file the count reads one less than the names still queued: -1 for none, 0 for
    // one, 1 for two.
    QCOMPARE(rig.session().GetFileCount(), qint64(-1));
    QStringList expected{passive ? "PASV" : "PORT", "TYPE I", "RETR " + name};
    QStringList commands = sentCommands(rig.log, {"PASV", "PORT", "TYPE", "RETR"});
    // An active-mode PORT carries an address and port that change from run to run, so only the
    // verb is compared.
    if (!passive)
        commands[0] = commands[0].section(QLatin1Char(' '), 0, 0);
    QCOMPARE(commands, expected);
}

void TestFtpTransfers::downloadList_data()
{
    // Its rows carry the kind, passive and tls columns fetched below.
    addTransferModes(true);
}

void TestFtpTransfers::downloadList()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);

    FtpTransferRig rig(mServers.server(kind, tls), passive, tls);
    FTPSessionClass &session = rig.session();
    session.SetServerDirectoryPathName(QStringLiteral("pub"));
    QStringList names;
    for (const auto &file : files()) {
        session.AddFileName(file.first);
        // Names are prepended because the session takes the name queued last first. For example,
        // files() in the order A, B, C is fetched as C, B, A.
        names.prepend(QStringLiteral("RETR ") + file.first);
    }
    // Only empty.bin has an older copy. The comparison at the loop below then shows that a
    // zero-byte download still empties the file instead of keeping "an older copy".
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("empty.bin")), "an older copy"));
    QVERIFY(rig.run(session.StartGetFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + serverLog(kind, tls)));
    QCOMPARE(rig.lastText(), kComplete);
    for (const auto &file : files())
        QCOMPARE(readWholeFile(rig.localPath(file.first)), file.second);
    QCOMPARE(rig.localFiles().size(), files().size());
    // The name queued last comes first, each over a data connection of its
    // own; the session ends with QUIT and closes.
    QCOMPARE(sentCommands(rig.log, {"RETR"}), names);
    QCOMPARE(sentCommands(rig.log, {"QUIT"}).size(), 1);
    QCOMPARE(session.GetFileCount(), qint64(-1));
    // After the QUIT the session has let go of its command socket.
    QVERIFY(session.commandSocket() == nullptr);
    if (!passive) {
        const QStringList ports = sentCommands(rig.log, {"PORT"});
        QCOMPARE(ports.size(), files().size());
        // Each file offers the next port of the range.
        for (int i = 1; i < ports.size(); ++i) {
            // After the range's end the port wraps to its start. For example, with a range of
            // 40000 to 40002, the PORT commands go 40001, 40002, 40000, 40001, 40002.
            const int expected = portOf(ports.at(i - 1)) == session.dataPortEnd() ? int(session.dataPortStart())
                                                                                 : portOf(ports.at(i - 1)) + 1;
            QCOMPARE(portOf(ports.at(i)), expected);
        }
    } else {
        // Passive mode asks for a new data address for each file.
        QCOMPARE(sentCommands(rig.log, {"PASV"}).size(), files().size());
    }
}

void TestFtpTransfers::uploadOne_data()
{
    // Reuses the download rows, so uploads cover the same 40 combinations.
    downloadOne_data();
}

void TestFtpTransfers::uploadOne()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);

    FtpTransferRig rig(mServers.server(kind, tls), passive, tls);
    // Each row gets its own folder named after its tag, so a file left by an earlier row cannot
    // make a later one pass.
    const QString folder = freshFolder(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(writeWholeFile(rig.localPath(name), contents));
    QVERIFY2(rig.logOnTo(folder), qPrintable(rig.lastText()));
    rig.log.clear();
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    rig.session().AddFileName(name);
    QVERIFY(rig.run(rig.session().PutSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + serverLog(kind, tls)));
    QCOMPARE(rig.lastText(), kComplete);
    QCOMPARE(readWholeFile(served(folder + QLatin1Char('/') + name)), contents);
    // The last progress report carries the whole byte count, for example 70001 for data70001.bin.
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(contents.size()));
    // The local file is only read.
    QCOMPARE(readWholeFile(rig.localPath(name)), contents);
    QCOMPARE(sentCommands(rig.log, {"TYPE", "STOR"}), QStringList({"TYPE I", "STOR " + name}));
}

void TestFtpTransfers::uploadList_data()
{
    addTransferModes(true);
}

void TestFtpTransfers::uploadList()
{
    QFETCH(FtpServerKind, kind);
    QFETCH(bool, passive);
    QFETCH(bool, tls);

    FtpTransferRig rig(mServers.server(kind, tls), passive, tls);
    FTPSessionClass &session = rig.session();
    // The "list " prefix keeps these folders apart from uploadOne's folders, which are named by
    // bare tags.
    const QString folder = freshFolder(QStringLiteral("list ") + QString::fromLatin1(QTest::currentDataTag()));
    session.SetServerDirectoryPathName(folder);
    QStringList names;
    for (const auto &file : files()) {
        QVERIFY(writeWholeFile(rig.localPath(file.first), file.second));
        session.AddFileName(file.first);
        names.prepend(QStringLiteral("STOR ") + file.first);
    }
    QVERIFY(rig.run(session.StartPutFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText() + QLatin1Char('\n') + serverLog(kind, tls)));
    QCOMPARE(rig.lastText(), kComplete);
    for (const auto &file : files())
        QCOMPARE(readWholeFile(served(folder + QLatin1Char('/') + file.first)), file.second);
    // STOR runs in the reverse of queueing order, as RETR does in downloadList.
    QCOMPARE(sentCommands(rig.log, {"STOR"}), names);
    // The type is set once for the whole session.
    QCOMPARE(sentCommands(rig.log, {"TYPE"}), QStringList({"TYPE I"}));
    // Each file opens a data connection of its own: one PASV or one PORT per file.
    QCOMPARE(sentCommands(rig.log, {passive ? "PASV" : "PORT"}).size(), files().size());
    QVERIFY(session.commandSocket() == nullptr);
}

void TestFtpTransfers::refusedDownloadKeepsTheOldFile()
{
    FtpTransferRig rig(mServers.server(false), true, false);
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("missing.bin")), "keep me"));
    rig.session().AddFileName(QStringLiteral("missing.bin"));
    // missing.bin is not in pub/, so the server answers 550 and the session reports it with an
    // "Error: 550 " prefix.
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 550 ")), qPrintable(rig.lastText()));
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("missing.bin"))), QByteArray("keep me"));
    // The refused download leaves no new file beside the kept one.
    QCOMPARE(rig.localFiles(), QStringList({"missing.bin"}));
    // The session stays logged on for the next download.
    rig.session().AddFileName(QStringLiteral("data70001.bin"));
    QVERIFY(rig.run(rig.session().GetSingleFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("data70001.bin"))), FtpFixtureTree::pattern(70001));
}

void TestFtpTransfers::refusalInAListKeepsTheRest()
{
    // Fetched from the end: empty.bin, then missing.bin is refused; the
    // session ends there and data70001.bin stays queued.
    FtpTransferRig rig(mServers.server(false), false, false);
    FTPSessionClass &session = rig.session();
    session.SetServerDirectoryPathName(QStringLiteral("pub"));
    // Queued front to back, but taken from the back: empty.bin, then missing.bin, with
    // data70001.bin left.
    for (const char *name : {"data70001.bin", "missing.bin", "empty.bin"})
        session.AddFileName(QString::fromLatin1(name));
    QVERIFY(writeWholeFile(rig.localPath(QStringLiteral("missing.bin")), "keep me"));
    QVERIFY(rig.run(session.StartGetFile()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 550 ")), qPrintable(rig.lastText()));
    QCOMPARE(rig.localFiles(), QStringList({"empty.bin", "missing.bin"}));
    QCOMPARE(readWholeFile(rig.localPath(QStringLiteral("missing.bin"))), QByteArray("keep me"));
    // One name is left, so the count reads 0.
    QCOMPARE(session.GetFileCount(), qint64(0));
    QCOMPARE(session.GetNextFileName(), QStringLiteral("data70001.bin"));
    // The session closes after the refusal without sending QUIT, yet lets go of its socket as a
    // finished one does.
    QVERIFY(sentCommands(rig.log, {"QUIT"}).isEmpty());
    QVERIFY(session.commandSocket() == nullptr);
}

// Makes four passive rows covering new file or resumed, plain or TLS, plus one active plain row
// for a new file.
void TestFtpTransfers::fullDiskNamesTheReason_data()
{
    QTest::addColumn<bool>("passive");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("resumed");
    for (const bool resumed : {false, true}) {
        for (const bool tls : {false, true}) {
            QTest::addRow("%s, %s", resumed ? "resumed" : "new file", tls ? "TLS" : "plain")
                << true << tls << resumed;
        }
    }
    QTest::newRow("new file, active") << false << false << false;
}

// The disk fills during a download: the error says why, not "Unknown
// error", and an older copy stays as it was.
void TestFtpTransfers::fullDiskNamesTheReason()
{
    QFETCH(bool, passive);
    QFETCH(bool, tls);
    QFETCH(bool, resumed);

    // Not a multiple of any block size: the disk takes the last write only
    // in part.
    constexpr qint64 kLimit = 1024 * 1024 + 1000;
    FtpTransferRig rig(mServers.server(tls), passive, tls);
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    // For a resume, the older copy is the first 512 KiB of the same pattern, so the download
    // continues from its end. For a new file, the older copy is unrelated text that must survive.
    const QByteArray older = resumed ? FtpFixtureTree::pattern(512 * 1024) : QByteArray("an older copy");
    QVERIFY(writeWholeFile(rig.localPath(kBig), older));
    rig.session().AddFileName(kBig);
    {
        // The limit lives only for the run. It is lifted before the local file is read back and
        // before any later test writes files.
        FileSizeLimit limit(kLimit);
        QVERIFY(rig.run(resumed ? rig.session().RestartGetSingleFile() : rig.session().GetSingleFile()));
    }
    QVERIFY(!rig.lastSuccess());
    // The message must carry the system's own text for EFBIG, read in the local encoding.
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    QCOMPARE(rig.lastText(), QStringLiteral("Error writing local file: ") + kBig + QStringLiteral(". ") + reason);
    QCOMPARE(rig.localFiles(), QStringList({kBig}));
    // A resumed file keeps everything that fit: its 524288 old bytes plus 525288 new ones, up to
    // exactly kLimit. A new download instead leaves the older copy untouched.
    if (resumed)
        QCOMPARE(readWholeFile(rig.localPath(kBig)), FtpFixtureTree::pattern(kLimit));
    else
        QCOMPARE(readWholeFile(rig.localPath(kBig)), older);
}

void TestFtpTransfers::brokenConnectionLeavesNoPartialFile_data()
{
    QTest::addColumn<bool>("olderCopy");
    QTest::newRow("no older copy") << false;
    QTest::newRow("older copy kept") << true;
}

void TestFtpTransfers::brokenConnectionLeavesNoPartialFile()
{
    QFETCH(bool, olderCopy);

    // A server of its own on the same root, throttled, so the transfer of the large file is still
    // running when it is stopped. Stopping the shared servers would break every later test.
    FtpServerProcess slow(mServers.root());
    slow.setThrottle(65536);
    slow.addUser(FtpAccountServers::user(), FtpAccountServers::password());
    QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    FtpTransferRig rig(slow, true, false);
    if (olderCopy)
        QVERIFY(writeWholeFile(rig.localPath(kBig), "an older copy"));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    QSignalSpy progress(rig.get(), &FTPSessionClass::progress);
    rig.session().AddFileName(kBig);
    // The download is started directly rather than through rig.run, so the test keeps control
    // while the transfer runs.
    QVERIFY(rig.session().GetSingleFile());
    // Waits up to 10 s for the first progress, so the server is stopped mid-transfer and not
    // before the data flows.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 10000);
    slow.stop();
    QVERIFY(rig.waitForEnd());
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error")), qPrintable(rig.lastText()));
    // With an older copy, that copy stays exactly as it was. Without one, the local folder stays
    // empty, with no partial file left.
    if (olderCopy) {
        QCOMPARE(rig.localFiles(), QStringList({kBig}));
        QCOMPARE(readWholeFile(rig.localPath(kBig)), QByteArray("an older copy"));
    } else {
        QCOMPARE(rig.localFiles(), QStringList());
    }
}

void TestFtpTransfers::deleteFiles_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("passive") << true;
    QTest::newRow("active") << false;
}

void TestFtpTransfers::deleteFiles()
{
    QFETCH(bool, passive);

    // A folder per row, so the passive and active rows each delete their own four files.
    const QString folder = freshFolder(QStringLiteral("delete ") + QString::fromLatin1(QTest::currentDataTag()));
    for (const char *name : {"a.bin", "b.bin", "c.bin", "d.bin"})
        QVERIFY(writeWholeFile(served(folder + QLatin1Char('/') + QLatin1String(name)), "x"));
    {
        // This scope ends the first rig before the second session is built.
        FtpTransferRig rig(mServers.server(false), passive, false);
        QVERIFY2(rig.logOnTo(folder), qPrintable(rig.lastText()));
        rig.session().AddFileName(QStringLiteral("d.bin"));
        QVERIFY(rig.run(rig.session().DeleteSingleFile()));
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(rig.lastText(), kDeleted);
        QVERIFY(!QFileInfo::exists(served(folder + QStringLiteral("/d.bin"))));
        // d.bin is already gone, so the same name is refused with 550.
        rig.session().AddFileName(QStringLiteral("d.bin"));
        QVERIFY(rig.run(rig.session().DeleteSingleFile()));
        QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 550 ")), qPrintable(rig.lastText()));
        // No data connection is opened for a delete.
        QVERIFY(sentCommands(rig.log, {"PASV", "PORT"}).isEmpty());
        QCOMPARE(sentCommands(rig.log, {"DELE"}), QStringList({"DELE d.bin", "DELE d.bin"}));
    }

    // A list with a refusal in the middle: c.bin goes, missing.bin is
    // refused, the session ends and a.bin stays, on the server and queued.
    FtpTransferRig rig(mServers.server(false), passive, false);
    FTPSessionClass &session = rig.session();
    session.SetServerDirectoryPathName(folder);
    // Taken from the back: c.bin is deleted, missing.bin is refused, and the session ends with
    // a.bin still queued. b.bin was never queued.
    for (const char *name : {"a.bin", "missing.bin", "c.bin"})
        session.AddFileName(QString::fromLatin1(name));
    QVERIFY(rig.run(session.StartDeleteFile()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 550 ")), qPrintable(rig.lastText()));
    QCOMPARE(QDir(served(folder)).entryList(QDir::Files), QStringList({"a.bin", "b.bin"}));
    QCOMPARE(session.GetFileCount(), qint64(0));

    // The whole list.
    session.GetNextFileName();
    session.AddFileName(QStringLiteral("a.bin"));
    session.AddFileName(QStringLiteral("b.bin"));
    QVERIFY(rig.run(session.StartDeleteFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), kDeleted);
    QCOMPARE(QDir(served(folder)).entryList(QDir::Files), QStringList());
    QVERIFY(sentCommands(rig.log, {"PASV", "PORT"}).isEmpty());
    // The log spans both sessions on this rig, so it holds all four DELE commands in the order
    // they were sent.
    QCOMPARE(sentCommands(rig.log, {"DELE"}), QStringList({"DELE c.bin", "DELE missing.bin", "DELE b.bin", "DELE a.bin"}));
}

void TestFtpTransfers::renameFiles_data()
{
    deleteFiles_data();
}

void TestFtpTransfers::renameFiles()
{
    QFETCH(bool, passive);

    const QString folder = freshFolder(QStringLiteral("rename ") + QString::fromLatin1(QTest::currentDataTag()));
    // Each file holds its own name, so a renamed file shows which file it came from.
    for (const char *name : {"p1", "p3", "solo"})
        QVERIFY(writeWholeFile(served(folder + QLatin1Char('/') + QLatin1String(name)), name));
    {
        FtpTransferRig rig(mServers.server(false), passive, false);
        QVERIFY2(rig.logOnTo(folder), qPrintable(rig.lastText()));
        // A pair is queued as the new name, then the old one. The old name, queued last, is taken
        // first, so this renames solo to "solo renamed".
        rig.session().AddFileName(QStringLiteral("solo renamed"));
        rig.session().AddFileName(QStringLiteral("solo"));
        QVERIFY(rig.run(rig.session().RenameSingleFile()));
        QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
        QCOMPARE(rig.lastText(), kRenamed);
        QCOMPARE(readWholeFile(served(folder + QStringLiteral("/solo renamed"))), QByteArray("solo"));
        // Refused: the pair leaves the queue, the session goes on.
        rig.session().AddFileName(QStringLiteral("x"));
        rig.session().AddFileName(QStringLiteral("solo"));
        QVERIFY(rig.run(rig.session().RenameSingleFile()));
        QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 550 ")), qPrintable(rig.lastText()));
        // The refused pair has left the queue: the count reads -1.
        QCOMPARE(rig.session().GetFileCount(), qint64(-1));
        QVERIFY(sentCommands(rig.log, {"PASV", "PORT", "TYPE"}).isEmpty());
        // A later command still succeeds, so the refusal left the session logged on.
        QVERIFY(rig.run(rig.session().GetWorkingDir()));
        QVERIFY(rig.lastSuccess());
    }

    // Pairs from the end: p3 becomes n3, p2 is missing and refused, and
    // the pair p1/n1 is neither tried nor taken off the queue.
    FtpTransferRig rig(mServers.server(false), passive, false);
    FTPSessionClass &session = rig.session();
    session.SetServerDirectoryPathName(folder);
    // Pairs are taken from the back: p3 becomes n3, and p2 is missing. The log shows no RNTO after
    // the refused RNFR p2, and the p1/n1 pair stays queued.
    for (const char *name : {"n1", "p1", "n2", "p2", "n3", "p3"})
        session.AddFileName(QString::fromLatin1(name));
    QVERIFY(rig.run(session.StartRenameFile()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().startsWith(QLatin1String("Error: 550 ")), qPrintable(rig.lastText()));
    // Only p3 has changed, to n3. p1 and "solo renamed" from the block above are untouched.
    QCOMPARE(QDir(served(folder)).entryList(QDir::Files), QStringList({"n3", "p1", "solo renamed"}));
    QCOMPARE(session.GetFileCount(), qint64(1));

    // A second run on the same queue renames the pair left over from the first run.
    QVERIFY(rig.run(session.StartRenameFile()));
    QVERIFY2(rig.lastSuccess(), qPrintable(rig.lastText()));
    QCOMPARE(rig.lastText(), kRenamed);
    QCOMPARE(readWholeFile(served(folder + QStringLiteral("/n1"))), QByteArray("p1"));
    QVERIFY(sentCommands(rig.log, {"PASV", "PORT"}).isEmpty());
    // The log spans both runs, so it holds the commands of the refused run and of the second one.
    QCOMPARE(sentCommands(rig.log, {"RNFR", "RNTO"}),
             QStringList({"RNFR p3", "RNTO n3", "RNFR p2", "RNFR p1", "RNTO n1"}));
}

void TestFtpTransfers::operationsInARow_data()
{
    // Only the passive and tls columns are fetched from these rows.
    addTransferModes();
}

void TestFtpTransfers::operationsInARow()
{
    QFETCH(bool, passive);
    QFETCH(bool, tls);

    FtpTransferRig rig(mServers.server(tls), passive, tls);
    FTPSessionClass &session = rig.session();
    const QString folder = freshFolder(QStringLiteral("row ") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(writeWholeFile(served(folder + QStringLiteral("/first.bin")), FtpFixtureTree::pattern(5000)));
    QVERIFY(writeWholeFile(served(folder + QStringLiteral("/second.bin")), FtpFixtureTree::pattern(6000)));
    QVERIFY2(rig.logOnTo(folder), qPrintable(rig.lastText()));
    // Queues the names, starts the operation through the member pointer, and is true only if the
    // run ended and succeeded. For a rename, the new name is passed first, as in renameFiles.
    const auto runOne = [&](const QStringList &names, bool (FTPSessionClass::*entry)()) {
        for (const QString &name : names)
            session.AddFileName(name);
        return rig.run((session.*entry)()) && rig.lastSuccess();
    };
    QVERIFY2(runOne({"first.bin"}, &FTPSessionClass::GetSingleFile), qPrintable(rig.lastText()));
    QVERIFY2(runOne({"second.bin"}, &FTPSessionClass::GetSingleFile), qPrintable(rig.lastText()));
    // first.bin becomes copy.bin on the server. The local first.bin from the download above is
    // then uploaded, so first.bin exists there again.
    QVERIFY2(runOne({"copy.bin", "first.bin"}, &FTPSessionClass::RenameSingleFile), qPrintable(rig.lastText()));
    QVERIFY2(runOne({"first.bin"}, &FTPSessionClass::PutSingleFile), qPrintable(rig.lastText()));
    // second.bin is deleted and then uploaded from the local copy, so it returns with its 6000
    // bytes.
    QVERIFY2(runOne({"second.bin"}, &FTPSessionClass::DeleteSingleFile), qPrintable(rig.lastText()));
    QVERIFY2(runOne({"second.bin"}, &FTPSessionClass::PutSingleFile), qPrintable(rig.lastText()));
    QCOMPARE(readWholeFile(served(folder + QStringLiteral("/first.bin"))), FtpFixtureTree::pattern(5000));
    QCOMPARE(readWholeFile(served(folder + QStringLiteral("/copy.bin"))), FtpFixtureTree::pattern(5000));
    QCOMPARE(readWholeFile(served(folder + QStringLiteral("/second.bin"))), FtpFixtureTree::pattern(6000));
    // The local folder holds only the two downloads. The upload, rename and delete add nothing to
    // it.
    QCOMPARE(rig.localFiles(), QStringList({"first.bin", "second.bin"}));
    QCOMPARE(rig.endings(), 8);
}

void TestFtpTransfers::downloadNeverWritesThroughALink()
{
    FtpTransferRig rig(mServers.server(false), true, false);
    QTemporaryDir elsewhere;
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("precious.txt"));
    QVERIFY(writeWholeFile(target, "precious"));
    // The local name is a symbolic link pointing at a file outside the local folder.
    QVERIFY(QFile::link(target, rig.localPath(QStringLiteral("data70001.bin"))));
    QVERIFY2(rig.logOnTo(QStringLiteral("pub")), qPrintable(rig.lastText()));
    // Runs once as a plain download and once as a resumed one, both on the same session.
    for (bool resumed : {false, true}) {
        rig.log.clear();
        rig.session().AddFileName(QStringLiteral("data70001.bin"));
        QVERIFY(rig.run(resumed ? rig.session().RestartGetSingleFile() : rig.session().GetSingleFile()));
        QVERIFY(!rig.lastSuccess());
        QVERIFY2(rig.lastText().startsWith(QLatin1String("Error writing local file: data70001.bin. ")),
                 qPrintable(rig.lastText()));
        // Both runs are refused before any RETR, REST or SIZE, and the file behind the link keeps
        // its content.
        QVERIFY(sentCommands(rig.log, {"RETR", "REST", "SIZE"}).isEmpty());
        QCOMPARE(readWholeFile(target), QByteArray("precious"));
    }
}

void TestFtpTransfers::uploadNeverReadsOutsideTheFolder()
{
    FtpTransferRig rig(mServers.server(false), true, false);
    QTemporaryDir elsewhere;
    const QString secret = QDir(elsewhere.path()).filePath(QStringLiteral("secret.txt"));
    QVERIFY(writeWholeFile(secret, "secret"));
    // innocent.txt is a link to a file outside the local folder, and the upload must not read
    // through it.
    QVERIFY(QFile::link(secret, rig.localPath(QStringLiteral("innocent.txt"))));
    const QString folder = freshFolder(QStringLiteral("outside"));
    QVERIFY2(rig.logOnTo(folder), qPrintable(rig.lastText()));
    rig.log.clear();
    rig.session().AddFileName(QStringLiteral("innocent.txt"));
    QVERIFY(rig.run(rig.session().PutSingleFile()));
    QVERIFY(!rig.lastSuccess());
    QVERIFY2(rig.lastText().contains(QLatin1String("leads outside the folder")), qPrintable(rig.lastText()));
    // The refusal comes before any STOR, so nothing named innocent.txt appears on the server.
    QVERIFY(sentCommands(rig.log, {"STOR"}).isEmpty());
    QVERIFY(!QFileInfo::exists(served(folder + QStringLiteral("/innocent.txt"))));
}

ZEV_TEST_MAIN(TestFtpTransfers)
#include "tst_ftptransfers.moc"
