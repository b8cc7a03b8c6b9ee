// bench_ftptransfer: downloads and uploads a 200 MB file through the local
// servers pyftpdlib and vsftpd with this program's FTP library and with
// curl, in the same run and against the same server, in passive and active
// mode and with TLS. Every copy is checked byte for byte.
//
// Each client runs a whole session per transfer (connect, log on, change
// folder, transfer, quit), one after the other in every round. The local
// server and the disk vary a good deal from one transfer to the next, more
// than the two clients differ, so the figures are medians: the throughputs
// from the median time of each client, the ratio library/curl from the
// median of the rounds' own ratios (each compares two transfers made back
// to back, which keeps out a slow stretch of the machine that meets only
// one client's median). Prints one row per server, direction and mode, and
// last a line a script can read:
// The library's download is complete only once its file is on the disk;
// curl never flushes its file. So each download row also shows curl
// followed by a flush of the file it wrote (open, fdatasync, close) and
// the ratio library/(curl + flush), the like-for-like comparison.
// A download can go no faster than the disk takes data durably, so each
// download row shows that rate too, measured in the same run and folder
// with dd (200 MiB, conv=fdatasync; the median of three before the row),
// and whether the library keeps up with the slower of curl and the disk:
// an upload row holds when its ratio to curl is at least 1, a download row
// also when the library's rate is at least the disk's. The last lines a
// script reads:
//   worst-ratio <the smallest ratio of the table>
//   all-rows-hold <yes|no>
//
// Usage: bench_ftptransfer [rounds [direction mode [server]]]
//   rounds: 10 by default; a direction (download, upload) and a mode
//   (passive, active, TLS) run that row alone (of both servers, or of the
//   server named: pyftpdlib, vsftpd), for profiling.
// vsftpd runs as the tests run it (VsftpdProcess), which needs root.
// With BENCH_ROUNDS_SHOWN set in the environment each round's two times go
// to standard error.
// The file is made in a temporary folder and removed at the end.

#include "foundation/atomicfile.h"
#include "ftp/ftpsessionclass.h"

#include "ftpserver.h"
#include "testcertificates.h"
#include "vsftpdserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kFileSize = 200 * kMiB;
const QString kName = QStringLiteral("bench200.bin");
const QString kUser = QStringLiteral("benchuser");
const QString kPassword = QStringLiteral("bench-secret");

// 200 MB that differ from block to block, so that a block out of place or
// repeated is seen by the comparison.
bool makeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(kMiB, Qt::Uninitialized);
    for (qint64 i = 0; i < kMiB; ++i)
        block[i] = char((i * 7 + i / 251) & 0xFF);
    for (qint64 n = 0; n < kFileSize / kMiB; ++n) {
        std::memcpy(block.data(), &n, sizeof(n));
        block[kMiB - 1] = char(n);
        if (file.write(block) != block.size())
            return false;
    }
    return file.flush();
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

bool sameFiles(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    while (!first.atEnd()) {
        if (first.read(4 * kMiB) != second.read(4 * kMiB))
            return false;
    }
    return true;
}

struct Mode
{
    const char *name;
    bool passive;
    bool tls;
};

enum class Server { Pyftpdlib, Vsftpd };

class Bench
{
public:
    bool setUp(QString *error);
    // Seconds for one transfer, or a negative value when it failed or the
    // copy differs.
    double library(Server which, bool upload, const Mode &mode);
    double curl(Server which, bool upload, const Mode &mode);
    // The flush of the file the last curl download wrote, in seconds.
    double curlFlush() const { return mCurlFlush; }
    // The disk's durable write rate in MB/s where the downloads go (dd of
    // 200 MiB with conv=fdatasync), or a negative value when dd failed.
    double diskRate();
    QString lastError() const { return mError; }

private:
    bool check(bool upload);
    QString servedPath(bool upload) const
    {
        return QDir(mRoot.path()).filePath((upload ? QStringLiteral("incoming/") : QStringLiteral("pub/")) + kName);
    }
    FtpTestServer &server(Server which, bool tls)
    {
        if (which == Server::Vsftpd)
            return *mVsftpd;
        return tls ? *mTls : *mPlain;
    }

    QTemporaryDir mRoot;
    QTemporaryDir mLocal;
    std::unique_ptr<FtpServerProcess> mPlain;
    std::unique_ptr<FtpServerProcess> mTls;
    std::unique_ptr<VsftpdProcess> mVsftpd;
    QString mOriginal;
    QString mError;
    double mCurlFlush = 0;
};

