/*
 * Tests saving and restoring the unit's configuration end to end. A simulator process plays the
 * unit, scripted prompts answer the file dialogs and questions, and each test inspects the saved
 * file, the simulator's EEPROM, the commands it received and the main window's log. startUnit
 * builds a fresh simulator and main window for given options. init and cleanup give each test row
 * a new temporary folder and prompt script but keep the unit, so reuseUnit can skip the slow
 * start-up for rows that never write. Expected files are built from golden files with splitLines,
 * joinLines and signLines, whose CRC is worked out apart from the program's own table.
 */
#include "app/window1.h"
#include "config/configfile.h"
#include "config/saverestoreq8config.h"
#include "device/devicelink.h"
#include "device/radiostate.h"
#include "dialogs/progresswin.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

// EEPROM images and golden configuration files are read from the source tree, so the tests need no
// installed data.
const QString kData = QStringLiteral(ZEV_TEST_SOURCE_DIR "/config/data/");
// Length of the configuration image at the start of the EEPROM. A restore may change only these
// bytes, and the tests compare everything past them unchanged.
constexpr int kImage = ConfigFile::kImageSize;

// Returns an empty array when the file cannot be opened, so reading a missing file compares as
// empty rather than failing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened, was truncated and took every byte.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A CRC-32 worked out bit by bit, apart from the program's table.
quint32 bitwiseCrc32(const QByteArray &bytes)
{
    // Reflected CRC-32 with the well-known polynomial 0xEDB88320, an all-ones start and a final
    // complement. For empty input the register stays at 0xFFFFFFFF and the result is 0.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

QList<QByteArray> splitLines(const QByteArray &bytes)
{
    // "a\r\nb\r\n" splits into "a\r", "b\r" and an empty piece. The empty piece is removed and
    // each CR chopped, giving "a" and "b". Input must end in CR LF; otherwise the last line is
    // lost and each line loses a real character.
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    for (QByteArray &line : lines)
        line.chop(1);
    return lines;
}

// Lines joined with CR LF under a CRC line that matches them.
QByteArray signLines(const QList<QByteArray> &lines)
{
    // The CRC covers only the lines' text, not their CR LF.
    QByteArray text;
    QByteArray bytes;
    for (const QByteArray &line : lines) {
        text += line;
        bytes += line + "\r\n";
    }
    // The line holds the complement of bitwiseCrc32, i.e. the register before its final inversion,
    // in eight upper-case hex digits padded with zeros ("C0FFEE" becomes "00C0FFEE"). For no lines
    // at all it reads "CRC32 = 0xFFFFFFFF".
    return bytes + QByteArray("CRC32 = 0x")
        + QByteArray::number(~bitwiseCrc32(text), 16).toUpper().rightJustified(8, '0') + "\r\n";
}

// Joins lines with CR LF and adds no CRC line. This builds files whose CRC line is kept from the
// original, changed by hand or left out.
QByteArray joinLines(const QList<QByteArray> &lines)
{
    QByteArray bytes;
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

QStringList logLines()
{
    // The main window's status field serves as the log.
    const QString text = Window1::instance()->StatusField()->toPlainText();
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.mid(9); // after "hh:mm:ss "
    return lines;
}

// What the progress window showed while a tool ran, sampled whenever the
// tool let events run: "title | label | maximum", each change once.
class ProgressWatch
{
public:
    ProgressWatch()
    {
        // The lambda is tied to the member timer, so it stops with the watch and its this stays
        // valid. A 2 ms timer fires only while the tool processes events, so a tool that never
        // does leaves states empty.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Between stages the window may not exist or may be hidden; nothing is recorded then.
            if (!ProgressWin::exists() || !ProgressWin::instance()->isVisible())
                return;
            ProgressWin *window = ProgressWin::instance();
            const QString state = QStringLiteral("%1 | %2 | %3")
                                      .arg(window->windowTitle(), window->labelText())
                                      .arg(window->maximum());
            // Only a change from the previous sample is added, so a stage sampled many times
            // appears once.
            if (states.isEmpty() || states.last() != state)
                states << state;
        });
        m_timer.start(2);
    }
    // Sampled states in order; the last entry is the final state seen before the window closed.
    QStringList states;

private:
    QTimer m_timer;
};

} // namespace

// Members outlive a single row, so a unit started by one row can serve the next; only the folder
// and the prompt script are renewed per row.
class TestSaveRestore : public QObject
{
    Q_OBJECT
private:
    // The simulator process: replaced by each startUnit, kept across rows and stopped in
    // cleanupTestCase.
    std::unique_ptr<SimulatorProcess> sim;
    // Queued files for file dialogs and answers for questions, plus a record of every prompt
    // shown.
    std::unique_ptr<ScriptedPrompts> prompts;
    // A new temporary folder for each row; startUnit points the configuration folder at it.
    std::unique_ptr<QTemporaryDir> dir;
    // Options of the running simulator, so reuseUnit can tell whether it fits the next row.
    QStringList m_arguments;

