// Saving the unit's configuration to a ".ZEVConfig" file from a simulated
// unit: the golden file byte for byte, the reads it takes, a cancelled
// save, and failures that name their reason and leave an earlier file as
// it was.
#include "config/saverestoreq8config.h"
#include "dialogs/progresswin.h"
#include "foundation/globals.h"
#include "saverestorefixture.h"
#include "zevtest.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

using namespace SaveRestoreTest;

// Each slot runs SaveRestoreQ8Config::Save against a simulated unit from the fixture. It answers
// the save prompt from the scripted file queue, then checks the written file, the prompts, the log
// and the commands the simulator received.
class TestSaveConfig : public SaveRestoreTest::Fixture
{
    Q_OBJECT
private slots:
    // The save of a known EEPROM gives the golden file byte for byte; only
    // the time in line 1 and, with it, the CRC line depend on the moment.
    void saveGivesGoldenFile()
    {
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-a.bin")}, true));
        QCOMPARE(Globals::m_SerialNumber, 345);
        // Start-up has already sent reads of its own. They are counted here so that later only the
        // save's reads are checked.
        const int readsBefore = int(sim->received().count("^ER"));
        prompts->files << path(QStringLiteral("unit-a.ZEVConfig"));
        // The file's time stamp holds whole seconds, so the window is widened by one second on
        // each side; a save that crosses a second boundary still passes.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        ProgressWatch progress;
        QVERIFY(SaveRestoreQ8Config::Save());
        // The last sampled state shows the save's own stage with a maximum of 224. The progress
        // window must be gone by the time Save returns.
        QCOMPARE(progress.states.last(), QStringLiteral("Saving Configuration | Saving ZEV Configuration | 224"));
        QVERIFY(!ProgressWin::exists());
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        QCOMPARE(prompts->count(QStringLiteral("saveFile")), 1);
        QCOMPARE(prompts->shown.first().text, QStringLiteral("Save As"));
        // The suggested name is "SN" and the serial number padded to five digits (345 gives
        // 00345), then eight date digits, "T" and six time digits.
        static const QRegularExpression name(QStringLiteral("^SN00345\\.\\d{8}T\\d{6}\\.ZEVConfig$"));
        QVERIFY2(name.match(prompts->shown.first().explanation).hasMatch(),
                 qPrintable(prompts->shown.first().explanation));
        QCOMPARE(prompts->lastFilter, QStringLiteral("ZEV Configuration File (*.ZEVConfig)"));
        // The suggested folder is the configuration folder, including the trailing slash that the
        // fixture gave it.
        QCOMPARE(prompts->lastFolder, dir->path() + QLatin1Char('/'));
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);

        const QByteArray saved = readFile(path(QStringLiteral("unit-a.ZEVConfig")));
        QList<QByteArray> lines = splitLines(saved);
        QCOMPARE(lines.size(), 14);
        QVERIFY(saved.endsWith("\r\n"));
        // Together with the next check, every LF has a CR before it and every CR has an LF after
        // it, so the file uses only CR LF line ends.
        QCOMPARE(saved.count('\n'), saved.count("\r\n"));
        QCOMPARE(saved.count('\r'), saved.count("\r\n"));
        // The time stamp starts 28 characters into the first line and is read with the format the
        // file writes.
        const QDateTime stamp = QDateTime::fromString(QString::fromLatin1(lines.first().mid(28)),
                                                      QStringLiteral("yyyy-MM-dd' at 'HH:mm:ss"));
        QVERIFY2(stamp >= before && stamp <= after, lines.first().constData());
        // The golden file's CRC line is dropped and its first line is taken from the saved file,
        // then the lines are signed again. The comparison therefore covers every byte yet allows
        // for the moment of saving.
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
        // Each search starts where the previous read was found, so the seven block reads must
        // appear in exactly this order; a missing one fails with its command text.
        for (const char *read : {"^ER000020E0;", "^ER002020C0;", "^ER004020A0;", "^ER00602080;", "^ER00802060;",
                                 "^ER00A02040;", "^ER00C02020;"}) {
            const int found = int(traffic.indexOf(read, at));
            QVERIFY2(found >= 0, read);
            at = found;
        }
        // The exit follows the last block read, so the image was read whole before the hidden
        // command set was left.
        QVERIFY(traffic.indexOf("Q80;AI0;", at) > at);
        // Saving only reads: not one write command reached the unit.
        QCOMPARE(eepromWrites(), 0);

