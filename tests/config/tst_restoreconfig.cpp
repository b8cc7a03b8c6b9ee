// Restoring a ".ZEVConfig" file into a simulated unit: into another unit
// and into the one it came from, the writes confirmed block by block before
// the restart, a device that ignores or spoils a write caught, the window
// held while it runs, and the file read once.
#include "app/window1.h"
#include "config/saverestoreq8config.h"
#include "dialogs/progresswin.h"
#include "foundation/globals.h"
#include "saverestorefixture.h"
#include "zevtest.h"

#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>

using namespace SaveRestoreTest;

class TestRestoreConfig : public SaveRestoreTest::Fixture
{
    Q_OBJECT
private slots:
    // Saved from one unit, restored into another: the second holds the
    // first one's configuration, after the user agreed to the other serial
    // number, and the device has been restarted and sensed again.
    void saveThenRestoreIntoAnotherUnit()
    {
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-a.bin")}));
        const QByteArray imageA = sim->eeprom().left(kImage);
        prompts->files << path(QStringLiteral("a.ZEVConfig"));
        QVERIFY(SaveRestoreQ8Config::Save());

        // Slow answers give the progress watch its chance at every stage.
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin"),
                           QStringLiteral("--delay-replies"), QStringLiteral("20")}));
        const QByteArray eepromB = sim->eeprom();
        QCOMPARE(Globals::m_SerialNumber, 12345);
        QVERIFY(eepromB.left(kImage) != imageA);
        prompts->shown.clear();
        prompts->answers << Prompts::Answer::Yes;
        prompts->files << path(QStringLiteral("a.ZEVConfig"));
        ProgressWatch progress;
        QVERIFY(SaveRestoreQ8Config::Restore());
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
        QCOMPARE(eeprom.left(kImage), imageA);
        QCOMPARE(eeprom.mid(kImage), eepromB.mid(kImage));
        const QByteArray traffic = sim->received();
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
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin"),
                           QStringLiteral("--serial"), QStringLiteral("345")}));
        const QByteArray before = sim->eeprom();
        QVERIFY(restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        QCOMPARE(prompts->count(QStringLiteral("question")), 0);
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);
        const QByteArray after = sim->eeprom();
        QCOMPARE(after.left(kImage), readFile(kData + QStringLiteral("eeprom-a.bin")).left(kImage));
        QCOMPARE(after.mid(kImage), before.mid(kImage));
        QCOMPARE(eepromWrites(), 7);
        QCOMPARE(int(sim->received().count("^rpm;")), 1);
        // Each block is read back once, to confirm its write: 7 reads for
        // 7 writes, in the order they were written.
        const QByteArray traffic = sim->received();
        const QList<QByteArray> blockReads{"^ER000020E0;", "^ER002020C0;", "^ER004020A0;", "^ER00602080;",
                                           "^ER00802060;", "^ER00A02040;", "^ER00C02020;"};
        int at = 0;
        for (const QByteArray &read : blockReads) {
            QCOMPARE(int(traffic.count(read)), 1);
            QVERIFY(traffic.indexOf(read) > at);
            at = int(traffic.indexOf(read));
        }
        QVERIFY(at < traffic.indexOf("^rpm;"));
    }

    // A device that acknowledges writes without storing them is caught
    // before the restart, and the failing block is named.
    void ignoredWriteCaught()
    {
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin"),
                           QStringLiteral("--serial"), QStringLiteral("345"), QStringLiteral("--ignore-writes")}));
        const QByteArray before = sim->eeprom();
        QVERIFY(!restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        const QStringList shown = prompts->texts(QStringLiteral("message"));
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("The ZEV did not accept block 1 of the configuration "
                                                         "(addresses 0x00 to 0x1F).")),
                 qPrintable(shown.first()));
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
        QTest::newRow("last byte of block 1 kept") << 0x1F << -1 << 1 << "0x00 to 0x1F";
        QTest::newRow("a middle byte of block 4 kept") << 0x70 << -1 << 4 << "0x60 to 0x7F";
        QTest::newRow("last byte of the image kept") << 0xDF << -1 << 7 << "0xC0 to 0xDF";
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
            old[keptByte] = char(~quint8(old.at(keptByte)));
            QVERIFY(writeFile(path(QStringLiteral("old.bin")), old));
            arguments << QStringLiteral("--eeprom") << path(QStringLiteral("old.bin"))
                      << QStringLiteral("--ignore-writes");
        } else {
            arguments << QStringLiteral("--eeprom") << kData + QStringLiteral("eeprom-b.bin")
                      << QStringLiteral("--corrupt-write") << QString::number(corruptByte);
        }
        QVERIFY(startUnit(arguments));
        const QByteArray before = sim->eeprom();

        QVERIFY(!restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        const QStringList shown = prompts->texts(QStringLiteral("message"));
        QCOMPARE(shown.size(), 1);
        // Whichever check finds the byte, the message names its block.
        QVERIFY2(shown.first().contains(QStringLiteral("block %1 of the configuration").arg(block), Qt::CaseInsensitive),
                 qPrintable(shown.first()));
        QVERIFY2(shown.first().contains(range), qPrintable(shown.first()));
        QVERIFY(!sim->received().contains("^rpm;"));
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was not restored"));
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
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(writeFile(path(QStringLiteral("a.ZEVConfig")),
                          readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        prompts->files << path(QStringLiteral("a.ZEVConfig"));
        bool sampled = false;
        bool lockedThroughout = true;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, this, [&] {
            if (!ProgressWin::exists())
                return;
            sampled = true;
            lockedThroughout = lockedThroughout && !window->TabPanel1()->isEnabled()
                && !window->menuBar()->isEnabled();
        });
        sampler.start(2);
        QTimer::singleShot(0, window, [window] { window->close(); });
        window->RestoreConfig_Action();
        sampler.stop();
        QVERIFY(sampled);
        QVERIFY(lockedThroughout);
        QVERIFY(window->isVisible());
        QCOMPARE(sim->eeprom().left(kImage), readFile(kData + QStringLiteral("eeprom-a.bin")).left(kImage));
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was restored"));
        QTRY_VERIFY(!window->isVisible());
    }

    // A file is read once: changing it while the restore waits for an
    // answer does not change what is written.
    void fileReadOnce()
    {
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin")}));
        const QString file = path(QStringLiteral("a.ZEVConfig"));
        QVERIFY(writeFile(file, readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        // Events run while the restore talks to the device, after it has
        // read the file: another valid file takes its place meanwhile.
        QList<QByteArray> other = splitLines(readFile(kData + QStringLiteral("golden-noserial.ZEVConfig")));
        other.removeLast();
        other[5].replace(14, 2, "FF");
        const QByteArray otherBytes = signLines(other);
        QTimer::singleShot(0, [&] { writeFile(file, otherBytes); });
        prompts->answers << Prompts::Answer::Yes;
        prompts->files << file;
        QVERIFY(SaveRestoreQ8Config::Restore());
        QCOMPARE(readFile(file), otherBytes);
        QCOMPARE(sim->eeprom().left(kImage), readFile(kData + QStringLiteral("eeprom-a.bin")).left(kImage));
    }
};

ZEV_TEST_MAIN(TestRestoreConfig)
#include "tst_restoreconfig.moc"
