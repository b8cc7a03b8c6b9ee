// Loads a 32 KB firmware image into the simulated device running at the
// real byte time of 38400 bit/s and compares the time the block transfer
// took with the least the line allows: every byte sent and received, at
// ten bits a byte. The loader should be limited by the line, not by its
// own waiting. A second load has the device's replies held as by a USB
// serial adapter's latency timer, the cost the low-latency request saves.
#include "firmware/firmwareimage.h"
#include "firmware/intelhexfile.h"
#include "firmware/mculoader.h"
#include "firmware/versionedfilename.h"

#include "device/devicelink.h"
#include "firmwarefiles.h"
#include "foundation/globals.h"
#include "simulator.h"
#include "zevtest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int imageBytes = 32 * 1024;
constexpr double lineSpeed = 38400;
constexpr double bitsPerByte = 10;

int fail(const char *what)
{
    std::fprintf(stderr, "bench_loader: %s\n", what);
    return 1;
}

struct Run
{
    QString error;        // empty when the load went through
    double transfer = 0;  // seconds from the handshake "D" to the final "B"
    double whole = 0;     // seconds of the whole load, restart included
};

// One load into a fresh simulator started with extraArguments.
Run load(const QStringList &extraArguments, const QString &folder)
{
    Run run;
    SimulatorProcess sim;
    if (!sim.start(QStringList{QStringLiteral("--state"), QStringLiteral("boot"), QStringLiteral("--pace")}
                   + extraArguments)) {
        run.error = sim.errorString();
        return run;
    }
    QSerialPort port(sim.devicePath());
    port.setBaudRate(38400);
    if (!port.open(QIODevice::ReadWrite)) {
        run.error = QStringLiteral("cannot open the simulator's port");
        return run;
    }
    DeviceLink::setPort(&port);
    Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
    Globals::m_dwBaudRate = 38400;
    Globals::m_FolderPath = folder;

    MCULoader loader(&port);
    loader.setExpectedVersion(QStringLiteral("01.34"));
    QElapsedTimer total;
    total.start();
    const bool loaded = loader.Load();
    run.whole = total.elapsed() / 1000.0;
    DeviceLink::setPort(nullptr);
    if (!loaded) {
        run.error = QStringLiteral("the load failed");
        return run;
    }

    // The block transfer as the program saw it: from the handshake "D"
    // reaching the device to the device's "B" for the final block being
    // handed on (after the latency timer, when there is one).
    double start = -1;
    double end = -1;
    for (const SimulatorProcess::LogEntry &entry : sim.log()) {
        if (start < 0 && entry.kind == "RX" && entry.bytes.contains('D'))
            start = entry.ms;
        if (start >= 0 && entry.kind == "TX" && entry.bytes == "B") {
            end = entry.ms;
            break;
        }
    }
    if (start < 0 || end < start) {
        run.error = QStringLiteral("the simulator's log does not show the transfer");
        return run;
    }
    run.transfer = (end - start) / 1000.0;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    ZevTest::prepareHermeticEnvironment();
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QByteArray hex = FirmwareFiles::hexText({{0x800, FirmwareFiles::firmwareData(imageBytes, 0, 17)}});
    VersionedFilename::m_mstrPath = QStringLiteral("ZEV900FP0134.hex");
    if (!FirmwareFiles::writeFile(dir.filePath(VersionedFilename::m_mstrPath), hex))
        return fail("cannot write the firmware file");
    const FirmwareImage image = FirmwareImage::fromHexFile(IntelHexFile::parse(hex));
    const qint64 blocks = image.blocks().size() + 1;
    // "D" and its echo, each block and its letter.
    const qint64 lineBytes = 2 + blocks * (FirmwareImage::BlockSize + 1);
    const double floorSeconds = lineBytes * bitsPerByte / lineSpeed;

    // The device's replies handed on at once, as by an adapter in low-latency
    // mode (what the program asks for), and held for the 16 ms latency
    // timer that common adapters use by default.
    const struct
    {
        const char *name;
        QStringList arguments;
    } rows[] = {
        {"at once (low-latency adapter)", {}},
        {"held 16 ms (adapter latency timer)", {QStringLiteral("--latency"), QStringLiteral("16")}},
    };
    QList<Run> runs;
    for (const auto &row : rows) {
        runs.append(load(row.arguments, dir.path() + QLatin1Char('/')));
        if (!runs.last().error.isEmpty())
            return fail(qPrintable(runs.last().error));
    }

    std::printf("firmware image            %d bytes, %lld blocks of %d bytes\n", imageBytes,
                static_cast<long long>(blocks), FirmwareImage::BlockSize);
    std::printf("bytes on the line         %lld\n", static_cast<long long>(lineBytes));
    std::printf("line floor at 38400 bit/s %.3f s\n\n", floorSeconds);
    std::printf("%-36s %14s %13s %12s\n", "device replies", "block transfer", "/ line floor", "whole load");
    for (int i = 0; i < runs.size(); ++i) {
        std::printf("%-36s %12.3f s %13.3f %10.3f s\n", rows[i].name, runs.at(i).transfer,
                    runs.at(i).transfer / floorSeconds, runs.at(i).whole);
    }
    std::printf("(the whole load includes the %lld ms reset pause and the sensing)\n",
                static_cast<long long>(MCULoader::Timing().resetPause.count()));
    return 0;
}