        const QStringList log = logLines();
        QVERIFY(log.contains(QStringLiteral("Saving ZEV Configuration")));
        QCOMPARE(log.last(), QStringLiteral("Configuration was saved"));
        // After a successful save, the configuration folder is the chosen file's folder.
        QCOMPARE(Globals::m_ConfigFolderPath, dir->path() + QLatin1Char('/'));
    }

    // Nothing is queued for the save prompt. Save must return false and leave the folder setting,
    // the log and the temporary folder as they were.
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
        // Each row gives extra simulator options, the firmware state set before saving, the chosen
        // file, the whole expected message (empty: none), the start of the last log line, and
        // whether the image is read in full before the failure.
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
        // The option targets the read of the third block, the one whose error names address 00 40.
        // The image is never read whole, so the hidden command set is not left.
        QTest::newRow("no answer to the third block")
            << QStringList{QStringLiteral("--drop-reply"), QStringLiteral("1:^ER004020")} << QStringLiteral("Main")
            << QStringLiteral("old.ZEVConfig") << QStringLiteral("*Unable to read EEPROM address 00 40")
            << QStringLiteral("Configuration was not saved - Unable to read EEPROM address 00 40: ") << false;
        QTest::newRow("garbled reply to the first block")
            << QStringList{QStringLiteral("--garble-reply"), QStringLiteral("1:^ER000020")} << QStringLiteral("Main")
            << QStringLiteral("old.ZEVConfig") << QStringLiteral("*Unable to read EEPROM address 00 00")
            << QStringLiteral("Configuration was not saved - Unable to read EEPROM address 00 00: ") << false;
        // The file lies in a subfolder that does not exist. The whole image is read and only the
        // write fails, so the exit command is sent.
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
        // The fetched row options come first, and the fixed EEPROM image is appended to them.
        QVERIFY(startUnit(arguments << QStringLiteral("--eeprom") << kData + QStringLiteral("eeprom-a.bin")));
        const QByteArray old = readFile(kData + QStringLiteral("golden-noserial.ZEVConfig"));
        // Only rows with a plain name get an earlier file. Finding its bytes unchanged afterwards
        // shows that the failed save did not touch it.
        if (!file.contains(QLatin1Char('/')))
            QVERIFY(writeFile(path(file), old));
        // This is set after startUnit so that the row's state, not the start-up's, is the one Save
        // sees.
        Globals::m_FirmwareStatus = state;
        prompts->files << path(file);
        QVERIFY(!SaveRestoreQ8Config::Save());
        if (message.isEmpty()) {
            QCOMPARE(prompts->count(QStringLiteral("message")), 0);
        } else {
            QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList{message});
            QVERIFY(!prompts->shown.last().explanation.isEmpty());
        }
        QVERIFY2(logLines().last().startsWith(status), qPrintable(logLines().last()));
        if (!file.contains(QLatin1Char('/')))
            QCOMPARE(readFile(path(file)), old);
        // One file remains for rows that had an earlier file and none for the missing folder, so a
        // failed save leaves no extra or partial file.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files).size(), file.contains(QLatin1Char('/')) ? 0 : 1);
        // The hidden command set is left only after the whole image was read.
        // (It has no answer, so the simulator may log it a moment later.)
        if (imageRead)
            QTRY_VERIFY(sim->received().contains("Q80;AI0;"));
        else
            QVERIFY(!sim->received().contains("Q80;AI0;"));
    }
};

ZEV_TEST_MAIN(TestSaveConfig)
#include "tst_saveconfig.moc"