bool Bench::setUp(QString *error)
{
    FtpServerProcess::prepareCurl();
    const TestCertificates &certificates = TestCertificates::instance();
    if (!mRoot.isValid() || !mLocal.isValid() || !QDir(mRoot.path()).mkpath(QStringLiteral("pub"))
        || !QDir(mRoot.path()).mkpath(QStringLiteral("incoming")) || !certificates.isValid()) {
        *error = QStringLiteral("no temporary folders or test certificates: ") + certificates.errorString();
        return false;
    }
    mPlain = std::make_unique<FtpServerProcess>(mRoot.path());
    mTls = std::make_unique<FtpServerProcess>(mRoot.path());
    mTls->setTls(certificates.certificateFile(TestCertificates::Server::Trusted),
                 certificates.keyFile(TestCertificates::Server::Trusted));
    // curl begins the data connection's handshake before its transfer
    // command; the library waits for the server's acceptance.
    mTls->setEarlyDataHandshake(true);
    for (FtpServerProcess *server : {mPlain.get(), mTls.get()}) {
        server->addUser(kUser, kPassword);
        if (!server->start()) {
            *error = server->errorString();
            return false;
        }
    }
    // vsftpd offers TLS to the sessions that ask for it; its sessions write
    // the uploads under an account of their own.
    mVsftpd = std::make_unique<VsftpdProcess>(mRoot.path());
    mVsftpd->setTls(certificates.certificateFile(TestCertificates::Server::Trusted),
                    certificates.keyFile(TestCertificates::Server::Trusted));
    if (!mVsftpd->openForWriting(QDir(mRoot.path()).filePath(QStringLiteral("incoming")), error))
        return false;
    if (!mVsftpd->start()) {
        *error = mVsftpd->errorString();
        return false;
    }
    // One original, read by the uploads and served for the downloads
    // (hard-linked when the two temporary folders share a file system; the
    // server serves no symbolic link that leads out of its folder).
    mOriginal = QDir(mLocal.path()).filePath(kName);
    if (!makeFile(mOriginal)) {
        *error = QStringLiteral("cannot write the 200 MB file");
        return false;
    }
    if (::link(QFile::encodeName(mOriginal).constData(), QFile::encodeName(servedPath(false)).constData()) != 0
        && !QFile::copy(mOriginal, servedPath(false))) {
        *error = QStringLiteral("cannot serve the 200 MB file");
        return false;
    }
    QDir(mLocal.path()).mkpath(QStringLiteral("work"));
    return true;
}

bool Bench::check(bool upload)
{
    const QString copy = upload ? servedPath(true) : QDir(mLocal.path()).filePath(QStringLiteral("work/") + kName);
    const bool same = sameFiles(mOriginal, copy);
    QFile::remove(copy);
    if (!same)
        mError = QStringLiteral("the copy differs from the original");
    return same;
}

