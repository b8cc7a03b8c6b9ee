/*
 * Plays each boot-loader fault the simulator offers through a whole firmware load, and checks the
 * result, the log and the device afterwards. faults_data gives each row its simulator arguments, a
 * filler-reply wait, whether Load must succeed, and log fragments that must appear. faults starts
 * the device in its boot loader with those arguments, writes a firmware file through the rig,
 * shortens the loader's waits when the row asks, and runs Load. A success must leave the device
 * restarted into main firmware with the expected flash image. A failure must leave no completion
 * line, a beep only when the load-failed line was logged, and an installed-version history that
 * matches where the load stopped.
 */
#include "firmware/mculoader.h"

#include "firmwarefiles.h"
#include "foundation/globals.h"
#include "loaderrig.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <memory>

using namespace std::chrono_literals;

// Every boot-loader fault the simulator can play, through a whole load.
class TestBootLoaderFaults : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init before every data row, so each row gets a new rig with its own simulator,
    // port, folder and log.
    void init() { rig = std::make_unique<LoaderRig>(); }
    // Dropping the rig here ends the row's device and folder before the next row builds its own.
    void cleanup() { rig.reset(); }

    void faults_data()
    {
        // Extra simulator arguments, added after "--state boot".
        QTest::addColumn<QStringList>("knobs");
        // 0: the device's own waits; else the wait for an answer to a
        // filler byte, in ms (the simulator answers within milliseconds;
        // a load that must regain step waits longer, so that an answer
        // late on a loaded machine is not taken for the next filler's).
        QTest::addColumn<int>("fillerMs");
        // The value Load must return, and also whether the simulator must report restarting into
        // main firmware.
        QTest::addColumn<bool>("loaded");
        // Each fragment is matched as a substring of the whole log, so it can span a line break or
        // stop partway through a line.
        QTest::addColumn<QStringList>("lines");

        // The device's own waits: 2.5 s for the lost reply, then eight fillers.
        QTest::newRow("lost bytes and fillers")
            << QStringList{QStringLiteral("--boot-drop"), QStringLiteral("2:8")} << 0 << true
            << QStringList{QStringLiteral("Response \"\"    25"),
                           QStringLiteral("Regained synchronization with N after 8 bytes\n"),
                           QStringLiteral("Retry 1 successful at address 840\n")};
        // With blocks starting at 0x800 and 0x40 apart, as the 840 and 880 addresses in these rows
        // show, block 3 is at 0x880. There the second retry succeeds.
        QTest::newRow("rejected block")
            << QStringList{QStringLiteral("--boot-reject"), QStringLiteral("3:2")} << 60 << true
            << QStringList{QStringLiteral("Response \"N\""),
                           QStringLiteral("Regained synchronization with N after 68 bytes\n"),
                           QStringLiteral("Retry 2 successful at address 880\n")};
        // Ten rejections of one block end the load. The 10 ms filler wait keeps the run short.
        QTest::newRow("block rejected ten times")
            << QStringList{QStringLiteral("--boot-reject"), QStringLiteral("2:10")} << 10 << false
            << QStringList{QStringLiteral("ZEV Block write failed at address: x840\n"
                                          "ZEV firmware load failed.\n"
                                          "ZEV programming failed.\n\nPower cycle ZEV and re-try the firmware load.\n")};
        // With no reply at block 3, the loader gives up resynchronizing and reports the write
        // failed at x880.
        QTest::newRow("no reply")
            << QStringList{QStringLiteral("--boot-hang"), QStringLiteral("3")} << 20 << false
            << QStringList{QStringLiteral("Response \"\"    "),
                           QStringLiteral("Did not resynchronize... Resending Block\n"
                                          "ZEV Block write failed at address: x880\n"
                                          "ZEV firmware load failed.\n")};
        // The final block's retry is reported at address 800, the start of the image, and one
        // rejection still lets the load complete.
        QTest::newRow("rejected final block")
            << QStringList{QStringLiteral("--boot-reject-final"), QStringLiteral("1")} << 60 << true
            << QStringList{QStringLiteral("Retry 1 successful at address 800\n"),
                           QStringLiteral("ZEV firmware load is complete\n")};
        // This failure logs "ZEV firmware final block load failed.", which does not contain "ZEV
        // firmware load failed.". So the beep check in faults expects none here unless the log has
        // that line elsewhere.
        QTest::newRow("final block rejected ten times")
            << QStringList{QStringLiteral("--boot-reject-final"), QStringLiteral("10")} << 10 << false
            << QStringList{QStringLiteral("ZEV firmware final block load failed.\nZEV programming failed.")};
        // The fragments leave out the elapsed-time digits between "Response" and " msec", so they
        // match whatever wait the loader reports.
        QTest::newRow("no echo")
            << QStringList{QStringLiteral("--boot-no-echo")} << 20 << false
            << QStringList{QStringLiteral("Send \"D\"\nResponse \"\"   "),
                           QStringLiteral(" msec\nZEV Bootstrap Loader did not echo \"D\"\n"
                                          "Remove ZEV power and retry firmware load\n"
                                          "ZEV programming failed.")};
        // With fillerMs 0 the device's default echo wait is kept, and this row only passes if that
        // wait is longer than the simulator's 1500 ms delay. Only the leading digits of the
        // reported wait are matched.
        QTest::newRow("late echo")
            << QStringList{QStringLiteral("--boot-echo-delay"), QStringLiteral("1500")} << 0 << true
            << QStringList{QStringLiteral("Response \"D\"   15"), QStringLiteral("ZEV firmware load is complete\n")};
    }
    void faults()
    {
        QFETCH(QStringList, knobs);
        QFETCH(int, fillerMs);
        QFETCH(bool, loaded);
        QFETCH(QStringList, lines);

        // The arguments are appended after "--state boot", so every row starts with the device
        // already in its boot loader.
        QVERIFY(rig->startDevice(QStringList{QStringLiteral("--state"), QStringLiteral("boot")} + knobs));
        // With verbose on, the loader writes the Send and Response traces that several rows'
        // fragments match.
        Globals::m_Verbose = true;
        const QByteArray data = FirmwareFiles::firmwareData(512, 0, 9);
        rig->writeFirmware(data);
        // The expected version 01.34 is the same one that appears in the rig's firmware file name,
        // ZEV900FP0134.hex.
        MCULoader loader = rig->makeLoader(QStringLiteral("01.34"));
        // A default Timing keeps the device's own waits for any row whose fillerMs is 0.
        MCULoader::Timing timing;
        if (fillerMs != 0) {
            // Short waits reach the failure paths without the device's seconds.
            timing.echoTimeout = 1000ms;
            timing.blockReplyTimeout = 400ms;
            timing.fillerReplyTimeout = std::chrono::milliseconds(fillerMs);
        }
        // The restart pause is shortened for every row, including those that keep the device's
        // other waits.
        timing.resetPause = 500ms;
        // The timing must be set before Load, because Load reads it during the run.
        loader.setTiming(timing);
        // Catches the prompts and beeps shown during the load, so they can be counted afterwards.
        ScriptedPrompts prompts;

        QCOMPARE(loader.Load(), loaded);
        const QString log = rig->logText();
        for (const QString &line : lines)
            QVERIFY2(log.contains(line), qPrintable(line + QStringLiteral("\n---- not in ----\n") + log));
        // The simulator reports the restart into main firmware exactly when the load succeeded,
        // and never after a failed one.
        QCOMPARE(rig->sim->events().contains(QStringLiteral("restarting into main firmware")), loaded);
        if (loaded) {
            // A good load must leave flash equal to the data placed at 0x800, with the checksum
            // word the firmware files helper expects.
            QCOMPARE(rig->sim->image(), LoaderRig::expectedImage(data, FirmwareFiles::expectedChecksumWord(data)));
            return;
        }
        QVERIFY(!log.contains(QLatin1String("ZEV firmware load is complete")));
        // The expected beep count follows the log itself rather than the row: one beep if "ZEV
        // firmware load failed." was logged, none otherwise.
        QCOMPARE(prompts.count(QStringLiteral("beep")), log.contains(QLatin1String("ZEV firmware load failed.")) ? 1 : 0);
        // A failure after the echo leaves the device in its boot loader,
        // and the installed version says so.
        if (!knobs.contains(QStringLiteral("--boot-no-echo"))) {
            // After a failure that came past the echo, the firmware status and the version text
            // both say the device is in its boot loader.
            QVERIFY(Globals::isFirmwareStatus(QStringLiteral("Bootloader")));
            QCOMPARE(Globals::m_strMcuVersion, QStringLiteral("---"));
            // The installed-version texts must be exactly "Loading" and then "Bootloader", in that
            // order.
            QCOMPARE(rig->installed, (QStringList{QStringLiteral("Loading"), QStringLiteral("Bootloader")}));
        } else {
            // Without an echo the loader never got far enough to say "Loading" for good, so that
            // text may not be the last one shown.
            QVERIFY(rig->installed.isEmpty() || rig->installed.constLast() != QLatin1String("Loading"));
        }
    }

private:
    std::unique_ptr<LoaderRig> rig;
};

ZEV_TEST_MAIN(TestBootLoaderFaults)
#include "tst_bootloaderfaults.moc"
