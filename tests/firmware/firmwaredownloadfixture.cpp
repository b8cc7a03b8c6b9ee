/*
 * Sets up and drives firmware download runs for the tests. Each test gets fresh server and local
 * temporary folders, a new process, and a FirmwareDownload bound to that process, with the
 * loader's Intel HEX reader as its file check. The process's output is counted and forwarded to
 * the download, and every status line is collected so a failing test can print it. run starts a
 * download, checks that a second start is refused, and waits for exactly one finished signal,
 * while hexImage and allFiles build inputs and list results.
 */
#include "firmwaredownloadfixture.h"

#include "firmware/intelhexfile.h"
#include "foundation/globals.h"

#include "firmwarefiles.h"
#include "ftpserver.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace FirmwareDownloadTest {

namespace {

// The check the program gives the run: the loader's Intel HEX reader.
bool hexCheck(const QString &path, QString *errorText)
{
    // The reader's error text is handed back on every call, whether or not the file is valid.
    const IntelHexFile file = IntelHexFile::read(path);
    *errorText = file.errorString();
    return file.isValid();
}

} // namespace

// Each record carries the 16 bytes (r*16+i)&0xFF at 0x0800+16*r, so two records give bytes 0 to 31
// at 0x0800 and 0x0810; no extended address record is written.
QByteArray hexImage(int records, bool withEndRecord)
{
    QByteArray text;
    for (int r = 0; r < records; ++r) {
        QByteArray data;
        for (int i = 0; i < 16; ++i)
            data.append(char((r * 16 + i) & 0xFF));
        text += FirmwareFiles::record(0, quint16(0x0800 + 16 * r), data);
    }
    if (withEndRecord)
        text += FirmwareFiles::record(1, 0, QByteArray());
    return text;
}

// Paths are relative to root and sorted, so two listings compare equal whatever order the iterator
// walks in. Hidden and system files count; folders themselves are not listed.
QStringList allFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

void Fixture::initTestCase()
{
    // The set-up installs curl: without it these tests must fail, not pass
    // by being skipped.
    QVERIFY2(FtpServerProcess::prepareCurl(), "curl is not installed (scripts/setup.sh installs it)");
}

void Fixture::init()
{
    // Global state is cleared before each test so that one test's settings cannot leak into the
    // next.
    Globals::reset();
    mServerRoot = std::make_unique<QTemporaryDir>();
    mLocal = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(mServerRoot->path()).mkpath(QStringLiteral("ZEV/firmware")));
    mRunner = std::make_unique<QProcess>();
    mDownload = std::make_unique<FirmwareDownload>(mRunner.get());
    mDownload->setHexCheck(hexCheck);
    mLines.clear();
    mOrdinary.clear();
    mOutputEvents = 0;
    // The download is the connection's context, so forwarding stops once the download is
    // destroyed.
    connect(mRunner.get(), &QProcess::readyRead, mDownload.get(), [this] {
        ++mOutputEvents;
        mDownload->readOutput();
    });
    connect(mDownload.get(), &FirmwareDownload::statusText, this, [this](const QString &text, bool verbose) {
        mLines.append(verbose ? QStringLiteral("~ ") + text : text);
        if (!verbose)
            mOrdinary.append(text);
    });
}

void Fixture::cleanup()
{
    if (QTest::currentTestFailed())
        qInfo().noquote() << "log:\n" << mLines.join(QLatin1Char('\n'));
    // The download is destroyed before the process it was built on, so it never holds a pointer to
    // a freed process.
    mDownload.reset();
    mRunner.reset();
}

void Fixture::putOnServer(const QString &name, const QByteArray &contents)
{
    QFile file(QDir(serverFolder()).filePath(name));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

void Fixture::putLocal(const QString &name, const QByteArray &contents)
{
    QFile file(localFolder() + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

FirmwareDownload::Settings Fixture::settings(const QString &address, const QString &localVersion) const
{
    FirmwareDownload::Settings s;
    s.serverAddress = address;
    s.folderPath = localFolder();
    s.localVersion = localVersion;
    s.connectTimeout = std::chrono::seconds(5);
    s.listingTimeout = std::chrono::seconds(20);
    s.fileTimeout = std::chrono::seconds(20);
    return s;
}

FirmwareDownload::Outcome Fixture::run(const FirmwareDownload::Settings &settings, int timeoutMs)
{
    // Each of these fails the calling test; the outcome returned then is
    // only a placeholder.
    const auto fail = [](const char *why) {
        QTest::qFail(why, __FILE__, __LINE__);
        return FirmwareDownload::Outcome::BadServerAddress;
    };
    // The spy is attached before start so that an end signalled during start itself is still
    // caught.
    QSignalSpy finished(mDownload.get(), &FirmwareDownload::finished);
    if (!mDownload->start(settings))
        return fail("the run did not start");
    // One download at a time: a second start while one runs is refused
    // and leaves the first alone.
    if (mDownload->start(settings))
        return fail("a second run started while the first ran");
    // wait returns false if the signal came before waiting began, so only an empty spy shows that
    // the run never ended.
    if (!finished.wait(timeoutMs) && finished.isEmpty())
        return fail("the run did not end");
    // A late second end would be queued behind the first.
    QCoreApplication::processEvents();
    if (finished.count() != 1)
        return fail("the run did not end exactly once");
    return finished.first().first().value<FirmwareDownload::Outcome>();
}

} // namespace FirmwareDownloadTest
