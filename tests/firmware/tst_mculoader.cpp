/*
 * Drives the firmware loader end to end against a simulated device. init() gives every test
 * function, and every data row, a fresh LoaderRig. A test starts the simulator in its boot or main
 * state, writes a hex file built by FirmwareFiles into the rig's folder and gets a loader from the
 * rig. It then checks Load()'s result, the log text, the bytes the simulator received and stored,
 * and the installed-version and progress entries the rig records. Other tests call the loader's
 * single steps directly on the rig's port: entering download mode, writing one block and
 * resynchronising. Several tests set Globals statics that change what the loader does.
 */
#include "firmware/firmwareimage.h"
#include "firmware/intelhexfile.h"
#include "firmware/mculoader.h"
#include "firmware/versionedfilename.h"

#include "device/devicelink.h"
#include "device/serialexchange.h"
#include "firmwarefiles.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"
#include "loaderrig.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QRegularExpression>

#include <memory>

using namespace std::chrono_literals;

class TestMCULoader : public QObject
{
    Q_OBJECT
private slots:
    // Each row builds its own rig, so simulator, folder, port and recorded progress never carry
    // over from the row before.
    void init() { rig = std::make_unique<LoaderRig>(); }
    void cleanup() { rig.reset(); }

    // A whole load into the boot loader: what the device stores equals the
    // file, the blocks on the line are the ones built from the file, and
    // the device's version after the restart completes it.
    void fullLoad_data()
    {
        QTest::addColumn<quint16>("word");
        QTest::newRow("checksum word given") << quint16(0x1234);
        QTest::newRow("checksum word computed") << quint16(0);
    }
    void fullLoad()
    {
        QFETCH(quint16, word);
        QVERIFY(rig->startDevice({QStringLiteral("--state"), QStringLiteral("boot"), QStringLiteral("--version"),
                                  QStringLiteral("01.35")}));
        // 4096 bytes of firmware, with the row's word put into the file; a word of 0 leaves the
        // loader to compute it.
        const QByteArray data = FirmwareFiles::firmwareData(4096, word, 5);
        // Records start at 0x0 with 0x800 filler bytes, so the firmware data itself begins at
        // 0x800.
        const QByteArray hex = FirmwareFiles::hexText({{0x0, FirmwareFiles::pattern(0x800, 6)}, {0x800, data}});
        QVERIFY(FirmwareFiles::writeFile(rig->dir->filePath(QStringLiteral("ZEV900FP0135.hex")), hex));
        // The log lines checked below quote this name.
        VersionedFilename::m_mstrPath = QStringLiteral("ZEV900FP0135.hex");
        // The same file parsed here gives the block stream that the device must have received.
        const FirmwareImage image = FirmwareImage::fromHexFile(IntelHexFile::parse(hex));
        QVERIFY(image.isValid());

        MCULoader loader = rig->makeLoader(QStringLiteral("01.35"));
        // On failure the whole log is printed, which shows the step that stopped the load.
        QVERIFY2(loader.Load(), qPrintable(rig->logText()));

        const QString log = rig->logText();
        QVERIFY(log.startsWith(QLatin1String("ZEV firmware file \"ZEV900FP0135.hex\" verified\n"
                                             "Sending firmware file \"ZEV900FP0135.hex\" to ZEV\n")));
        QVERIFY(log.endsWith(QLatin1String("Waiting for ZEV reset to complete\n"
                                           "Loaded ZEV firmware version 01.35\n"
                                           "ZEV responded with version 01.35\n"
                                           "ZEV firmware load is complete\n")));
        const quint16 expectedWord = FirmwareFiles::expectedChecksumWord(data);
        // A nonzero expected word keeps the two rows apart: one supplies 0x1234, the other relies
        // on the loader's computed value.
        QVERIFY(expectedWord != 0);
        QCOMPARE(rig->sim->image(), LoaderRig::expectedImage(data, expectedWord));
        // The line carries D, then every block of the image in order, then P;.
        QVERIFY(rig->sim->received().startsWith("D" + LoaderRig::blockStream(image) + "P;"));
        // With a zero word, the first byte after D must be 0xAA. Otherwise the word the device was
        // expected to compute must equal the one written into the file.
        if (word == 0)
            QCOMPARE(quint8(rig->sim->received().at(1)), quint8(0xAA));
        else
            QCOMPARE(expectedWord, word);
        // The installed-version display shows Loading during the load, then the version the device
        // reports.
        QCOMPARE(rig->installed, (QStringList{QStringLiteral("Loading"), QStringLiteral("01.35")}));
        // The bar: scaled by the file length, moved every fourth block,
        // busy at the end.
        const int maximum = int(hex.size() / 128);
        // The first entry sets the range: 0 up to the file length divided by 128.
        QCOMPARE(rig->progress.constFirst(), qMakePair(0, maximum));
        // The second entry is 2048/46 = 44 and the third is 2304/46 = 50, so each step advances
        // the position by 0x100.
        QCOMPARE(rig->progress.at(1), qMakePair(0x800 / 46, maximum));
        QCOMPARE(rig->progress.at(2), qMakePair(0x900 / 46, maximum));
        QCOMPARE(rig->progress.constLast().second, 0);
        // 4096 bytes with one update per 256 (every fourth 64-byte block) gives 16 updates, plus
        // the opening and the closing entry, so 18 in all.
        QCOMPARE(rig->progress.size(), 1 + 4096 / 256 + 1);
        QCOMPARE(Globals::m_strMcuVersion, QStringLiteral("01.35"));
    }

