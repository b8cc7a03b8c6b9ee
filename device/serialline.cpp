#include "device/serialline.h"

#include <QMetaObject>

#include <cerrno>
#include <cstring>

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>

namespace {

SerialLine::Ioctl &ioctlFunction()
{
    static SerialLine::Ioctl function;
    return function;
}

int driverRequest(int descriptor, unsigned long request, void *argument)
{
    if (ioctlFunction())
        return ioctlFunction()(descriptor, request, argument);
    return ::ioctl(descriptor, request, argument);
}

const QString kHungUp = QStringLiteral("the device hung up");

} // namespace

SerialLine::SerialLine(QSerialPort *port)
    : QObject(port)
    , mPort(port)
{
    setObjectName(QStringLiteral("SerialLine"));
    connect(mPort, &QSerialPort::errorOccurred, this, &SerialLine::onError);
}

SerialLine::~SerialLine() = default;

SerialLine *SerialLine::of(const QSerialPort *port)
{
    return port ? port->findChild<SerialLine *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void SerialLine::setIoctl(Ioctl ioctl)
{
    ioctlFunction() = std::move(ioctl);
}

bool SerialLine::open(const QString &path)
{
    close();
    ++mGeneration;
    mLost = false;
    mLossQueued = false;
    mLostPath.clear();
    mLossReason.clear();
    mError.clear();
    mAccessDenied = false;
    mPath = path;
    if (path.isEmpty()) {
        mError = QStringLiteral("No port was chosen.");
        return false;
    }
    mPort->setPortName(path);
    if (!mPort->open(QIODevice::ReadWrite)) {
        mError = mPort->errorString();
        // Qt reports a refused open() (EACCES) and a port locked by another
        // program alike as PermissionError; only the first is a matter of
        // the user's rights, and it carries the system's own text.
        mAccessDenied = mPort->error() == QSerialPort::PermissionError && mError == qt_error_string(EACCES);
        return false;
    }
    // A pseudo-terminal has neither line; that is worth a trace line and
    // nothing more.
    if (!mPort->setRequestToSend(false))
        emit traceLine(QStringLiteral("RTS could not be switched off on ") + path);
    if (!mPort->setDataTerminalReady(false))
        emit traceLine(QStringLiteral("DTR could not be switched off on ") + path);
    // The refusals above leave their error in the port; it says nothing
    // about the exchanges that follow.
    mPort->clearError();
    requestLowLatency();
    return true;
}

void SerialLine::close()
{
    if (!mPort->isOpen())
        return;
    restoreLowLatency();
    mPort->close();
}

QString SerialLine::openFailureText() const
{
    if (mError.isEmpty())
        return QString();
    if (mPath.isEmpty())
        return mError;
    QString text = QStringLiteral("The serial port %1 could not be opened: %2.").arg(mPath, mError);
    if (mAccessDenied)
        text += QStringLiteral(" The user running the program needs read and write access to the device (on Debian: "
                               "membership of the \"dialout\" group).");
    return text;
}

QString SerialLine::lossText() const
{
    return mLost ? lossText(mLostPath, mLossReason) : QString();
}

QString SerialLine::lossText(const QString &path, const QString &reason)
{
    return QStringLiteral("The serial port %1 was lost: %2.").arg(path, reason);
}

bool SerialLine::hungUp(qintptr handle)
{
    if (handle < 0)
        return false;
    pollfd descriptor{int(handle), POLLIN | POLLOUT, 0};
    if (::poll(&descriptor, 1, 0) < 0)
        return false;
    return descriptor.revents & (POLLHUP | POLLERR | POLLNVAL);
}

bool SerialLine::checkNow()
{
    if (mLost)
        return true;
    if (!mPort->isOpen() || !hungUp(mPort->handle()))
        return false;
    lose(kHungUp);
    return true;
}

bool SerialLine::checkLost(QSerialPort *port, QString *text)
{
    if (!port)
        return false;
    if (SerialLine *line = of(port)) {
        if (!line->checkNow())
            return false;
        if (text)
            *text = line->lossText();
        return true;
    }
    if (!port->isOpen() || !hungUp(port->handle()))
        return false;
    // Nobody watches this port (a test's or the benchmark's own): close it
    // here, so that nothing goes on polling a dead descriptor.
    if (text)
        *text = lossText(port->portName(), kHungUp);
    port->close();
    return true;
}

void SerialLine::onError(QSerialPort::SerialPortError error)
{
    if (mLost || mLossQueued || !mPort->isOpen())
        return;
    const bool hangUp = hungUp(mPort->handle());
    const bool gone = error == QSerialPort::ResourceError
        || ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) && hangUp);
    if (!gone)
        return;
    // Qt reports this from inside its own notifier; the port is closed once
    // that has returned, which is the next turn of the event loop. An
    // exchange waiting on the port meanwhile finds the loss itself.
    mLossQueued = true;
    const QString reason = hangUp ? kHungUp : mPort->errorString();
    const quint64 generation = mGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation, reason] {
            if (generation == mGeneration && mLossQueued)
                lose(reason);
        },
        Qt::QueuedConnection);
}

void SerialLine::lose(const QString &reason)
{
    mLossQueued = false;
    if (mLost || !mPort->isOpen())
        return;
    mLost = true;
    mLostPath = mPath.isEmpty() ? mPort->portName() : mPath;
    mLossReason = reason;
    // The driver is gone with the device: there is no flag to put back.
    mLowLatencySet = false;
    mPort->close();
    emit lost(mLostPath, mLossReason);
}

void SerialLine::requestLowLatency()
{
    mLowLatencySet = false;
    const int descriptor = int(mPort->handle());
    const auto refused = [this] {
        emit traceLine(QStringLiteral("Low latency is not available on %1 (%2); it is used as it is.")
                           .arg(mPath, QString::fromLocal8Bit(std::strerror(errno))));
    };
    serial_struct settings;
    std::memset(&settings, 0, sizeof settings);
    if (driverRequest(descriptor, TIOCGSERIAL, &settings) != 0) {
        refused();
        return;
    }
    if (settings.flags & ASYNC_LOW_LATENCY)
        return;
    settings.flags |= ASYNC_LOW_LATENCY;
    if (driverRequest(descriptor, TIOCSSERIAL, &settings) != 0) {
        refused();
        return;
    }
    mLowLatencySet = true;
    emit traceLine(QStringLiteral("Low latency switched on for ") + mPath);
}

void SerialLine::restoreLowLatency()
{
    if (!mLowLatencySet)
        return;
    mLowLatencySet = false;
    const int descriptor = int(mPort->handle());
    serial_struct settings;
    std::memset(&settings, 0, sizeof settings);
    if (driverRequest(descriptor, TIOCGSERIAL, &settings) != 0 || !(settings.flags & ASYNC_LOW_LATENCY))
        return;
    // Only the bit this line set goes back; whatever else the driver holds
    // (including changes made while the port was open) stays.
    settings.flags &= ~ASYNC_LOW_LATENCY;
    driverRequest(descriptor, TIOCSSERIAL, &settings);
}
