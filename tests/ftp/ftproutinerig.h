#pragma once

// The program's FTP routines (module FTP) with the program's own host and
// the test's log, flags and local version, set up afresh for each test
// function: what the routines' tests start with.

#include "app/appftphost.h"
#include "foundation/globals.h"
#include "firmware/firmwareserver.h"
#include "ftp/ftp.h"

#include "fakeftpserver.h"
#include "recordingftplog.h"

#include <QDebug>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The server setting, the name rules and the firmware check are the
// program's own.
class RoutineHost : public AppFTPHost
{
public:
    FTPLogSink *logSink() override { return &log; }
    void clearCompletionFlags() override
    {
        log.done = false;
        log.error = false;
    }
    bool doneFlag() const override { return log.done; }
    bool errorFlag() const override { return log.error; }
    void setFetchedFileName(const QString &name) override { log.fileName = name; }
    QString newestLocalVersion() const override { return localVersion; }

    RecordingFtpLog log;
    QString localVersion;
};

struct RoutineRig
{
    // From the test's init(): fresh settings, host and folders; the local
    // folder is the firmware folder.
    void setUp()
    {
        Globals::reset();
        FirmwareServer::reset();
        FTP::reset();
        host = std::make_unique<RoutineHost>();
        FTP::setHost(host.get());
        serverRoot = std::make_unique<QTemporaryDir>();
        local = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(serverRoot->path()).mkpath(QStringLiteral("ZEV/firmware")));
        Globals::m_FolderPath = localFolder();
    }
    // From the test's cleanup(); the log is shown when the test failed.
    void tearDown()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "log:\n" << host->log.all();
        FTP::reset();
        FTP::setHost(nullptr);
        host.reset();
        FirmwareServer::reset();
    }
    // The scripted server with an anonymous log-on, as the firmware server.
    void scriptLogon(FakeFtpServer &fake)
    {
        QVERIFY(fake.listen());
        fake.on(QStringLiteral("USER"), {FakeFtpServer::reply("331 Send your address.")});
        fake.on(QStringLiteral("PASS"), {FakeFtpServer::reply("230 Welcome.")});
        fake.on(QStringLiteral("QUIT"), {FakeFtpServer::reply("221 Goodbye.")});
        FirmwareServer::m_Address = QStringLiteral("ftp://127.0.0.1:%1").arg(fake.port());
    }

    QString localFolder() const { return local->path() + QLatin1Char('/'); }
    QString serverFolder() const { return serverRoot->filePath(QStringLiteral("ZEV/firmware")); }

    std::unique_ptr<RoutineHost> host;
    std::unique_ptr<QTemporaryDir> serverRoot;
    std::unique_ptr<QTemporaryDir> local;
};
