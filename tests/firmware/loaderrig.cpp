/*
 * Builds a rig for loader tests. It resets the global device and firmware state, starts a
 * simulated device on a serial port that the device link also uses, and writes an Intel HEX
 * firmware file into a temporary folder. It makes loaders with short timings that record progress
 * and installed-version reports. Helpers give the 128 KB image the device should end with and the
 * bytes of an image's blocks in send order.
 */
#include "loaderrig.h"

#include "device/devicelink.h"
#include "firmware/intelhexfile.h"
#include "firmware/versionedfilename.h"
#include "firmwarefiles.h"
#include "foundation/globals.h"

#include <QDebug>

using namespace std::chrono_literals;


LoaderRig::LoaderRig()
    : log(std::make_unique<QPlainTextEdit>())
    , dir(std::make_unique<QTemporaryDir>())
    , sim(std::make_unique<SimulatorProcess>())
    , port(std::make_unique<QSerialPort>())
{
    Globals::reset();
    DeviceLink::reset();
    VersionedFilename::m_mstrPath.clear();
    // The sensing after the restart uses the rig's port too.
    DeviceLink::setPort(port.get());
    // The globals are set as for a firmware load, with the rig's log and the temporary folder,
    // ending in a slash, as the folder path.
    Globals::m_loadingfirmware = true;
    Globals::setLoadWindowLog(log.get());
    Globals::m_FolderPath = dir->path() + QLatin1Char('/');
}

LoaderRig::~LoaderRig()
{
    // The device link is reset before the port is destroyed, so it is not left holding the freed
    // port.
    DeviceLink::reset();
    port.reset();
    sim.reset();
    Globals::reset();
    VersionedFilename::m_mstrPath.clear();
}

bool LoaderRig::startDevice(const QStringList &arguments, int speed)
{
    if (!sim->start(arguments)) {
        qWarning() << sim->errorString();
        return false;
    }
    port->setPortName(sim->devicePath());
    port->setBaudRate(speed);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite))
        return false;
    // The firmware status global follows whether the simulator was given a boot argument.
    const bool boot = arguments.contains(QStringLiteral("boot"));
    Globals::m_FirmwareStatus = boot ? QStringLiteral("BootLoader") : QStringLiteral("Main");
    Globals::m_dwBaudRate = speed;
    return true;
}

void LoaderRig::writeFirmware(const QByteArray &data)
{
    hex = FirmwareFiles::hexText({{0x800, data}});
    VersionedFilename::m_mstrPath = QStringLiteral("ZEV900FP0134.hex");
    FirmwareFiles::writeFile(dir->filePath(VersionedFilename::m_mstrPath), hex);
}

MCULoader LoaderRig::makeLoader(const QString &expectedVersion)
{
    // A port that failed to open or was never opened gives a loader without a port.
    MCULoader loader(port->isOpen() ? port.get() : nullptr);
    MCULoader::Timing timing;
    timing.bootLoaderStart = 800ms;
    timing.resetPause = 500ms;
    loader.setTiming(timing);
    loader.setExpectedVersion(expectedVersion);
    // The handlers capture the rig, so the rig must outlive the loader.
    loader.setProgressHandler([this](int value, int maximum) { progress.append(qMakePair(value, maximum)); });
    loader.setInstalledVersionHandler([this](const QString &text) { installed.append(text); });
    return loader;
}

QByteArray LoaderRig::expectedImage(const QByteArray &data, quint16 word)
{
    // Bytes not covered by data stay 0xFF. For example, 1024 bytes of data fill 0x800 to 0xBFF,
    // and the word then overwrites 0x800 and 0x801 big-endian.
    QByteArray image(0x20000, '\xFF');
    image.replace(0x800, data.size(), data);
    image[0x800] = char(word >> 8);
    image[0x801] = char(word & 0xFF);
    return image;
}

QByteArray LoaderRig::blockStream(const FirmwareImage &image)
{
    QByteArray stream;
    for (const FirmwareImage::Block &block : image.blocks())
        stream += block.bytes;
    return stream + image.finalBlock().bytes;
}

FirmwareImage LoaderRig::image() const
{
    return FirmwareImage::fromHexFile(IntelHexFile::parse(hex));
}
