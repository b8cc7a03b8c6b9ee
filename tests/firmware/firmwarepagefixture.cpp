/*
 * Gives each Firmware page test fresh server and local folders, Intel HEX images together with the
 * raw bytes they hold, and a main window pointed at the local folder. It also provides a button
 * press that waits for the run to finish. The window is discarded after every test, and its
 * activity log is printed first when the test failed.
 */
#include "firmwarepagefixture.h"

#include "app/window1.h"
#include "firmware/firmwaredownload.h"
#include "foundation/activitylog.h"

#include "firmwarefiles.h"
#include "ftpserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QtTest>

namespace FirmwarePageTest {

QByteArray hexImage(int records)
{
    QByteArray text;
    for (int r = 0; r < records; ++r) {
        QByteArray data;
        for (int i = 0; i < 16; ++i)
            data.append(char((r * 7 + i * 3) & 0xFF));
        text += FirmwareFiles::record(0, quint16(0x0800 + 16 * r), data);
    }
    text += FirmwareFiles::record(1, 0, QByteArray());
    return text;
}

QByteArray imageData(int records)
{
    QByteArray data;
    for (int r = 0; r < records; ++r) {
        for (int i = 0; i < 16; ++i)
            data.append(char((r * 7 + i * 3) & 0xFF));
    }
    return data;
}

QStringList filesIn(const QString &folder)
{
    QStringList files;
    // Only the folder's own files are listed, by name and sorted, without subfolders.
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        files.append(QFileInfo(it.next()).fileName());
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
    mServerRoot = std::make_unique<QTemporaryDir>();
    mLocal = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(mServerRoot->path()).mkpath(QStringLiteral("ZEV/firmware")));
}

void Fixture::cleanup()
{
    if (QTest::currentTestFailed() && Window1::exists())
        qInfo().noquote() << "activity log:\n" << Window1::instance()->StatusField()->toPlainText();
    ZevTest::discardMainWindow();
}

void Fixture::put(const QString &folder, const QString &name, const QByteArray &contents)
{
    QFile file(QDir(folder).filePath(name));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write(contents), qint64(contents.size()));
}

void Fixture::serveNewerFirmware(const QByteArray &contents)
{
    // The server file is named with 0135 and the local one with 0134, so the server carries the
    // newer firmware.
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), contents);
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    put(localFolder(), QStringLiteral("ZEV900FP0134.hex"), hexImage(4));
}

Window1 *Fixture::startWindow(const QList<QPair<QString, QString>> &extra)
{
    QList<QPair<QString, QString>> prefs{{QStringLiteral("FolderPath"), localFolder()}};
    prefs += extra;
    return ZevTest::startMainWindow(prefs);
}

bool Fixture::copyNewFiles(Window1 *window, int timeoutMs)
{
    // Counting Ready lines before the press lets the wait spot a new one. With one already logged,
    // it waits for a second, polling every 20 ms until the deadline.
    const int before = logLines(window).count(QStringLiteral("Ready"));
    window->CopyNewFilesButton()->click();
    QDeadlineTimer deadline(timeoutMs);
    while (logLines(window).count(QStringLiteral("Ready")) == before && !deadline.hasExpired())
        QTest::qWait(20);
    // Success also needs the download to have stopped, not just a new Ready line.
    return logLines(window).count(QStringLiteral("Ready")) > before && !window->firmwareDownload()->isRunning();
}

} // namespace FirmwarePageTest
