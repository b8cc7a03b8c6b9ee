#pragma once

// A simulated device behind a link path and a port on it watched by a
// SerialLine: what the serial line's tests start with.

#include "device/serialline.h"
#include "simulator.h"

#include <QSerialPort>
#include <QTemporaryDir>

#include <memory>

struct LineRig
{
    // Starts the simulator with --link and a port at 38400 bit/s with its
    // line; the port is not opened. False with errorText on failure.
    bool start(QString *errorText)
    {
        dir = std::make_unique<QTemporaryDir>();
        sim = std::make_unique<SimulatorProcess>();
        if (!sim->start({QStringLiteral("--link"), linkPath()})) {
            *errorText = sim->errorString();
            return false;
        }
        port = std::make_unique<QSerialPort>();
        port->setBaudRate(38400);
        line = new SerialLine(port.get());
        return true;
    }
    void reset()
    {
        port.reset();
        line = nullptr;
        sim.reset();
        dir.reset();
    }
    QString linkPath() const { return dir->filePath(QStringLiteral("zev900")); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<QSerialPort> port;
    SerialLine *line = nullptr; // a child of port
};
