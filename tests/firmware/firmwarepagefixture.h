#pragma once

// What the "Firmware" page tests share: for each test a server folder and a
// local firmware folder, Intel HEX images the loader accepts, a main window
// on the local folder, and a press of "Copy New Files from Quorvane" that
// waits for the run's end. The real curl must be installed.

#include "mainwindowfixture.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class Window1;

namespace FirmwarePageTest {

// An Intel HEX image the loader accepts: 16-byte data records from 0x0800,
// 64 records (1 KB, whole blocks), and the end record.
QByteArray hexImage(int records = 64);

QByteArray imageData(int records = 64);

QStringList filesIn(const QString &folder);

using ZevTest::logLines;

class Fixture : public QObject
{
    Q_OBJECT
protected:
    void put(const QString &folder, const QString &name, const QByteArray &contents);
    // ZEV900FP0135.hex with these contents and the notes on the server,
    // ZEV900FP0134.hex in the local folder.
    void serveNewerFirmware(const QByteArray &contents);
    Window1 *startWindow(const QList<QPair<QString, QString>> &extra = {});
    // Presses "Copy New Files from Quorvane" and waits for the run's "Ready".
    bool copyNewFiles(Window1 *window, int timeoutMs = 30000);

    std::unique_ptr<QTemporaryDir> mServerRoot;
    std::unique_ptr<QTemporaryDir> mLocal;
    QString serverFolder() const { return mServerRoot->filePath(QStringLiteral("ZEV/firmware")); }
    QString localFolder() const { return mLocal->path() + QLatin1Char('/'); }

private slots:
    void initTestCase();
    void init();
    void cleanup();
};

} // namespace FirmwarePageTest