    // From the main firmware the loader restarts the device into its boot
    // loader at the speed the device runs at, then switches to 38400 bit/s.
    void fromMainFirmware_data()
    {
        QTest::addColumn<int>("speed");
        QTest::newRow("38400 bit/s") << 38400;
        QTest::newRow("9600 bit/s") << 9600;
    }
    void fromMainFirmware()
    {
        QFETCH(int, speed);
        // The device starts in its main firmware at the row's speed, so the loader must first
        // reach it at that speed.
        QVERIFY(rig->startDevice({QStringLiteral("--speed"), QString::number(speed), QStringLiteral("--version"),
                                  QStringLiteral("02.00")},
                                 speed));
        rig->writeFirmware(FirmwareFiles::firmwareData(256, 0x4242));
        MCULoader loader = rig->makeLoader(QStringLiteral("02.00"));
        QVERIFY2(loader.Load(), qPrintable(rig->logText()));
        // Collects every byte the simulator received, in order, from its traffic log.
        const QList<SimulatorProcess::LogEntry> traffic = rig->sim->log();
        QByteArray atBootSpeed;
        for (const SimulatorProcess::LogEntry &entry : traffic) {
            if (entry.kind == "RX")
                atBootSpeed += entry.bytes;
        }
        // The traffic opens with the restart request and then the D that begins the load.
        QVERIFY(atBootSpeed.startsWith("^LDM;D"));
        // 256 bytes from 0x800 make four blocks. The simulator must have accepted the one at 0x800
        // as the final block with B.
        QVERIFY(rig->sim->events().contains(QStringLiteral("final block for 0x00800 accepted: \"B\"")));
    }

    // Only the main firmware with the file's own version is a completed load.
    void versionCheck_data()
    {
        QTest::addColumn<QString>("deviceVersion");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("same version") << QStringLiteral("01.35") << true;
        QTest::newRow("other version") << QStringLiteral("01.34") << false;
    }
    void versionCheck()
    {
        QFETCH(QString, deviceVersion);
        QFETCH(bool, loaded);
        QVERIFY(rig->startDevice({QStringLiteral("--state"), QStringLiteral("boot"), QStringLiteral("--version"),
                                  deviceVersion}));
        rig->writeFirmware(FirmwareFiles::firmwareData(256, 0x0101));
        MCULoader loader = rig->makeLoader(QStringLiteral("01.35"));
        // Load succeeds only when the reported version matches the one given to the loader.
        QCOMPARE(loader.Load(), loaded);
        const QString log = rig->logText();
        // Both the version loaded and the version reported are logged in every row, whether or not
        // they match.
        QVERIFY(log.contains(QStringLiteral("Loaded ZEV firmware version 01.35\nZEV responded with version ")
                             + deviceVersion + QLatin1Char('\n')));
        QCOMPARE(log.contains(QLatin1String("ZEV firmware load is complete")), loaded);
        QCOMPARE(log.contains(QLatin1String("ZEV verification failed. Reload ZEV firmware.\n"
                                            "ZEV programming failed.")),
                 !loaded);
        // The display ends on whatever the device reports, even when it is the wrong version.
        QCOMPARE(rig->installed.constLast(), deviceVersion);
    }

