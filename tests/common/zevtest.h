#pragma once

#include <QApplication>
#include <QTest>

#include <chrono>

#include "scriptedprompts.h"

namespace ZevTest {

// A time bound holds the algorithm's order, not the build: AddressSanitizer
// makes every memory access several times slower, ThreadSanitizer more so
// (it records each one), so bounds grow by this.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 5;
#elif defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 10;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

// Points HOME and XDG_CONFIG_HOME at a fresh temporary folder that lives
// until the process ends, and selects the offscreen platform, so that no
// test reads or writes the real home folder or needs a display.
void prepareHermeticEnvironment();

// The temporary home folder made by prepareHermeticEnvironment().
QString homeDir();

// The processor time this process has used so far (user and system, all
// threads), in seconds.
double cpuSeconds();
// Lets the event loop run for ms and returns the share of one core the
// process used meanwhile: what a test measures to show that nothing spins.
double cpuShareWhileWaiting(int ms);

// Every entry below folder (hidden ones, folders and links included), as
// paths relative to it, sorted: what a test compares to show what a run
// left behind.
QStringList entriesIn(const QString &folder);

// Makes path, and everything below it when it is a folder, look written a
// day ago (a link itself, never what it points to): what a test does to a
// file or folder to make it look long abandoned. False when a time could
// not be set.
bool makeLongUnwritten(const QString &path);
// The same, written ago before now.
bool makeWrittenAgo(const QString &path, std::chrono::seconds ago);

} // namespace ZevTest

// Replaces QTEST_MAIN: a hermetic environment before QApplication exists.
#define ZEV_TEST_MAIN(TestObject)                      \
    int main(int argc, char *argv[])                   \
    {                                                  \
        ZevTest::prepareHermeticEnvironment();         \
        QApplication app(argc, argv);                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);       \
        ScriptedPrompts fallbackPrompts;               \
        TestObject tc;                                 \
        QTEST_SET_MAIN_SOURCE_PATH                     \
        return QTest::qExec(&tc, argc, argv);          \
    }
