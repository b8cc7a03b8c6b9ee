#include "firmware/mculoader.h"

#include "device/devicecommands.h"
#include "device/devicelink.h"
#include "device/radiostate.h"
#include "device/serialexchange.h"
#include "firmware/firmwareimage.h"
#include "firmware/intelhexfile.h"
#include "firmware/versionedfilename.h"
#include "foundation/basictext.h"
#include "foundation/clock.h"
#include "foundation/globals.h"
#include "foundation/prompts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>

using namespace std::chrono_literals;

namespace {

void log(const QString &line)
{
    Globals::SetStatusText(line, false);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString hex4(quint16 word)
{
    return QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
}

QString elapsedText(const QElapsedTimer &timer)
{
    return RadioState::elapsedText(double(timer.elapsed()));
}

// The address a block carries in its bytes 64 to 66; the final block is the
// one at its bytes 64 and 65.
quint32 blockAddressOf(const QByteArray &block)
{
    if (block.size() < 67)
        return 0;
    const quint32 low = quint8(block.at(64)) | quint32(quint8(block.at(65))) << 8;
    const quint8 high = quint8(block.at(66));
    return high == FirmwareImage::FinalBlockMark ? low : low | quint32(high) << 16;
}

} // namespace

MCULoader::MCULoader(QSerialPort *port)
    : m_port(port)
    , m_deviceRefresh(&RadioState::Refresh)
{
}

// Protocol traces are dropped unless the trace is on; asking the log only
// then keeps a load's thousands of them from repainting the main window.
void MCULoader::trace(const QString &line)
{
    if (Globals::m_Verbose)
        Globals::SetStatusText(line, true);
}

void MCULoader::setProgressValue(int value)
{
    m_progressValue = value;
    if (m_progress)
        m_progress(m_progressValue, m_progressMaximum);
}

void MCULoader::setProgressMaximum(int maximum)
{
    m_progressMaximum = maximum;
    if (m_progress)
        m_progress(m_progressValue, m_progressMaximum);
}

void MCULoader::showInstalledVersion(const QString &text)
{
    if (m_installedVersion)
        m_installedVersion(text);
}

// Whatever changed on screen is painted here, and timers get their turn;
// clicks wait.
void MCULoader::handlePendingEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// ---------------------------------------------------------------- reader

bool MCULoader::readChecked(const QString &path, IntelHexFile *file)
{
    *file = IntelHexFile::read(path);
    switch (file->error()) {
    case IntelHexFile::Error::None:
        return true;
    case IntelHexFile::Error::FileUnreadable:
        // The caller's failure line names the file.
        return false;
    case IntelHexFile::Error::BadCharacter:
        Prompts::instance().message(file->errorString(),
                                    QStringLiteral("Line %1, character %2 of the file.")
                                        .arg(file->errorLine())
                                        .arg(file->errorColumn()));
        return false;
    default:
        log(file->errorString());
        return false;
    }
}

bool MCULoader::Verify(const QString &path)
{
    IntelHexFile file;
    return readChecked(path, &file);
}

bool MCULoader::ValidateIntelHex(const QString &fileName)
{
    IntelHexFile file;
    return validate(fileName, &file);
}

bool MCULoader::validate(const QString &fileName, IntelHexFile *file)
{
    const bool ok = readChecked(Globals::m_FolderPath + fileName, file);
    if (ok)
        log(QStringLiteral("ZEV firmware file ") + quoted(fileName) + QStringLiteral(" verified"));
    else
        log(QStringLiteral("Verification of ZEV firmware file ") + quoted(fileName) + QStringLiteral(" failed"));
    return ok;
}

// ---------------------------------------------------------------- link

quint8 MCULoader::ComputeBlockChecksum(const QByteArray &block, int count)
{
    return FirmwareImage::blockChecksum(block, count);
}

bool MCULoader::EnterDownloadMode()
{
    const auto noEcho = [] {
        log(QStringLiteral("ZEV Bootstrap Loader did not echo \"D\""));
        log(QStringLiteral("Remove ZEV power and retry firmware load"));
        return false;
    };
    SerialExchange link(m_port);
    QString error;
    if (!Globals::isFirmwareStatus(QStringLiteral("Bootloader"))) {
        // The main firmware restarts into its boot loader at its own speed.
        if (!link.write(QByteArray(DeviceCommands::EnterBootLoader), &error)) {
            log(error);
            // A port that is gone will not bring up a boot loader either.
            if (!link.isOpen())
                return noEcho();
        }
        // The window keeps painting while the device restarts; user input
        // stays queued until the load is over.
        Clock::DoEvents(int(m_timing.bootLoaderStart.count()));
    }
    // The boot loader talks at 38400 bit/s only.
    constexpr int bootSpeed = DeviceCommands::BootLoaderBaudRate;
    if (m_port && (Globals::m_dwBaudRate != bootSpeed || m_port->baudRate() != bootSpeed))
        m_port->setBaudRate(bootSpeed);
    link.flushInput();
    trace(QStringLiteral("Send \"D\""));
    QElapsedTimer timer;
    timer.start();
    SerialExchange::Reply reply;
    if (link.write(QByteArrayLiteral("D"), &error)) {
        reply = link.read(m_timing.echoTimeout, [](const QByteArray &data) {
            return data.contains('D') || data.contains('d');
        });
    } else {
        reply.writeFailed = true;
        reply.errorText = error;
    }
    if (reply.ok()) {
        const qsizetype at = qMax(reply.data.indexOf('D'), reply.data.indexOf('d'));
        tcResponse = reply.data.mid(at, 1);
    } else {
        tcResponse.clear();
    }
    trace(QStringLiteral("Response ") + quoted(QString::fromLatin1(tcResponse)) + QStringLiteral("   ")
          + elapsedText(timer) + QStringLiteral(" msec"));
    if (reply.ok())
        return true;
    if (reply.writeFailed)
        log(reply.errorText);
    return noEcho();
}

bool MCULoader::WriteBlockToRadio(const QByteArray &block, quint32 n, const QByteArray &expectedReply)
{
    const QByteArray frame = block.left(qsizetype(n));
    QString dump;
    if (Globals::m_Verbose && Globals::m_loadingfirmware)
        dump = QString::fromLatin1(frame.toHex().toUpper());
    trace(QStringLiteral("Send ") + BasicText::Str(n) + QStringLiteral(" bytes 0x") + dump);

    SerialExchange link(m_port);
    m_dwCurrentBlockRetries = 0;
    while (m_dwCurrentBlockRetries < MaximumSends) {
        link.flushInput();
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!link.write(frame, &error)) {
            // A port that cannot send will not get better by sending again.
            log(error);
            return false;
        }
        const auto left = m_timing.blockReplyTimeout - std::chrono::milliseconds(timer.elapsed());
        const SerialExchange::Reply reply = link.read(qMax(left, 0ms), SerialExchange::atLeast(1));
        trace(QStringLiteral("Response ") + quoted(QString::fromLatin1(reply.data)) + QStringLiteral("    ")
              + elapsedText(timer) + QStringLiteral(" msec"));
        if (reply.writeFailed) {
            log(reply.errorText);
            return false;
        }
        if (reply.data.compare(expectedReply, Qt::CaseInsensitive) == 0) {
            if (m_dwCurrentBlockRetries != 0) {
                log(QStringLiteral("Retry ") + BasicText::Str(m_dwCurrentBlockRetries)
                    + QStringLiteral(" successful at address ") + BasicText::Hex(blockAddressOf(frame)));
            }
            return true;
        }
        quint32 fillerBytesSent = 0;
        QByteArray syncReply;
        if (!SynchronizeToBlockBoundary(n, fillerBytesSent, syncReply))
            return false;
        ++m_dwCurrentBlockRetries;
    }
    return false;
}