    // A device that does not come back at all after "P;".
    void noDeviceAfterRestart()
    {
        QVERIFY(rig->startDevice({QStringLiteral("--state"), QStringLiteral("boot")}));
        rig->writeFirmware(FirmwareFiles::firmwareData(64, 0x0101));
        MCULoader loader = rig->makeLoader(QStringLiteral("00.00"));
        // Stands in for a device that is not found after the restart: the globals are set to the
        // not-found values and the refresh reports failure.
        loader.setDeviceRefresh([](int) {
            Globals::m_FirmwareStatus = QStringLiteral("Unknown");
            Globals::m_dwMcuVersion = 0;
            Globals::m_strMcuVersion = QStringLiteral("---");
            return false;
        });
        QVERIFY(!loader.Load());
        QVERIFY(rig->logText().contains(QLatin1String("ZEV verification failed. Reload ZEV firmware.")));
        // The display ends on the "---" the refresh left behind.
        QCOMPARE(rig->installed.constLast(), QStringLiteral("---"));
    }

    // A file that cannot be loaded as it stands is refused before the
    // device hears a single byte.
    void refusedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QString>("line");
        const QByteArray data = FirmwareFiles::firmwareData(512, 0x1111);
        const QByteArray good = FirmwareFiles::hexText({{0x800, data}});
        // Cutting at the last colon drops the end record and keeps every data record.
        QTest::newRow("no end record") << good.left(good.lastIndexOf(':'))
                                       << QStringLiteral("End File record was not found");
        // Changing the first record's address breaks its checksum byte, which no longer matches
        // the other fields.
        QTest::newRow("bad checksum") << QByteArray(good).replace(":10080000", ":10080001")
                                      << QStringLiteral("Intel Hex checksum verification failed");
        QTest::newRow("records of 32 bytes")
            << FirmwareFiles::hexText({{0x800, data}}, 32)
            << QStringLiteral("ZEV firmware file \"ZEV900FP0134.hex\" cannot be loaded: the data record at address "
                              "0x800 holds 32 bytes; only records of 16 bytes are sent.");
        // 512 - 16 = 496 bytes is seven full 64-byte blocks plus 48 bytes, so the last block is
        // short.
        QTest::newRow("trailing records") << FirmwareFiles::hexText({{0x800, data.left(512 - 16)}})
                                          << QStringLiteral("holds only 48 of its 64 bytes");
        QTest::newRow("no data at 0x800") << FirmwareFiles::hexText({{0x1000, data}})
                                          << QStringLiteral("the file holds no data at address 0x800");
        // All-zero data passes file verification but sums to zero, so the checksum step refuses
        // it.
        QTest::newRow("image sums to 0") << FirmwareFiles::hexText({{0x800, QByteArray(256, '\0')}})
                                         << QStringLiteral("ZEV firmware file \"ZEV900FP0134.hex\" verified\n"
                                                           "ZEV checksum error\n");
        // An empty row writes no file at all (see the check before writing).
        QTest::newRow("missing file") << QByteArray()
                                      << QStringLiteral("Verification of ZEV firmware file \"ZEV900FP0134.hex\" failed");
    }
    void refusedBeforeAnythingIsSent()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QString, line);
        QVERIFY(rig->startDevice({QStringLiteral("--state"), QStringLiteral("boot")}));
        // The version display starts at "---" before the load.
        Globals::m_strMcuVersion = QStringLiteral("---");
        VersionedFilename::m_mstrPath = QStringLiteral("ZEV900FP0134.hex");
        if (!hex.isEmpty())
            QVERIFY(FirmwareFiles::writeFile(rig->dir->filePath(VersionedFilename::m_mstrPath), hex));
        MCULoader loader = rig->makeLoader(QStringLiteral("01.34"));
        // Prompts are captured, so that the check below can prove no question was put to the user.
        ScriptedPrompts prompts;
        QVERIFY(!loader.Load());
        const QString log = rig->logText();
        QVERIFY2(log.contains(line), qPrintable(log));
        QVERIFY(log.endsWith(QLatin1String("ZEV programming failed.\n\nPower cycle ZEV and re-try the firmware load.\n")));
        QVERIFY(!log.contains(QLatin1String("Sending firmware file")));
        QCOMPARE(prompts.shown.size(), 0);
        // Every refusal happens before any byte reaches the simulator.
        QVERIFY(rig->sim->received().isEmpty());
    }

    // A device identified as another model gets nothing.
    void otherModelIsRefused()
    {
        QVERIFY(rig->startDevice({QStringLiteral("--state"), QStringLiteral("main")}));
        // The device answers, but is identified as another model, so the loader must stop before
        // sending.
        DeviceLink::setIdentity(DeviceLink::Identity::OtherDevice);
        rig->writeFirmware(FirmwareFiles::firmwareData(64, 0x1111));
        MCULoader loader = rig->makeLoader(QStringLiteral("01.34"));
        QVERIFY(!loader.Load());
        QVERIFY(rig->logText().contains(DeviceLink::lockedOutText() + QLatin1Char('\n')));
        QVERIFY(rig->sim->received().isEmpty());
    }

    void badCharacterIsOneMessageBox()
    {
        QVERIFY(rig->startDevice({QStringLiteral("--state"), QStringLiteral("boot")}));
        rig->writeFirmware(FirmwareFiles::firmwareData(256, 0x1111));
        // Every 45th character from offset 30 becomes Z, which is not a hex digit, so the file
        // holds many bad characters.
        QByteArray broken = rig->hex;
        for (int i = 30; i < broken.size(); i += 45)
            broken[i] = 'Z';
        QVERIFY(FirmwareFiles::writeFile(rig->dir->filePath(VersionedFilename::m_mstrPath), broken));
        MCULoader loader = rig->makeLoader(QStringLiteral("01.34"));
        ScriptedPrompts prompts;
        QVERIFY(!loader.Load());
        // However many characters are bad, exactly one message box is shown.
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("ERROR: Bad character in BIN file")});
        // The whole log is compared, so no line beyond the failure may appear.
        QCOMPARE(rig->logText(), QStringLiteral("Verification of ZEV firmware file \"ZEV900FP0134.hex\" failed\n"
                                                "ZEV programming failed.\n\n"
                                                "Power cycle ZEV and re-try the firmware load.\n"));
        QVERIFY(rig->sim->received().isEmpty());
    }

    // With the trace on, the protocol shows in the log.
    void traceLines()
    {
        QVERIFY(rig->startDevice({QStringLiteral("--state"), QStringLiteral("boot")}));
        // Turns on the protocol trace; the expected lines below exist only with it on.
        Globals::m_Verbose = true;
        // A zero word makes the loader compute the checksum and log the replacement.
        const QByteArray data = FirmwareFiles::firmwareData(64, 0, 3);
        rig->writeFirmware(data);
        MCULoader loader = rig->makeLoader(QStringLiteral("01.34"));
        QVERIFY(loader.Load());
        const FirmwareImage image = rig->image();
        const QString log = rig->logText();
        // The timing figure varies between runs, so only its digits are matched.
        QVERIFY(log.contains(QRegularExpression(QStringLiteral("Send \"D\"\nResponse \"D\"   \\d+ msec\n"))));
        QVERIFY(log.contains(QStringLiteral("ZEV firmware file checksum word is x0000\nSend 68 bytes 0x")
                             + QString::fromLatin1(image.blocks().at(0).bytes.toHex().toUpper()) + QLatin1Char('\n')));
        QVERIFY(log.contains(QRegularExpression(QStringLiteral("Response \"A\"    \\d+ msec\n"))));
        // The computed word as four uppercase, zero-padded hex digits; 0x0ABC, for example, gives
        // "0ABC".
        const QString word = QStringLiteral("%1")
                                 .arg(FirmwareFiles::expectedChecksumWord(data), 4, 16, QLatin1Char('0'))
                                 .toUpper();
        QVERIFY(log.contains(QStringLiteral("ZEV checksum was replaced with computed value 0x") + word + QLatin1Char('\n')));
        QVERIFY(log.contains(QRegularExpression(QStringLiteral("Response \"B\"    \\d+ msec\n"))));
    }

    // Without the trace, nothing of the protocol reaches the log; the block
    // dump also needs an open load window.
    void blockWriteAndDump()
    {
        QVERIFY(rig->startDevice({QStringLiteral("--state"), QStringLiteral("boot")}));
        // A loader made straight on the rig's port, without the rig's file and callbacks, for
        // testing single steps.
        MCULoader loader(rig->port.get());
        QVERIFY(loader.EnterDownloadMode());
        // The trace is off, so entering download mode writes nothing to the log.
        QVERIFY(rig->logText().isEmpty());
        // A zeroed 68-byte block with 0x08 at offset 65. Its last byte is the checksum of the
        // first 67 bytes, so the simulator can accept it.
        QByteArray block(68, '\0');
        block[65] = 0x08;
        block[67] = char(MCULoader::ComputeBlockChecksum(block, 67));
        // The block is accepted on the first try, so the retry counter stays at zero.
        QVERIFY(loader.WriteBlockToRadio(block, 68, "a"));
        QCOMPARE(loader.m_dwCurrentBlockRetries, quint32(0));
        QVERIFY(rig->logText().isEmpty());

        // Trace on, no load window: the line without the dump.
        Globals::m_Verbose = true;
        // Trace on, load window closed: the send line goes to the activity log, with a timestamp
        // and without the hex dump.
        Globals::m_loadingfirmware = false;
        ActivityLog activity;
        Globals::setActivityLog(&activity);
        QVERIFY(loader.WriteBlockToRadio(block, 68, "A"));
        QVERIFY2(activity.toPlainText().contains(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d Send 68 bytes 0x\n"))),
                 qPrintable(activity.toPlainText()));
        // With the load window open, the block's bytes follow "0x" in uppercase hex.
        Globals::m_loadingfirmware = true;
        QVERIFY(loader.WriteBlockToRadio(block, 68, "A"));
        QVERIFY(rig->logText().startsWith(QStringLiteral("Send 68 bytes 0x") + QString::fromLatin1(block.toHex().toUpper())
                                          + QLatin1Char('\n')));
        // Detaches the local activity log before it goes out of scope.
        Globals::setActivityLog(nullptr);
    }

    void resynchronisation()
    {
        QVERIFY(rig->startDevice({QStringLiteral("--state"), QStringLiteral("boot")}));
        MCULoader loader(rig->port.get());
        MCULoader::Timing timing;
        // Shortens how long each filler waits for an answer, because unanswered fillers are part
        // of this test.
        timing.fillerReplyTimeout = 40ms;
        loader.setTiming(timing);
        QVERIFY(loader.EnterDownloadMode());
        // A boot loader that holds 60 bytes of a block answers the 8th filler.
        {
            // 60 bytes sent beforehand leave the boot loader 8 bytes short of a 68-byte block.
            SerialExchange link(rig->port.get());
            QVERIFY(link.write(QByteArray(60, '\x01')));
        }
        // Start values that the call must overwrite.
        quint32 sent = 99;
        QByteArray reply = "x";
        // 60 + 8 = 68 completes the block, so the eighth filler gets the answer and the count
        // stops at 8.
        QVERIFY(loader.SynchronizeToBlockBoundary(68, sent, reply));
        QCOMPARE(sent, quint32(8));
        QCOMPARE(reply, QByteArray("N"));
        // No fillers wanted: nothing sent, and that counts as in step.
        QVERIFY(loader.SynchronizeCommon(0xAA, 0, sent, reply));
        QCOMPARE(sent, quint32(0));
        QCOMPARE(reply, QByteArray());
        // Too few fillers to complete a block: no answer.
        QVERIFY(!loader.SynchronizeToBlockBoundary(5, sent, reply));
        QCOMPARE(sent, quint32(5));
        QVERIFY(reply.isEmpty());
    }

    void closedPort()
    {
        // The globals claim a boot loader at 38400 bit/s, but no device is started, so the port
        // stays closed.
        Globals::m_FirmwareStatus = QStringLiteral("Bootloader");
        Globals::m_dwBaudRate = 38400;
        rig->writeFirmware(FirmwareFiles::firmwareData(64, 0x1111));
        MCULoader loader = rig->makeLoader(QStringLiteral("01.34"));
        QVERIFY(!loader.Load());
        // Load reports the closed port first, then the missing echo of D.
        QVERIFY(rig->logText().contains(QLatin1String("The serial port is not open.\n"
                                                      "ZEV Bootstrap Loader did not echo \"D\"")));
    }

private:
    std::unique_ptr<LoaderRig> rig;
};

ZEV_TEST_MAIN(TestMCULoader)
#include "tst_mculoader.moc"