double Bench::library(Server which, bool upload, const Mode &mode)
{
    FtpTestServer &server = this->server(which, mode.tls);
    auto *session = new FTPSessionClass;
    session->SetLoginInfo(server.host(), server.logOnUser(), server.logOnPassword());
    session->CommandPort = server.port();
    session->PassiveMode = mode.passive;
    session->FTPS = mode.tls;
    session->TrustedCAFile = TestCertificates::instance().authorityFile();
    session->SetServerDirectoryPathName(upload ? QStringLiteral("incoming") : QStringLiteral("pub"));
    // The uploads read the original itself.
    session->SetLocalDirectoryPathName(upload ? mLocal.path() : QDir(mLocal.path()).filePath(QStringLiteral("work")));
    session->AddFileName(kName);

    QEventLoop loop;
    bool success = false;
    QObject::connect(session, &FTPSessionClass::finished, &loop, [&](bool ok, const QString &text) {
        success = ok;
        mError = text;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    if (!(upload ? session->StartPutFile() : session->StartGetFile())) {
        session->deleteLater();
        return -1;
    }
    loop.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    session->deleteLater();
    QCoreApplication::processEvents();
    return success && check(upload) ? seconds : -1;
}

double Bench::curl(Server which, bool upload, const Mode &mode)
{
    FtpTestServer &server = this->server(which, mode.tls);
    QStringList arguments{QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--user"),
                          server.logOnUser() + QLatin1Char(':') + server.logOnPassword()};
    if (!mode.passive)
        arguments << QStringLiteral("--ftp-port") << server.host();
    if (mode.tls)
        arguments << QStringLiteral("--ssl-reqd") << QStringLiteral("--cacert")
                  << TestCertificates::instance().authorityFile();
    const QString url = QStringLiteral("ftp://%1:%2").arg(server.host()).arg(server.port())
                        + (upload ? QStringLiteral("/incoming/") : QStringLiteral("/pub/")) + kName;
    if (upload)
        arguments << QStringLiteral("--upload-file") << mOriginal << url;
    else
        arguments << QStringLiteral("--output") << QDir(mLocal.path()).filePath(QStringLiteral("work/") + kName) << url;

    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("curl"), arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        mError = QStringLiteral("curl failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        process.kill();
        process.waitForFinished();
        return -1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    mCurlFlush = 0;
    if (!upload) {
        clock.restart();
        QString reason;
        if (!AtomicFile::flush(QDir(mLocal.path()).filePath(QStringLiteral("work/") + kName), &reason)) {
            mError = QStringLiteral("the flush of curl's file failed: ") + reason;
            return -1;
        }
        mCurlFlush = double(clock.nsecsElapsed()) / 1e9;
    }
    return check(upload) ? seconds : -1;
}

double Bench::diskRate()
{
    const QString target = QDir(mLocal.path()).filePath(QStringLiteral("work/dd.bin"));
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + target,
                                         QStringLiteral("bs=1M"), QStringLiteral("count=200"),
                                         QStringLiteral("conv=fdatasync")});
    const bool ok = process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit
                 && process.exitCode() == 0;
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QFile::remove(target);
    if (!ok) {
        mError = QStringLiteral("dd failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return -1;
    }
    return double(200 * kMiB) / 1e6 / seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 10;
    const QString onlyDirection = argc > 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    const QString onlyMode = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QString onlyServer = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();

    Bench bench;
    QString error;
    if (!bench.setUp(&error)) {
        std::fprintf(stderr, "bench_ftptransfer: %s\n", qPrintable(error));
        return 1;
    }
    const Mode modes[] = {{"passive", true, false}, {"active", false, false}, {"TLS", true, true}};
    const double megabytes = double(kFileSize) / 1e6;
    std::printf("%-9s %-9s %-8s %14s %14s %7s %17s %7s %11s %5s\n", "server", "direction", "mode", "library MB/s",
                "curl MB/s", "ratio", "curl+flush MB/s", "ratio", "disk MB/s", "holds");
    std::fflush(stdout);
    double worst = -1;
    bool allHold = true;
    for (Server which : {Server::Pyftpdlib, Server::Vsftpd}) {
        const char *serverName = which == Server::Vsftpd ? "vsftpd" : "pyftpdlib";
        if (!onlyServer.isEmpty() && onlyServer != QLatin1String(serverName))
            continue;
        for (bool upload : {false, true}) {
            for (const Mode &mode : modes) {
                if (!onlyMode.isEmpty()
                    && (onlyDirection != QLatin1String(upload ? "upload" : "download")
                        || onlyMode != QLatin1String(mode.name)))
                    continue;
                std::vector<double> libraryTimes;
                std::vector<double> curlTimes;
                std::vector<double> ratios;
                std::vector<double> flushedTimes;
                std::vector<double> flushedRatios;
                double disk = -1;
                if (!upload) {
                    std::vector<double> rates;
                    for (int i = 0; i < 3; ++i)
                        rates.push_back(bench.diskRate());
                    disk = median(rates);
                    if (*std::min_element(rates.begin(), rates.end()) < 0) {
                        std::fprintf(stderr, "bench_ftptransfer: %s\n", qPrintable(bench.lastError()));
                        return 1;
                    }
                }
                for (int round = 0; round < rounds; ++round) {
                    // Each goes first in every other round, so that neither
                    // always meets the server and the disk as the other left
                    // them.
                    double ours = 0;
                    double theirs = 0;
                    double flush = 0;
                    if (round % 2 == 0) {
                        ours = bench.library(which, upload, mode);
                        theirs = bench.curl(which, upload, mode);
                        flush = bench.curlFlush();
                    } else {
                        theirs = bench.curl(which, upload, mode);
                        flush = bench.curlFlush();
                        ours = bench.library(which, upload, mode);
                    }
                    if (ours < 0 || theirs < 0) {
                        std::fprintf(stderr, "bench_ftptransfer: %s %s %s failed: %s\n", serverName,
                                     upload ? "upload" : "download", mode.name, qPrintable(bench.lastError()));
                        return 1;
                    }
                    if (qEnvironmentVariableIsSet("BENCH_ROUNDS_SHOWN"))
                        std::fprintf(stderr, "%s %s %s round %d: library %.3f s, curl %.3f s, its flush %.3f s\n",
                                     serverName, upload ? "upload" : "download", mode.name, round + 1, ours, theirs,
                                     flush);
                    libraryTimes.push_back(ours);
                    curlTimes.push_back(theirs);
                    ratios.push_back(theirs / ours);
                    flushedTimes.push_back(theirs + flush);
                    flushedRatios.push_back((theirs + flush) / ours);
                }
                const double libraryTime = median(libraryTimes);
                const double curlTime = median(curlTimes);
                const double ratio = median(ratios);
                worst = worst < 0 ? ratio : std::min(worst, ratio);
                const double ourRate = megabytes / libraryTime;
                const double curlRate = megabytes / curlTime;
                const bool holds = ratio >= 1 || (!upload && ourRate >= disk);
                allHold = allHold && holds;
                std::printf("%-9s %-9s %-8s %14.1f %14.1f %7.2f", serverName, upload ? "upload" : "download",
                            mode.name, ourRate, curlRate, ratio);
                if (upload)
                    std::printf(" %17s %7s %11s", "-", "-", "-");
                else
                    std::printf(" %17.1f %7.2f %11.1f", megabytes / median(flushedTimes), median(flushedRatios), disk);
                std::printf(" %5s\n", holds ? "yes" : "no");
                std::fflush(stdout);
            }
        }
    }
    std::printf("worst-ratio %.2f\n", worst);
    std::printf("all-rows-hold %s\n", allHold ? "yes" : "no");
    return 0;
}
