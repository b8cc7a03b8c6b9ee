#pragma once

#include "firmware/firmwareimage.h"
#include "firmware/mculoader.h"
#include "simulator.h"

#include <QPair>
#include <QPlainTextEdit>
#include <QSerialPort>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A loader test bench: the simulated device on its own port, a firmware
// folder, and a log that catches every line the loader writes (the way an
// open load window does, unstamped).
class LoaderRig
{
public:
    LoaderRig();
    ~LoaderRig();

    // Starts zevsim with arguments and opens its port at speed. The shared
    // state says what the program would know: boot loader (--state boot) or
    // main firmware, at speed.
    bool startDevice(const QStringList &arguments, int speed = 38400);
    // Writes data at 0x800 as ZEV900FP0134.hex and makes it the chosen file.
    void writeFirmware(const QByteArray &data);
    // A loader on the rig's port, with short pauses around restarts, the
    // given expected version, and handlers that record progress and the
    // installed-version texts. The device sensing after the restart is the
    // program's own, on the rig's port.
    MCULoader makeLoader(const QString &expectedVersion);

    // The device's flash after loading data at 0x800 with this checksum word.
    static QByteArray expectedImage(const QByteArray &data, quint16 word);
    // The blocks of an image as they go on the line, final block last.
    static QByteArray blockStream(const FirmwareImage &image);
    // The image the rig's firmware file turns into.
    FirmwareImage image() const;

    QString logText() const { return log->toPlainText(); }

    std::unique_ptr<QPlainTextEdit> log;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<QSerialPort> port;
    QByteArray hex;
    QList<QPair<int, int>> progress;
    QStringList installed;
};