bool MCULoader::SynchronizeToBlockBoundary(quint32 n, quint32 &fillerBytesSent, QByteArray &reply)
{
    return SynchronizeCommon(FillerByte, n, fillerBytesSent, reply);
}

bool MCULoader::SynchronizeCommon(quint8 filler, quint32 n, quint32 &fillerBytesSent, QByteArray &reply)
{
    fillerBytesSent = 0;
    reply.clear();
    SerialExchange link(m_port);
    link.flushInput();
    for (quint32 i = 0; i < n; ++i) {
        QString error;
        if (!link.write(QByteArray(1, char(filler)), &error)) {
            log(error);
            return false;
        }
        fillerBytesSent = i + 1;
        // The event loop runs while waiting here, so the windows keep
        // painting through a resynchronisation; the wait still ends as soon
        // as the answer arrives.
        link.letEventsRun(true);
        const SerialExchange::Reply got = link.read(m_timing.fillerReplyTimeout, SerialExchange::atLeast(1));
        link.letEventsRun(false);
        if (got.writeFailed) {
            log(got.errorText);
            return false;
        }
        reply = got.data.left(1);
        if (!reply.isEmpty()) {
            if (Globals::m_Verbose) {
                log(QStringLiteral("Regained synchronization with ") + QString::fromLatin1(reply)
                    + QStringLiteral(" after ") + BasicText::Str(fillerBytesSent) + QStringLiteral(" bytes"));
            }
            return true;
        }
    }
    if (n == 0)
        return true;
    trace(QStringLiteral("Did not resynchronize... Resending Block"));
    return false;
}

// ---------------------------------------------------------------- load

bool MCULoader::Load()
{
    const QString fileName = VersionedFilename::m_mstrPath;
    IntelHexFile file;
    bool ok = validate(fileName, &file);
    if (ok) {
        m_dwcbSumOfAllFiles = file.size();
        setProgressMaximum(int(m_dwcbSumOfAllFiles / 128));
        ok = Load2(fileName);
    }
    if (!ok)
        log(QStringLiteral("ZEV programming failed.\n\nPower cycle ZEV and re-try the firmware load."));
    return ok;
}

