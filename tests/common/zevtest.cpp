#include "zevtest.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <ctime>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

bool makeLongUnwritten(const QString &path)
{
    return makeWrittenAgo(path, std::chrono::hours(24));
}

bool makeWrittenAgo(const QString &path, std::chrono::seconds ago)
{
    const auto setTimes = [ago](const QString &entry) {
        struct timespec times[2];
        times[0].tv_sec = std::time(nullptr) - std::time_t(ago.count());
        times[0].tv_nsec = 0;
        times[1] = times[0];
        return ::utimensat(AT_FDCWD, QFile::encodeName(entry).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    };
    bool set = setTimes(path);
    // A new time of an entry is no write of its folder: the order does not
    // matter.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        set = setTimes(it.next()) && set;
    return set;
}

} // namespace ZevTest