    // A simulated unit with a main window on it, in the state the sensing
    // leaves: by the sensing itself, or set as it would set it (quicker).
    bool startUnit(const QStringList &arguments, bool sense = false)
    {
        // The old window and link go before a new simulator starts, so nothing still talks to the
        // previous process.
        ZevTest::discardMainWindow();
        DeviceLink::reset();
        m_arguments = arguments;
        sim = std::make_unique<SimulatorProcess>();
        if (!sim->start(arguments)) {
            qWarning("%s", qPrintable(sim->errorString()));
            return false;
        }
        // The settings select the simulator's device and point the configuration folder at the
        // temporary folder, with the trailing slash that tests later expect back.
        ZevTest::startMainWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                  {QStringLiteral("PortField"), sim->devicePath()},
                                  {QStringLiteral("ConfigFolderPath"), dir->path() + QLatin1Char('/')}});
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        // With sense, the real detection runs and must find the main firmware.
        if (sense)
            return RadioState::Refresh(2) && Globals::isFirmwareStatus(QStringLiteral("Main"));
        // Without sensing, the globals are set as detection would set them. The serial-number read
        // that follows decides the result.
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        Globals::m_dwBaudRate = 38400;
        Globals::m_strMcuVersion = QStringLiteral("01.34");
        Globals::m_dwMcuVersion = 134;
        return SaveRestoreQ8Config::GetSerialNumber();
    }

    // The same unit again when it runs with these arguments and nothing was
    // written to it (the rows of a table of refused files): the start-up's
    // sensing is the slow part of a test.
    bool reuseUnit(const QStringList &arguments)
    {
        // A new unit starts when there is none, it has stopped, the window is gone or other
        // options are wanted. Otherwise only the log is cleared, so the row sees just its own
        // lines. The simulator's traffic keeps growing, so write and restart counts still include
        // earlier rows.
        if (!sim || !sim->isRunning() || !Window1::exists() || arguments != m_arguments)
            return startUnit(arguments);
        Window1::instance()->StatusField()->clear();
        return Globals::isFirmwareStatus(QStringLiteral("Main"));
    }

    // A file in the current row's temporary folder.
    QString path(const QString &name) const { return dir->filePath(name); }

    // Writes the bytes under the given name, queues that path as the next file dialog's answer and
    // runs the restore. A test file that cannot be written stops the whole run.
    bool restoreBytes(const QByteArray &bytes, const QString &name = QStringLiteral("test.ZEVConfig"))
    {
        if (!writeFile(path(name), bytes))
            qFatal("cannot write the test file");
        prompts->files << path(name);
        return SaveRestoreQ8Config::Restore();
    }

    // Counts write commands in all traffic since this simulator started.
    int eepromWrites() const { return int(sim->received().count("^EW")); }

