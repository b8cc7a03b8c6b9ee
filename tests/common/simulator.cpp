/*
 * Runs the simulator executable named by ZEVSIM_PATH as a child process for one test and reads
 * back the files it writes into a private temporary folder. start() passes the log, EEPROM and
 * image paths and reads the first stdout line as the device path; control() then trades one line
 * each way over stdin and stdout. The log readers parse the traffic file afresh on each call.
 * SimulatorKiller watches the same file from a thread of its own and sends SIGKILL when its
 * condition holds.
 */
#include "simulator.h"

#include <QDeadlineTimer>
#include <QFile>

#include <chrono>

#include <signal.h>

SimulatorProcess::SimulatorProcess()
{
    // The simulator's complaints (bad options, unwritable files) belong in the
    // test's own output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SimulatorProcess::~SimulatorProcess()
{
    stop();
}

QString SimulatorProcess::logPath() const
{
    return m_dir.filePath(QStringLiteral("traffic.log"));
}

QString SimulatorProcess::eepromPath() const
{
    return m_dir.filePath(QStringLiteral("eeprom.bin"));
}

QString SimulatorProcess::imagePath() const
{
    return m_dir.filePath(QStringLiteral("image.bin"));
}

bool SimulatorProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool SimulatorProcess::start(const QStringList &arguments, int timeoutMs)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    QStringList all = arguments;
    all << QStringLiteral("--log") << logPath() << QStringLiteral("--save-eeprom") << eepromPath()
        << QStringLiteral("--image-out") << imagePath();
    m_process.start(QStringLiteral(ZEVSIM_PATH), all);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("zevsim did not start: ") + m_process.errorString();
        return false;
    }
    if (!waitForLine(timeoutMs)) {
        m_error = QStringLiteral("zevsim printed no device path");
        return false;
    }
    // The first stdout line is the device path; an empty one fails start() with no errorString()
    // set.
    m_devicePath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return !m_devicePath.isEmpty();
}

bool SimulatorProcess::waitForLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // Each wait gets only the time left, so partial chunks share one deadline: with 5000 ms
        // and a first chunk after 3000 ms, the next wait is at most about 2000 ms.
        m_process.waitForReadyRead(int(deadline.remainingTime()));
    }
    return true;
}

bool SimulatorProcess::control(const QString &line, int timeoutMs)
{
    if (!isRunning())
        return false;
    // Exactly one answer line per command is expected, since the readLine() below takes whatever
    // line comes first.
    m_process.write(line.toUtf8() + '\n');
    if (!waitForLine(timeoutMs)) {
        m_error = QStringLiteral("zevsim did not answer \"%1\"").arg(line);
        return false;
    }
    const QByteArray answer = m_process.readLine().trimmed();
    if (answer != "ok")
        m_error = QString::fromUtf8(answer);
    return answer == "ok";
}

bool SimulatorProcess::stop(int timeoutMs)
{
    if (!isRunning())
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    m_process.closeWriteChannel();
    if (m_process.waitForFinished(timeoutMs))
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    // A forced end always returns false; terminate and kill each get 2000 ms.
    m_process.terminate();
    if (!m_process.waitForFinished(2000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    return false;
}

bool SimulatorProcess::kill(int timeoutMs)
{
    if (!isRunning())
        return false;
    m_process.kill();
    m_process.waitForFinished(timeoutMs);
    return true;
}

QList<SimulatorProcess::LogEntry> SimulatorProcess::log() const
{
    return readLog(logPath());
}

QList<SimulatorProcess::LogEntry> SimulatorProcess::readLog(const QString &path)
{
    QList<LogEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // "<ms> <KIND> <bytes>"; the bytes may be empty or hold blanks.
        const int first = line.indexOf(' ');
        const int second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        // Lines with fewer than two spaces, such as the empty piece after the final newline, are
        // skipped.
        if (second < 0)
            continue;
        LogEntry entry;
        entry.ms = line.left(first).toDouble();
        // Example: "12.5 RX ^FL;" gives first 4 and second 7, so ms 12.5, a kind of length 7 - 4 -
        // 1 = 2 ("RX") and bytes from index 8.
        entry.kind = line.mid(first + 1, second - first - 1);
        entry.bytes = unescape(line.mid(second + 1));
        entries.append(entry);
    }
    return entries;
}

QByteArray SimulatorProcess::received() const
{
    return receivedIn(logPath());
}

QByteArray SimulatorProcess::receivedIn(const QString &logPath)
{
    QByteArray bytes;
    // Static and reading only the file, so SimulatorKiller's thread can call it without touching
    // the QProcess.
    for (const LogEntry &entry : readLog(logPath))
        if (entry.kind == "RX")
            bytes += entry.bytes;
    return bytes;
}

QByteArray SimulatorProcess::sent() const
{
    QByteArray bytes;
    for (const LogEntry &entry : log())
        if (entry.kind == "TX")
            bytes += entry.bytes;
    return bytes;
}

QStringList SimulatorProcess::events() const
{
    QStringList texts;
    for (const LogEntry &entry : log())
        if (entry.kind == "EV")
            texts.append(QString::fromLatin1(entry.bytes));
    return texts;
}

QByteArray SimulatorProcess::readFile(const QString &path)
{
    // While running, a failed save gives empty data rather than an older file; after exit the file
    // is read as it was saved then.
    if (isRunning() && !control(QStringLiteral("save")))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray SimulatorProcess::eeprom()
{
    return readFile(eepromPath());
}

QByteArray SimulatorProcess::image()
{
    return readFile(imagePath());
}

QByteArray SimulatorProcess::unescape(const QByteArray &text)
{
    QByteArray bytes;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\\' && i + 1 < text.size() && text.at(i + 1) == '\\') {
            bytes += '\\';
            ++i;
        } else if (text.at(i) == '\\' && i + 3 < text.size() && text.at(i + 1) == 'x') {
            bytes += char(text.mid(i + 2, 2).toInt(nullptr, 16));
            i += 3;
        } else {
            bytes += text.at(i);
        }
    }
    return bytes;
}

SimulatorKiller::SimulatorKiller(const SimulatorProcess &sim, std::function<bool(const QByteArray &)> when,
                                 int delayMs)
{
    m_clock.start();
    const qint64 pid = sim.processId();
    // The traffic log is a file: reading it from this thread touches
    // nothing the test's thread uses.
    const QString logPath = sim.logPath();
    m_thread = std::thread([this, pid, logPath, when = std::move(when), delayMs] {
        while (!m_stop) {
            bool now = false;
            if (when) {
                const QByteArray received = SimulatorProcess::receivedIn(logPath);
                now = when(received);
            } else {
                now = m_clock.elapsed() >= delayMs;
            }
            if (now) {
                // A pid of 0 (simulator not started) sends nothing but still marks the killer
                // fired.
                if (pid > 0)
                    ::kill(pid_t(pid), SIGKILL);
                // Stored before the flag, so a reader that sees fired() true also sees this time.
                m_firedAtMs = m_clock.elapsed();
                m_fired = true;
                return;
            }
            // A condition rereads the whole log on each pass, hence 5 ms between passes against 1
            // ms for a plain delay.
            std::this_thread::sleep_for(std::chrono::milliseconds(when ? 5 : 1));
        }
    });
}

qint64 SimulatorKiller::msSinceFired() const
{
    return m_fired ? m_clock.elapsed() - m_firedAtMs : -1;
}

SimulatorKiller::~SimulatorKiller()
{
    // The thread checks m_stop once per pass, so the join waits for the current pass to finish; a
    // thread that has fired has already returned.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}
