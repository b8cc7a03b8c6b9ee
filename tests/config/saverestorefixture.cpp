/*
 * Shared helpers for the configuration save and restore tests: reading and writing files, CR LF
 * line lists signed with a bitwise CRC-32 worked out apart from the program's, the activity log
 * without its time stamps, a sampler of the progress window, and the fixture's unit. init() gives
 * each test a new folder and new prompts, and startUnit() points the main window's configuration
 * folder at that folder. The simulator and the window stay from one test to the next until
 * cleanupTestCase() removes the window and the link first, then the simulator.
 */
#include "saverestorefixture.h"

#include "app/window1.h"
#include "config/saverestoreq8config.h"
#include "device/devicelink.h"
#include "device/radiostate.h"
#include "dialogs/progresswin.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

namespace SaveRestoreTest {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Takes each byte low bit first with one shift per bit, starting from all ones and inverting at
// the end; for "abc" it returns 0x352441C2, the same value ConfigFile::crc32 gives in the
// configfile tests.
quint32 bitwiseCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Expects CR LF line ends: the piece after the last LF is dropped (it is empty when the bytes end
// with LF), and one character, the CR, is cut from each line.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (QByteArray &line : lines)
        line.chop(1);
    return lines;
}

QByteArray signLines(const QList<QByteArray> &lines)
{
    QByteArray text;
    QByteArray bytes;
    for (const QByteArray &line : lines) {
        text += line;
        bytes += line + "\r\n";
    }
    // The CRC covers the lines without their line ends, and the line shows the register before its
    // final inversion, so {"abc"} ends in "CRC32 = 0xCADBBE3D", padded to eight upper-case digits.
    return bytes + QByteArray("CRC32 = 0x")
        + QByteArray::number(~bitwiseCrc32(text), 16).toUpper().rightJustified(8, '0') + "\r\n";
}

QByteArray joinLines(const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

QStringList logLines()
{
    const QString text = Window1::instance()->StatusField()->toPlainText();
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.mid(9); // after "hh:mm:ss "
    return lines;
}

ProgressWatch::ProgressWatch()
{
    // The slot runs only when the event loop runs, so states holds what the window showed at those
    // moments, skipping any repeat of the last entry.
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (!ProgressWin::exists() || !ProgressWin::instance()->isVisible())
            return;
        ProgressWin *window = ProgressWin::instance();
        const QString state = QStringLiteral("%1 | %2 | %3")
                                  .arg(window->windowTitle(), window->labelText())
                                  .arg(window->maximum());
        if (states.isEmpty() || states.last() != state)
            states << state;
    });
    m_timer.start(2);
}

bool Fixture::startUnit(const QStringList &arguments, bool sense)
{
    // The old window and link go before the simulator is replaced, so nothing is still talking to
    // the previous device.
    ZevTest::discardMainWindow();
    DeviceLink::reset();
    m_arguments = arguments;
    sim = std::make_unique<SimulatorProcess>();
    if (!sim->start(arguments)) {
        qWarning("%s", qPrintable(sim->errorString()));
        return false;
    }
    ZevTest::startMainWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                              {QStringLiteral("PortField"), sim->devicePath()},
                              {QStringLiteral("ConfigFolderPath"), dir->path() + QLatin1Char('/')}});
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    if (sense)
        return RadioState::Refresh(2) && Globals::isFirmwareStatus(QStringLiteral("Main"));
    // Without sensing, the globals are set to what a sensing of this unit leaves, and only the
    // serial number is read from the device.
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    Globals::m_dwBaudRate = 38400;
    Globals::m_strMcuVersion = QStringLiteral("01.34");
    Globals::m_dwMcuVersion = 134;
    return SaveRestoreQ8Config::GetSerialNumber();
}

bool Fixture::reuseUnit(const QStringList &arguments)
{
    // A unit whose process stopped, whose window is gone or that ran with other arguments is
    // started afresh.
    if (!sim || !sim->isRunning() || !Window1::exists() || arguments != m_arguments)
        return startUnit(arguments);
    // Clearing the log lets logLines() see only this row's messages.
    Window1::instance()->StatusField()->clear();
    return Globals::isFirmwareStatus(QStringLiteral("Main"));
}

bool Fixture::restoreBytes(const QByteArray &bytes, const QString &name)
{
    if (!writeFile(path(name), bytes))
        qFatal("cannot write the test file");
    prompts->files << path(name);
    return SaveRestoreQ8Config::Restore();
}

void Fixture::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    prompts = std::make_unique<ScriptedPrompts>();
}

void Fixture::cleanup()
{
    // The unit stays for a following row that can use it again; the
    // next startUnit() replaces it.
    prompts.reset();
    dir.reset();
}

void Fixture::cleanupTestCase()
{
    ZevTest::discardMainWindow();
    DeviceLink::reset();
    sim.reset();
}

} // namespace SaveRestoreTest