private slots:
    // Each row starts with an empty folder and an empty prompt script.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        prompts = std::make_unique<ScriptedPrompts>();
    }
    void cleanup()
    {
        // The unit stays for a following row that can use it again; the
        // next startUnit() replaces it.
        prompts.reset();
        dir.reset();
    }
    // Window and link go before the simulator they use, the reverse of the order in startUnit.
    void cleanupTestCase()
    {
        ZevTest::discardMainWindow();
        DeviceLink::reset();
        sim.reset();
    }

    // The save of a known EEPROM gives the golden file byte for byte; only
    // the time in line 1 and, with it, the CRC line depend on the moment.
    void saveGivesGoldenFile()
    {
        // Sensing at start-up sends reads of its own, and they are counted first so that only the
        // save's reads are checked.
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-a.bin")}, true));
        QCOMPARE(Globals::m_SerialNumber, 345);
        const int readsBefore = int(sim->received().count("^ER"));
        prompts->files << path(QStringLiteral("unit-a.ZEVConfig"));
        // The stamp holds whole seconds, hence one second of slack on each side.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        ProgressWatch progress;
        QVERIFY(SaveRestoreQ8Config::Save());
        // Progress ends on the save's own stage with a maximum of 224, and the window has closed
        // by the time Save returns.
        QCOMPARE(progress.states.last(), QStringLiteral("Saving Configuration | Saving ZEV Configuration | 224"));
        QVERIFY(!ProgressWin::exists());
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        QCOMPARE(prompts->count(QStringLiteral("saveFile")), 1);
        QCOMPARE(prompts->shown.first().text, QStringLiteral("Save As"));
        // "SN", the serial number padded to five digits, then the date and time of the save.
        static const QRegularExpression name(QStringLiteral("^SN00345\\.\\d{8}T\\d{6}\\.ZEVConfig$"));
        QVERIFY2(name.match(prompts->shown.first().explanation).hasMatch(),
                 qPrintable(prompts->shown.first().explanation));
        QCOMPARE(prompts->lastFilter, QStringLiteral("ZEV Configuration File (*.ZEVConfig)"));
        QCOMPARE(prompts->lastFolder, dir->path() + QLatin1Char('/'));
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);

        const QByteArray saved = readFile(path(QStringLiteral("unit-a.ZEVConfig")));
        QList<QByteArray> lines = splitLines(saved);
        QCOMPARE(lines.size(), 14);
        QVERIFY(saved.endsWith("\r\n"));
        // With the next check, this allows CR LF line ends and nothing else.
        QCOMPARE(saved.count('\n'), saved.count("\r\n"));
        QCOMPARE(saved.count('\r'), saved.count("\r\n"));
        // The time stamp starts 28 characters into the first line.
        const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(lines.first().mid(28)),
                                                      QStringLiteral("yyyy-MM-dd' at 'HH:mm:ss"));
        QVERIFY2(stamp >= before && stamp <= after, lines.first().constData());
        // The golden CRC line is dropped, the first line is taken from the saved file, and the
        // rest is signed again, so every byte is compared apart from the moment.
        QList<QByteArray> expected = splitLines(readFile(kData + QStringLiteral("golden-serial.ZEVConfig")));
        expected.removeLast();
        expected[0] = lines.first();
        QCOMPARE(saved, signLines(expected));

        // Two serial-number reads (name and line 6), the seven blocks in
        // order, then the exit from the hidden command set.
        QTRY_VERIFY(sim->received().contains("Q80;AI0;"));
        const QByteArray traffic = sim->received();
        QCOMPARE(int(traffic.count("^ER")) - readsBefore, 2 + 7);
        int at = 0;
        // Each search begins at the previous find, so the blocks must be read in this order.
        for (const char *read : {"^ER000020E0;", "^ER002020C0;", "^ER004020A0;", "^ER00602080;", "^ER00802060;",
                                 "^ER00A02040;", "^ER00C02020;"}) {
            const int found = int(traffic.indexOf(read, at));
            QVERIFY2(found >= 0, read);
            at = found;
        }
        // The exit comes after the last block read: the whole image was read first.
        QVERIFY(traffic.indexOf("Q80;AI0;", at) > at);
        QCOMPARE(eepromWrites(), 0);

        const QStringList log = logLines();
        QVERIFY(log.contains(QStringLiteral("Saving ZEV Configuration")));
        QCOMPARE(log.last(), QStringLiteral("Configuration was saved"));
        QCOMPARE(Globals::m_ConfigFolderPath, dir->path() + QLatin1Char('/'));
    }

    // No file is queued for the prompt, so the save must return false and leave the folder, the
    // log and the folder's contents alone.
    void saveCancelled()
    {
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-a.bin")}));
        const QString folder = Globals::m_ConfigFolderPath;
        const int lines = int(logLines().size());
        QVERIFY(!SaveRestoreQ8Config::Save());
        QCOMPARE(Globals::m_ConfigFolderPath, folder);
        QCOMPARE(int(logLines().size()), lines);
        QVERIFY(QDir(dir->path()).entryList(QDir::Files).isEmpty());
    }

    // A failed save names its reason and leaves an earlier file of the same
    // name as it was.
    void saveFailures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("imageRead");
        QTest::newRow("boot loader") << QStringList() << QStringLiteral("Bootloader")
                                     << QStringLiteral("old.ZEVConfig") << QString()
                                     << QStringLiteral("Configuration was not saved - The ZEV is not running its "
                                                       "main firmware.")
                                     << false;
        // The option targets the third block's read, whose error names address 00 40. Because the
        // image is never read whole, the exit command is not sent.
        QTest::newRow("no answer to the third block")
            << QStringList{QStringLiteral("--drop-reply"), QStringLiteral("1:^ER004020")} << QStringLiteral("Main")
            << QStringLiteral("old.ZEVConfig") << QStringLiteral("*Unable to read EEPROM address 00 40")
            << QStringLiteral("Configuration was not saved - Unable to read EEPROM address 00 40: ") << false;
        // Here the first block's reply is garbled rather than missing, and its address 00 00 is
        // named.
        QTest::newRow("garbled reply to the first block")
            << QStringList{QStringLiteral("--garble-reply"), QStringLiteral("1:^ER000020")} << QStringLiteral("Main")
            << QStringLiteral("old.ZEVConfig") << QStringLiteral("*Unable to read EEPROM address 00 00")
            << QStringLiteral("Configuration was not saved - Unable to read EEPROM address 00 00: ") << false;
        // The subfolder does not exist: the image is read in full, then the write fails, so the
        // exit is sent.
        QTest::newRow("folder gone") << QStringList() << QStringLiteral("Main")
                                     << QStringLiteral("gone/new.ZEVConfig") << QString()
                                     << QStringLiteral("Configuration was not saved - Error writing ") << true;
    }
    void saveFailures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, state);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(QString, status);
        QFETCH(bool, imageRead);
        // The EEPROM image is appended to the row's own options.
        QVERIFY(startUnit(arguments << QStringLiteral("--eeprom") << kData + QStringLiteral("eeprom-a.bin")));
        const QByteArray old = readFile(kData + QStringLiteral("golden-noserial.ZEVConfig"));
        // Only plain names get an earlier file, so its bytes can be checked unchanged afterwards.
        if (!file.contains(QLatin1Char('/')))
            QVERIFY(writeFile(path(file), old));
        // This is set after startUnit, which sets the main firmware state itself.
        Globals::m_FirmwareStatus = state;
        prompts->files << path(file);
        QVERIFY(!SaveRestoreQ8Config::Save());
        if (message.isEmpty()) {
            QCOMPARE(prompts->count(QStringLiteral("message")), 0);
        } else {
            // The message is compared whole, and its box must also carry an explanation.
            QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList{message});
            QVERIFY(!prompts->shown.last().explanation.isEmpty());
        }
        // Only the start of the log line is fixed by the row.
        QVERIFY2(logLines().last().startsWith(status), qPrintable(logLines().last()));
        if (!file.contains(QLatin1Char('/')))
            QCOMPARE(readFile(path(file)), old);
        // One file remains where there was an earlier one and none for the missing folder, so no
        // partial file is left.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), file.contains(QLatin1Char('/')) ? 0 : 1);
        // The hidden command set is left only after the whole image was read.
        // (It has no answer, so the simulator may log it a moment later.)
        if (imageRead)
            QTRY_VERIFY(sim->received().contains("Q80;AI0;"));
        else
            QVERIFY(!sim->received().contains("Q80;AI0;"));
    }

    // Saved from one unit, restored into another: the second holds the
    // first one's configuration, after the user agreed to the other serial
    // number, and the device has been restarted and sensed again.
    void saveThenRestoreIntoAnotherUnit()
    {
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-a.bin")}));
        // Unit A's image, which must be found in unit B after the restore.
        const QByteArray imageA = sim->eeprom().left(kImage);
        prompts->files << path(QStringLiteral("a.ZEVConfig"));
        // The saved file stays in the temporary folder, since the next startUnit leaves that
        // folder alone.
        QVERIFY(SaveRestoreQ8Config::Save());

        // Slow answers give the progress watch its chance at every stage.
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin"),
                           QStringLiteral("--delay-replies"), QStringLiteral("20")}));
        // Unit B's whole EEPROM, kept so the test can check that only the image part changes.
        const QByteArray eepromB = sim->eeprom();
        QCOMPARE(Globals::m_SerialNumber, 12345);
        // The images differ, so the restore's effect can be seen.
        QVERIFY(eepromB.left(kImage) != imageA);
        // The save's prompts are cleared so that the first one shown is the restore's file dialog.
        prompts->shown.clear();
        // Answers the one question, which names both serial numbers: 00345 from the file and 12345
        // from the unit.
        prompts->answers << Prompts::Answer::Yes;
        prompts->files << path(QStringLiteral("a.ZEVConfig"));
        ProgressWatch progress;
        QVERIFY(SaveRestoreQ8Config::Restore());
        // Exactly three stages: verifying the file against a maximum of 100, writing seven blocks,
        // and resetting without a range.
        QCOMPARE(progress.states.join(QLatin1Char('\n')),
                 (QStringList{QStringLiteral("Restoring Configuration | Verifying configuration file | 100"),
                              QStringLiteral("Restoring Configuration | Restoring configuration | 7"),
                              QStringLiteral("Restoring Configuration | Resetting MCU | 0")}
                      .join(QLatin1Char('\n'))));
        QVERIFY(!ProgressWin::exists());

        QCOMPARE(prompts->shown.first().kind, QStringLiteral("openFile"));
        QCOMPARE(prompts->shown.first().text, QStringLiteral("Select ZEVConfig file"));
        QCOMPARE(prompts->lastFilter, QStringLiteral("ZEV Configuration File (*.ZEVConfig)"));
        QCOMPARE(prompts->texts(QStringLiteral("question")).size(), 1);
        QVERIFY(prompts->texts(QStringLiteral("question")).first().contains(QStringLiteral("00345")));
        QVERIFY(prompts->texts(QStringLiteral("question")).first().contains(QStringLiteral("12345")));
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);

        const QByteArray eeprom = sim->eeprom();
        // The image is now unit A's, and everything past it is still unit B's.
        QCOMPARE(eeprom.left(kImage), imageA);
        QCOMPARE(eeprom.mid(kImage), eepromB.mid(kImage));
        const QByteArray traffic = sim->received();
        // The restart follows the last write, and a fresh sensing follows the restart.
        const int reset = int(traffic.indexOf("^rpm;"));
        QVERIFY(reset > traffic.lastIndexOf("^EW"));
        QVERIFY2(traffic.indexOf("^RVM;", reset) > reset, "the device is not sensed again after its restart");
        QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Main")));
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was restored"));
        QVERIFY(logLines().contains(QStringLiteral("Restoring configuration")));
    }

    // The unit the file came from: no question, and only 0x00-0xDF change.
    void restoreIntoSameUnit()
    {
        // Unit B's contents with serial 345, which matches the file, so no question is asked.
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin"),
                           QStringLiteral("--serial"), QStringLiteral("345")}));
        const QByteArray before = sim->eeprom();
        QVERIFY(restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        QCOMPARE(prompts->count(QStringLiteral("question")), 0);
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);
        const QByteArray after = sim->eeprom();
        // The image now equals the one in eeprom-a.bin, which the golden file holds.
        QCOMPARE(after.left(kImage), readFile(kData + QStringLiteral("eeprom-a.bin")).left(kImage));
        QCOMPARE(after.mid(kImage), before.mid(kImage));
        // One write per block and a single restart.
        QCOMPARE(eepromWrites(), 7);
        QCOMPARE(int(sim->received().count("^rpm;")), 1);
        // Each block is read back once, to confirm its write: 7 reads for
        // 7 writes, in the order they were written.
        const QByteArray traffic = sim->received();
        const QList<QByteArray> blockReads{"^ER000020E0;", "^ER002020C0;", "^ER004020A0;", "^ER00602080;",
                                           "^ER00802060;", "^ER00A02040;", "^ER00C02020;"};
        // at starts at 0 and each read must lie beyond the previous one; the last read must also
        // come before the restart.
        int at = 0;
        for (const QByteArray &read : blockReads) {
            QCOMPARE(int(traffic.count(read)), 1);
            QVERIFY(traffic.indexOf(read) > at);
            at = int(traffic.indexOf(read));
        }
        QVERIFY(at < traffic.indexOf("^rpm;"));
    }

    void anotherUnitsFileDeclined()
    {
        // Unit B has serial 12345 and the file is from 00345. Answering No stops the restore
        // before any write or restart.
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin")}));
        const QByteArray before = sim->eeprom();
        prompts->answers << Prompts::Answer::No;
        QVERIFY(!restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        QCOMPARE(prompts->count(QStringLiteral("question")), 1);
        QCOMPARE(eepromWrites(), 0);
        QVERIFY(!sim->received().contains("^rpm;"));
        QCOMPARE(sim->eeprom(), before);
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was not restored"));
    }

    // A correctly signed file that is not for the connected unit, or a unit
    // that cannot say which one it is, is refused with its message before
    // anything is written: no write command, no restart, the EEPROM as it
    // was.
    void unitNotConfirmed_data()
    {
        QTest::addColumn<QString>("eeprom");
        QTest::addColumn<bool>("serialUnreadable");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray golden = readFile(kData + QStringLiteral("golden-serial.ZEVConfig"));
        // The saved file with its serial-number line in the form that
        // must match the unit: "Q8 Serial Number" for unit 00345.
        QList<QByteArray> lines = splitLines(golden).mid(0, 13);
        // Index 5 holds the serial-number line. It is swapped and the lines are signed again, so
        // the CRC stays valid.
        QCOMPARE(lines.at(5), QByteArray("ZEV Serial Number = 00345"));
        lines[5] = "Q8 Serial Number = 00345";
        const QByteArray q8File = signLines(lines);
        const QString notThisUnit = QStringLiteral("The Serial Number within the restore file\n"
                                                   "does not match the Serial Number of your Q8.\n"
                                                   "Restore cannot continue.");
        const QString unreadable = QStringLiteral("The serial number of the connected ZEV could not be read.\n"
                                                  "Restore canceled.");
        // With the Q8 form a serial mismatch is refused outright, while the ZEV form in
        // anotherUnitsFileDeclined asks first.
        QTest::newRow("Q8 line for 00345, unit 12345") << "eeprom-b.bin" << false << q8File << notThisUnit;
        // Both file forms are refused when the restore cannot read the unit's serial number.
        QTest::newRow("Q8 line, serial number unreadable") << "eeprom-a.bin" << true << q8File << unreadable;
        QTest::newRow("saved file, serial number unreadable") << "eeprom-a.bin" << true << golden << unreadable;
    }
    void unitNotConfirmed()
    {
        QFETCH(QString, eeprom);
        QFETCH(bool, serialUnreadable);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + eeprom}));
        // The serial number was read when the unit was identified; only the
        // restore's own reading of it fails.
        QCOMPARE(Globals::m_SerialNumber, eeprom == QLatin1String("eeprom-a.bin") ? 345 : 12345);
        // Garbling starts only now, after start-up has read the serial number.
        if (serialUnreadable)
            QVERIFY(sim->control(QStringLiteral("garble-serial on")));
        const QByteArray before = sim->eeprom();
        QVERIFY(!restoreBytes(bytes));
        QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList{message});
        // No question is asked: the refusal comes first.
        QCOMPARE(prompts->count(QStringLiteral("question")), 0);
        QCOMPARE(eepromWrites(), 0);
        QVERIFY(!sim->received().contains("^rpm;"));
        QCOMPARE(sim->eeprom(), before);
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was not restored"));
    }

    // A file that must not reach the device is refused with its message and
    // leaves the EEPROM untouched: not one write command is sent.
    void badFileRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("messages");
        const QByteArray golden = readFile(kData + QStringLiteral("golden-serial.ZEVConfig"));
        const QList<QByteArray> lines = splitLines(golden);
        const QString incomplete = QStringLiteral("The configuration file is incomplete.\n\n"
                                                  "Cannot restore from an incomplete configuration file.");
        // Takes the 13 lines without the CRC line, replaces one and signs again, so the CRC is
        // right and only the content check can refuse the file.
        auto resigned = [&](int index, const QByteArray &line) {
            QList<QByteArray> changed = lines.mid(0, 13);
            changed[index] = line;
            return signLines(changed);
        };
        const QString name = QStringLiteral("test.ZEVConfig");

        // The golden contents under another extension are refused for the name alone.
        QTest::newRow("fault table file") << golden << QStringLiteral("test.ZEVFaultTable")
                                          << QStringList{QStringLiteral("This is not a valid ZEVConfig file!\n"
                                                                        "Restore canceled.")};
        QTest::newRow("empty file") << QByteArray() << name << QStringList{incomplete};
        QTest::newRow("LF line ends") << QByteArray(golden).replace("\r\n", "\n") << name << QStringList{incomplete};
        QTest::newRow("truncated") << golden.left(golden.size() / 2) << name << QStringList{incomplete};
        // The 13 content lines with CR LF and no CRC line.
        QTest::newRow("CRC line missing") << joinLines(lines.mid(0, 13)) << name << QStringList{incomplete};
        QList<QByteArray> changed = lines;
        // A character that is 'A' becomes 'B' and any other becomes 'A', so it always changes
        // while the old CRC line stays.
        changed[9][30] = changed[9][30] == 'A' ? 'B' : 'A';
        // The file's digits follow the ten characters "CRC32 = 0x" and are shown without leading
        // zeros, so "0012ABCD" would appear as "12ABCD".
        const QString expected = QString::fromLatin1(lines.at(13).mid(10)).remove(QRegularExpression("^0+"));
        QTest::newRow("one hex digit changed")
            << joinLines(changed) << name
            << QStringList{QStringLiteral("CRC compare failure, expected 0x%1, computed 0x").arg(expected),
                           QStringLiteral("The configuration file has been modified since it\nas written. Cannot "
                                          "restore from a modified \nconfiguration file.")};
        // "CRC32 = 0x" plus eight digits makes 18 characters; the first 17 keep seven digits.
        QTest::newRow("CRC with seven digits")
            << joinLines(lines.mid(0, 13) << lines.at(13).left(17)) << name
            << QStringList{QStringLiteral("The configuration file is incomplete\nas written. Cannot restore from "
                                          "an incomplete \nconfiguration file.")};
        // A copy of a block line is appended after the CRC line.
        QTest::newRow("MEM2 line after the CRC line")
            << golden + lines.at(7) + "\r\n" << name
            << QStringList{QStringLiteral("The configuration file has been altered after it was saved.\n\n"
                                          "Cannot  restore from a modified configuration file.")};
        QTest::newRow("comment after the CRC line")
            << golden + "*added later\r\n" << name
            << QStringList{QStringLiteral("The configuration file has been altered after it was saved.\n\n"
                                          "Cannot  restore from a modified configuration file.")};
        QTest::newRow("text after the CRC digits")
            << joinLines(lines.mid(0, 13) << lines.at(13) + " ok") << name
            << QStringList{QStringLiteral("Line 14 of the configuration file holds more text after the eight digits "
                                          "of its CRC; the CRC does not cover it.\nRestore canceled.")};
        // The Q8 serial form with a value out of range, correctly signed.
        QTest::newRow("serial number 1e30") << resigned(5, "Q8 Serial Number = 1e30") << name
                                            << QStringList{QStringLiteral("Line 6 of the configuration file does not "
                                                                          "hold a serial number from 0 to 65535.\n"
                                                                          "Restore canceled.")};
        // 0xFFFFFFFF is the signature of empty text (see signLines), so this file passes the CRC
        // check and is refused for lacking all seven blocks.
        QTest::newRow("only a CRC line")
            << QByteArray("CRC32 = 0xFFFFFFFF\r\n") << name
            << QStringList{QStringLiteral("The configuration file does not supply the bytes at 0x00 to 0x1F, "
                                          "0x20 to 0x3F, 0x40 to 0x5F, 0x60 to 0x7F, 0x80 to 0x9F, 0xA0 to 0xBF, "
                                          "0xC0 to 0xDF.\nRestore canceled.")};
        // Index 12 is the last block line, covering 0xC0 to 0xDF.
        QList<QByteArray> missing = lines.mid(0, 13);
        missing.removeAt(12);
        QTest::newRow("a MEM2 line missing")
            << signLines(missing) << name
            << QStringList{QStringLiteral("The configuration file does not supply the bytes at 0xC0 to 0xDF.\n"
                                          "Restore canceled.")};
        // The two characters at offset 8 of a block line hold its address, here C1 instead of C0.
        QTest::newRow("address C1") << resigned(12, QByteArray(lines.at(12)).replace(8, 2, "C1")) << name
                                    << QStringList{QStringLiteral("Line 13 of the configuration file starts at address "
                                                                  "0xC1; the configuration is made of 32-byte blocks at "
                                                                  "0x00, 0x20, 0x40, 0x60, 0x80, 0xA0 and 0xC0.\n"
                                                                  "Restore canceled.")};
        // Offset 11 holds the count. Two more hex digits make the data really 33 bytes, so only
        // the 32-byte rule refuses it.
        QTest::newRow("count 21") << resigned(8, QByteArray(lines.at(8)).replace(11, 2, "21") + "FF") << name
                                  << QStringList{QStringLiteral("Line 9 of the configuration file holds 33 bytes; every "
                                                                "MEM2 line must hold 32 (count 20).\nRestore canceled.")};
        // Offset 5 holds the page.
        QTest::newRow("page 01") << resigned(8, QByteArray(lines.at(8)).replace(5, 2, "01")) << name
                                 << QStringList{QStringLiteral("Line 9 of the configuration file is for EEPROM page 01; "
                                                               "the configuration lies on page 00 only.\n"
                                                               "Restore canceled.")};
        // Index 8 becomes a copy of index 7, so 0x20 to 0x3F comes twice and the duplicate is what
        // is reported.
        QTest::newRow("a block twice") << resigned(8, lines.at(7)) << name
                                       << QStringList{QStringLiteral("Line 9 of the configuration file supplies the "
                                                                     "bytes at 0x20 to 0x3F a second time.\n"
                                                                     "Restore canceled.")};
        // Cut to 70 characters, the line keeps fewer than 64 data digits.
        QTest::newRow("short data") << resigned(10, lines.at(10).left(70)) << name
                                    << QStringList{QStringLiteral("Line 11 of the configuration file does not hold "
                                                                  "exactly 64 hexadecimal digits of data.\n"
                                                                  "Restore canceled.")};
    }
    void badFileRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QStringList, messages);
        // Every row reuses one unit, which works because no row may write to it or restart it.
        QVERIFY(reuseUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-a.bin")}));
        const QByteArray before = sim->eeprom();
        QVERIFY(!restoreBytes(bytes, name));
        const QStringList shown = prompts->texts(QStringLiteral("message"));
        // Boxes are compared by their start, since some end with computed values such as the CRC.
        QCOMPARE(shown.size(), messages.size());
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(shown.at(i).startsWith(messages.at(i)), qPrintable(shown.at(i)));
        QCOMPARE(prompts->count(QStringLiteral("question")), 0);
        QCOMPARE(eepromWrites(), 0);
        QVERIFY(!sim->received().contains("^rpm;"));
        QCOMPARE(sim->eeprom(), before);
        // The "not restored" line is logged only for files with the ZEVConfig extension; a file of
        // another kind is refused without it.
        if (name.endsWith(QLatin1String("ZEVConfig")))
            QCOMPARE(logLines().last(), QStringLiteral("Configuration was not restored"));
        else
            QVERIFY(!logLines().contains(QStringLiteral("Configuration was not restored")));
    }

    // The CRC message shows the file's value and the value the file should
    // hold, so the two can be compared.
    void crcMessageComparesLikeWithLike()
    {
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-a.bin")}));
        QList<QByteArray> lines = splitLines(readFile(kData + QStringLiteral("golden-serial.ZEVConfig")));
        // The correct digits, taken after "CRC32 = 0x" in the golden CRC line.
        const QByteArray right = lines.at(13).mid(10);
        // Leading zeros show that both values are printed alike: 00C0FFEE appears as 0xC0FFEE, and
        // the correct value loses its zeros in the same way.
        lines[13] = "CRC32 = 0x00C0FFEE";
        QVERIFY(!restoreBytes(joinLines(lines)));
        QCOMPARE(prompts->texts(QStringLiteral("message")).first(),
                 QStringLiteral("CRC compare failure, expected 0xC0FFEE, computed 0x")
                     + QString::fromLatin1(right).remove(QRegularExpression("^0+")));
    }

    void restoreCancelledOrNotMain()
    {
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-a.bin")}));
        const QString folder = Globals::m_ConfigFolderPath;
        // Nothing is queued for the dialog, so the restore ends there without logging "not
        // restored".
        QVERIFY(!SaveRestoreQ8Config::Restore());
        QCOMPARE(Globals::m_ConfigFolderPath, folder);
        QVERIFY(!logLines().contains(QStringLiteral("Configuration was not restored")));

        // In any state but the main firmware, the restore is refused without a message box and
        // without sending a single byte.
        Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
        const int before = int(sim->received().size());
        QVERIFY(!restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);
        QCOMPARE(int(sim->received().size()), before);
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was not restored"));
    }

    // A device that acknowledges writes without storing them is caught
    // before the restart, and the failing block is named.
    void ignoredWriteCaught()
    {
        // The simulator acknowledges writes but does not store them. Serial 345 matches the file,
        // so the restore goes straight to writing.
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin"),
                           QStringLiteral("--serial"), QStringLiteral("345"), QStringLiteral("--ignore-writes")}));
        const QByteArray before = sim->eeprom();
        QVERIFY(!restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        const QStringList shown = prompts->texts(QStringLiteral("message"));
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("The ZEV did not accept block 1 of the configuration "
                                                         "(addresses 0x00 to 0x1F).")),
                 qPrintable(shown.first()));
        // The explanation says the unit was not restarted, which the missing restart command
        // confirms.
        QVERIFY(prompts->shown.last().explanation.contains(QStringLiteral("was not restarted")));
        QVERIFY(!sim->received().contains("^rpm;"));
        QCOMPARE(sim->eeprom(), before);
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was not restored"));
    }

    // One byte the device does not hold as the file says is enough to stop
    // the restore before the restart, and the block it lies in is named:
    // a byte the device kept from before (--ignore-writes on contents that
    // differ from the file in that byte alone) or a byte it stores wrong.
    void oneWrongByteCaught_data()
    {
        QTest::addColumn<int>("keptByte");     // -1: the device starts with other contents
        QTest::addColumn<int>("corruptByte");  // byte of every write stored wrong; -1: none
        QTest::addColumn<int>("block");
        QTest::addColumn<QString>("range");
        // Blocks count from 1 in 32-byte steps: 0x70 is 112, 112 / 32 = 3, so block 4 (0x60 to
        // 0x7F); 0xDF gives 6, so block 7.
        QTest::newRow("last byte of block 1 kept") << 0x1F << -1 << 1 << "0x00 to 0x1F";
        QTest::newRow("a middle byte of block 4 kept") << 0x70 << -1 << 4 << "0x60 to 0x7F";
        QTest::newRow("last byte of the image kept") << 0xDF << -1 << 7 << "0xC0 to 0xDF";
        // A byte stored wrong in every write already shows up in the first block.
        QTest::newRow("byte 16 of every write stored wrong") << -1 << 16 << 1 << "0x00 to 0x1F";
    }
    void oneWrongByteCaught()
    {
        QFETCH(int, keptByte);
        QFETCH(int, corruptByte);
        QFETCH(int, block);
        QFETCH(QString, range);
        const QByteArray fileImage = readFile(kData + QStringLiteral("eeprom-a.bin"));
        QStringList arguments{QStringLiteral("--serial"), QStringLiteral("345")};
        if (keptByte >= 0) {
            QByteArray old = fileImage;
            // Inverting the byte makes it surely differ, so with writes ignored this byte alone
            // fails to match the file.
            old[keptByte] = char(~quint8(old.at(keptByte)));
            QVERIFY(writeFile(path(QStringLiteral("old.bin")), old));
            arguments << QStringLiteral("--eeprom") << path(QStringLiteral("old.bin"))
                      << QStringLiteral("--ignore-writes");
        } else {
            // Unit B's contents, with one byte of each write stored wrong.
            arguments << QStringLiteral("--eeprom") << kData + QStringLiteral("eeprom-b.bin")
                      << QStringLiteral("--corrupt-write") << QString::number(corruptByte);
        }
        QVERIFY(startUnit(arguments));
        const QByteArray before = sim->eeprom();

        // Serial 345 matches the golden file, so no question comes first.
        QVERIFY(!restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        const QStringList shown = prompts->texts(QStringLiteral("message"));
        QCOMPARE(shown.size(), 1);
        // Whichever check finds the byte, the message names its block.
        QVERIFY2(shown.first().contains(QStringLiteral("block %1 of the configuration").arg(block), Qt::CaseInsensitive),
                 qPrintable(shown.first()));
        QVERIFY2(shown.first().contains(range), qPrintable(shown.first()));
        QVERIFY(!sim->received().contains("^rpm;"));
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was not restored"));
        // With writes ignored nothing changed. With corrupted writes the image is stored but
        // wrong, while the bytes past it stay as they were.
        if (keptByte >= 0) {
            QCOMPARE(sim->eeprom(), before);
        } else {
            QVERIFY(sim->eeprom().left(kImage) != fileImage.left(kImage));
            QCOMPARE(sim->eeprom().mid(kImage), before.mid(kImage));
        }
    }

    // Started from its button, a restore keeps the pages and the menus shut
    // and a close of the window waits until the device holds the file.
    void closeWaitsForTheRestore()
    {
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin"),
                           QStringLiteral("--serial"), QStringLiteral("345")}));
        Window1 *window = Window1::instance();
        // The window is shown so that the close and the enabled states act on a visible window.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(writeFile(path(QStringLiteral("a.ZEVConfig")),
                          readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        prompts->files << path(QStringLiteral("a.ZEVConfig"));
        bool sampled = false;
        bool lockedThroughout = true;
        QTimer sampler;
        // Samples only while the progress window exists; sampled proves that at least one check
        // ran during the restore.
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (!ProgressWin::exists())
                return;
            sampled = true;
            lockedThroughout = lockedThroughout && !window->TabPanel1()->isEnabled()
                && !window->menuBar()->isEnabled();
        });
        sampler.start(2);
        // The close is queued and fires once the restore first lets events run.
        QTimer::singleShot(0, window, [window] { window->close(); });
        // Runs the restore as its button does, inside this call.
        window->RestoreConfig_Action();
        sampler.stop();
        QVERIFY(sampled);
        QVERIFY(lockedThroughout);
        // The window is still open after the restore returns, so the close waited.
        QVERIFY(window->isVisible());
        QCOMPARE(sim->eeprom().left(kImage), readFile(kData + QStringLiteral("eeprom-a.bin")).left(kImage));
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was restored"));
        // The held-back close then takes effect.
        QTRY_VERIFY(!window->isVisible());
    }

    // A file is read once: changing it while the restore waits for an
    // answer does not change what is written.
    void fileReadOnce()
    {
        // Unit B's serial differs from the file's, so a Yes is queued for the question.
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin")}));
        const QString file = path(QStringLiteral("a.ZEVConfig"));
        QVERIFY(writeFile(file, readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        // Events run while the restore talks to the device, after it has
        // read the file: another valid file takes its place meanwhile.
        QList<QByteArray> other = splitLines(readFile(kData + QStringLiteral("golden-noserial.ZEVConfig")));
        other.removeLast();
        // One line is changed at offset 14 and the lines are signed again, so the replacement is a
        // valid file with other contents.
        other[5].replace(14, 2, "FF");
        const QByteArray otherBytes = signLines(other);
        // The write lands while the restore runs, at its first event processing.
        QTimer::singleShot(0, [&] { writeFile(file, otherBytes); });
        prompts->answers << Prompts::Answer::Yes;
        prompts->files << file;
        QVERIFY(SaveRestoreQ8Config::Restore());
        // The file on disk was replaced, yet the unit holds the first file's image.
        QCOMPARE(readFile(file), otherBytes);
        QCOMPARE(sim->eeprom().left(kImage), readFile(kData + QStringLiteral("eeprom-a.bin")).left(kImage));
    }
};

ZEV_TEST_MAIN(TestSaveRestore)
#include "tst_saverestore.moc"
