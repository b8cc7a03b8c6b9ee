#include "zevtest.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include <sys/resource.h>

namespace ZevTest {

namespace {
std::unique_ptr<QTemporaryDir> &tempHome()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
} // namespace

void prepareHermeticEnvironment()
{
    auto &dir = tempHome();
    dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zevtest-XXXXXX"));
    const QByteArray home = QFile::encodeName(dir->path());
    const QByteArray config = home + "/.config";
    QDir().mkpath(QString::fromLocal8Bit(config));
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString homeDir()
{
    return tempHome() ? tempHome()->path() : QString();
}

double cpuSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double cpuShareWhileWaiting(int ms)
{
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // A plain event loop sleeps in poll() until something happens. QTest::qWait
    // wakes every 10 ms to look for events, and on a loaded machine those
    // wake-ups alone came to 2 % of a core: the measure must not be the load.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - before) / (double(qMax<qint64>(wall.elapsed(), 1)) / 1000.0);
}

QStringList entriesIn(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

} // namespace ZevTest
