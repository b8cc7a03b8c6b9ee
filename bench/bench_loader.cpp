// Loads a 32 KB firmware image into the simulated device running at the
// real byte time of 38400 bit/s and compares the time the block transfer
// took with the least the line allows: every byte sent and received, at
// ten bits a byte. The loader should be limited by the line, not by its
// own waiting.
#include "firmware/firmwareimage.h"
#include "firmware/intelhexfile.h"
#include "firmware/mculoader.h"
#include "firmware/versionedfilename.h"

#include "app/globals.h"
#include "device/devicelink.h"
#include "firmwarefiles.h"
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

} // namespace

int main(int argc, char *argv[])
{
    ZevTest::prepareHermeticEnvironment();
    QApplication app(argc, argv);

    SimulatorProcess sim;
    if (!sim.start({QStringLiteral("--state"), QStringLiteral("boot"), QStringLiteral("--pace")}))
        return fail(qPrintable(sim.errorString()));
    QSerialPort port(sim.devicePath());
    port.setBaudRate(38400);
    if (!port.open(QIODevice::ReadWrite))
        return fail("cannot open the simulator's port");
    DeviceLink::setPort(&port);
    Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
    Globals::m_dwBaudRate = 38400;

    QTemporaryDir dir;
    const QByteArray hex = FirmwareFiles::hexText({{0x800, FirmwareFiles::firmwareData(imageBytes, 0, 17)}});
    VersionedFilename::m_mstrPath = QStringLiteral("ZEV900FP0134.hex");
    Globals::m_FolderPath = dir.path() + QLatin1Char('/');
    if (!FirmwareFiles::writeFile(dir.filePath(VersionedFilename::m_mstrPath), hex))
        return fail("cannot write the firmware file");
    const FirmwareImage image = FirmwareImage::fromHexFile(IntelHexFile::parse(hex));

    MCULoader loader(&port);
    loader.setExpectedVersion(QStringLiteral("01.34"));
    QElapsedTimer total;
    total.start();
    const bool loaded = loader.Load();
    const double totalSeconds = total.elapsed() / 1000.0;
    if (!loaded)
        return fail("the load failed");

    // The block transfer as the device saw it: from the handshake "D"
    // arriving to its "B" for the final block leaving.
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
    if (start < 0 || end < start)
        return fail("the simulator's log does not show the transfer");
    const qint64 blocks = image.blocks().size() + 1;
    // "D" and its echo, each block and its letter.
    const qint64 lineBytes = 2 + blocks * (FirmwareImage::BlockSize + 1);
    const double floorSeconds = lineBytes * bitsPerByte / lineSpeed;
    const double seconds = (end - start) / 1000.0;

    std::printf("firmware image            %d bytes, %lld blocks of %d bytes\n", imageBytes,
                static_cast<long long>(blocks), FirmwareImage::BlockSize);
    std::printf("bytes on the line         %lld\n", static_cast<long long>(lineBytes));
    std::printf("line floor at 38400 bit/s %.3f s\n", floorSeconds);
    std::printf("block transfer took       %.3f s\n", seconds);
    std::printf("load time / line floor    %.3f\n", seconds / floorSeconds);
    std::printf("whole load with restart   %.3f s (includes the %lld ms reset pause and the sensing)\n",
                totalSeconds, static_cast<long long>(loader.timing().resetPause.count()));
    return 0;
}
