#include "loaderrig.h"

#include "app/globals.h"
#include "device/serialexchange.h"
#include "firmware/intelhexfile.h"
#include "firmware/versionedfilename.h"
#include "firmwarefiles.h"

#include <QDebug>

using namespace std::chrono_literals;

namespace {

// Stands in for the device sensing after the restart: asks the main
// firmware at its speed for its version and stores it as the sensing does.
bool readVersion(QSerialPort *port, int speed)
{
    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    Globals::m_dwMcuVersion = 0;
    Globals::m_strMcuVersion = QStringLiteral("---");
    port->setBaudRate(speed);
    SerialExchange link(port);
    for (int attempt = 0; attempt < 10; ++attempt) {
        link.flushInput();
        const SerialExchange::Reply reply = link.query("^RVM;", 1000ms, SerialExchange::untilByte(';'));
        if (reply.ok() && reply.data.startsWith("^RVM") && reply.data.size() == 10) {
            const QByteArray version = reply.data.mid(4, 5);
            Globals::m_FirmwareStatus = QStringLiteral("Main");
            Globals::m_dwBaudRate = speed;
            Globals::m_dwMcuVersion = version.left(2).toInt() * 100 + version.right(2).toInt();
            Globals::m_strMcuVersion = QString::fromLatin1(version);
            return true;
        }
    }
    return false;
}

} // namespace

LoaderRig::LoaderRig()
    : log(std::make_unique<QPlainTextEdit>())
    , dir(std::make_unique<QTemporaryDir>())
    , sim(std::make_unique<SimulatorProcess>())
    , port(std::make_unique<QSerialPort>())
{
    Globals::reset();
    VersionedFilename::m_mstrPath.clear();
    Globals::m_loadingfirmware = true;
    Globals::setLoadWindowLog(log.get());
    Globals::m_FolderPath = dir->path() + QLatin1Char('/');
}

LoaderRig::~LoaderRig()
{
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

MCULoader LoaderRig::makeLoader(const QString &expectedVersion, int mainSpeed)
{
    MCULoader loader(port->isOpen() ? port.get() : nullptr);
    MCULoader::Timing timing;
    timing.bootLoaderStart = 800ms;
    timing.resetPause = 500ms;
    loader.setTiming(timing);
    loader.setExpectedVersion(expectedVersion);
    QSerialPort *serial = port.get();
    loader.setDeviceRefresh([serial, mainSpeed](int) { return readVersion(serial, mainSpeed); });
    loader.setProgressHandler([this](int value, int maximum) { progress.append(qMakePair(value, maximum)); });
    loader.setInstalledVersionHandler([this](const QString &text) { installed.append(text); });
    return loader;
}

QByteArray LoaderRig::expectedImage(const QByteArray &data, quint16 word)
{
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