bool MCULoader::Load2(const QString &fileName)
{
    // The port stays ours for the whole load: the main window's input
    // handler leaves it alone, and a close of the main window waits.
    SerialExchange holdPort(m_port);
    bool deviceInBootLoader = false;
    const bool ok = sendImage(fileName, &deviceInBootLoader);
    if (deviceInBootLoader && m_port && m_port->isOpen()) {
        // The device was left waiting in its boot loader at 38400 bit/s,
        // with no firmware version to report until a load completes. (A
        // port lost on the way leaves nothing known about the device.)
        Globals::m_FirmwareStatus = QStringLiteral("Bootloader");
        Globals::m_dwBaudRate = DeviceCommands::BootLoaderBaudRate;
        Globals::m_dwMcuVersion = 0;
        Globals::m_strMcuVersion = QStringLiteral("---");
    }
    showInstalledVersion(Globals::isFirmwareStatus(QStringLiteral("Bootloader")) ? QStringLiteral("Bootloader")
                                                                                 : Globals::m_strMcuVersion);
    return ok;
}

bool MCULoader::sendImage(const QString &fileName, bool *deviceInBootLoader)
{
    // Everything that is sent is read, checked and built before the device
    // is touched, so a broken or unsuitable file never gets half-way in.
    IntelHexFile file;
    if (!readChecked(Globals::m_FolderPath + fileName, &file))
        return false;
    const FirmwareImage image = FirmwareImage::fromHexFile(file);
    if (!image.isValid()) {
        if (image.error() == FirmwareImage::Error::ChecksumError)
            log(image.errorString());
        else
            log(QStringLiteral("ZEV firmware file ") + quoted(fileName) + QStringLiteral(" cannot be loaded: ")
                + image.errorString() + QLatin1Char('.'));
        return false;
    }

    // Another model's boot loader must never receive this image.
    if (!DeviceLink::deviceVerified()) {
        log(DeviceLink::lockedOutText());
        return false;
    }
    if (!EnterDownloadMode())
        return false;
    *deviceInBootLoader = true;
    showInstalledVersion(QStringLiteral("Loading"));
    log(QStringLiteral("Sending firmware file ") + quoted(fileName) + QStringLiteral(" to ZEV"));

    bool failed = false;
    for (const FirmwareImage::Block &block : image.blocks()) {
        if (block.address == FirmwareImage::WindowStart)
            trace(QStringLiteral("ZEV firmware file checksum word is x") + hex4(image.fileChecksumWord()));
        if (!WriteBlockToRadio(block.bytes, FirmwareImage::BlockSize, QByteArrayLiteral("A"))) {
            log(QStringLiteral("ZEV Block write failed at address: x") + BasicText::Hex(block.address));
            failed = true;
            break;
        }
        if (block.address % 256 == 0) {
            setProgressValue(int(block.address / 46));
            handlePendingEvents();
        }
    }
    setProgressMaximum(0);
    handlePendingEvents();
    if (failed) {
        Prompts::instance().beep();
        log(QStringLiteral("ZEV firmware load failed."));
        return false;
    }

    if (image.checksumComputed())
        trace(QStringLiteral("ZEV checksum was replaced with computed value 0x") + hex4(image.checksumWord()));
    if (!WriteBlockToRadio(image.finalBlock().bytes, FirmwareImage::BlockSize, QByteArrayLiteral("B"))) {
        log(QStringLiteral("ZEV firmware final block load failed."));
        return false;
    }

    SerialExchange link(m_port);
    QString error;
    if (!link.write(QByteArray(DeviceCommands::StartMainFirmware), &error)) {
        log(error);
        return false;
    }
    *deviceInBootLoader = false;
    log(QStringLiteral("Waiting for ZEV reset to complete"));
    Clock::DoEvents(int(m_timing.resetPause.count()));
    if (m_deviceRefresh)
        m_deviceRefresh(DeviceRefreshRetries);

    const QString reported = BasicText::Format(Globals::m_dwMcuVersion, QStringLiteral("00\\.00"));
    log(QStringLiteral("Loaded ZEV firmware version ") + m_expectedVersion + QLatin1Char('\n')
        + QStringLiteral("ZEV responded with version ") + reported);
    // Only the main firmware reporting the file's own version proves that
    // the new firmware took. Any other answer is a failed load, whether or
    // not the device answers otherwise.
    if (Globals::isFirmwareStatus(QStringLiteral("Main")) && !m_expectedVersion.isEmpty()
        && m_expectedVersion == reported) {
        log(QStringLiteral("ZEV firmware load is complete"));
        return true;
    }
    log(QStringLiteral("ZEV verification failed. Reload ZEV firmware."));
    return false;
}
