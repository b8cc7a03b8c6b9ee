#pragma once

// What the firmware download tests share: for each test a server folder
// and a local folder, a run on a process of the test's own with the
// loader's Intel HEX check, every line the run logs (verbose ones marked),
// Intel HEX images, and a run started and waited for. The real curl must
// be installed.

#include "firmware/firmwaredownload.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace FirmwareDownloadTest {

// An Intel HEX image: 16-byte data records from 0x0800 and an end record.
QByteArray hexImage(int records, bool withEndRecord = true);

QStringList allFiles(const QString &root);

class Fixture : public QObject
{
    Q_OBJECT
protected:
    void putOnServer(const QString &name, const QByteArray &contents);
    void putLocal(const QString &name, const QByteArray &contents);
    QString serverFolder() const { return mServerRoot->filePath(QStringLiteral("ZEV/firmware")); }
    QString localFolder() const { return mLocal->path() + QLatin1Char('/'); }
    FirmwareDownload::Settings settings(const QString &address, const QString &localVersion = QString()) const;
    // Starts a run and waits for its end; returns the outcome.
    FirmwareDownload::Outcome run(const FirmwareDownload::Settings &settings, int timeoutMs = 30000);

    std::unique_ptr<QTemporaryDir> mServerRoot;
    std::unique_ptr<QTemporaryDir> mLocal;
    std::unique_ptr<QProcess> mRunner;
    std::unique_ptr<FirmwareDownload> mDownload;
    QStringList mLines;   // every line, verbose ones marked "~ "
    QStringList mOrdinary; // lines that are not verbose-only
    int mOutputEvents = 0;

private slots:
    void initTestCase();
    void init();
    void cleanup();
};

} // namespace FirmwareDownloadTest
