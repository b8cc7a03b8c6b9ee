/*
 * Keeps one monotonic timer for the program's clocks and for waits that keep the event loop
 * running.
 */
#include "foundation/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>

namespace Clock {

namespace {
QElapsedTimer &timer()
{
    // Starts on the first call of any clock function; every clock counts from then.
    static QElapsedTimer t = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return t;
}
} // namespace

qint64 Ticks()
{
    // 2500 ms gives 2500 * 60 / 1000 = 150 ticks.
    return timer().elapsed() * 60 / 1000;
}

qint64 Microseconds()
{
    return timer().nsecsElapsed() / 1000;
}

qint64 Milliseconds()
{
    return timer().elapsed();
}

void DoEvents(int ms)
{
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void Sleep(int ms)
{
    if (ms > 0)
        QThread::msleep(ms);
}

} // namespace Clock
