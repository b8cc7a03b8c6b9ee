// Restores refused before anything is written to the unit: another unit's
// file declined, a file for another unit or a unit that cannot say which
// it is, malformed and modified files, the CRC message, and a restore
// cancelled or asked for outside the main firmware.
#include "config/saverestoreq8config.h"
#include "foundation/globals.h"
#include "saverestorefixture.h"
#include "zevtest.h"

#include <QRegularExpression>

using namespace SaveRestoreTest;

// Each test here ends with the same proof of a refusal: no write command, no restart command
// "^rpm;", and the EEPROM as it was before.
class TestRestoreRefused : public SaveRestoreTest::Fixture
{
    Q_OBJECT
private slots:
    void anotherUnitsFileDeclined()
    {
        // The file carries unit 00345 while this image holds 12345, so the restore asks before
        // going on.
        QVERIFY(startUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-b.bin")}));
        const QByteArray before = sim->eeprom();
        // The queued No is the answer to that question.
        prompts->answers << Prompts::Answer::No;
        QVERIFY(!restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        QCOMPARE(prompts->count(QStringLiteral("question")), 1);
        // A stray Return must not restore another unit's configuration.
        for (const ScriptedPrompts::Shown &shown : prompts->shown) {
            if (shown.kind == QLatin1String("question")) {
                QCOMPARE(shown.buttons, Prompts::Buttons::YesNo);
                QCOMPARE(shown.defaultAnswer, Prompts::Answer::No);
            }
        }
        // Declining happens before the first block, so not one write is sent.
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
        // Confirms the golden file still has its serial line at index 5 before that line is
        // replaced.
        QCOMPARE(lines.at(5), QByteArray("ZEV Serial Number = 00345"));
        lines[5] = "Q8 Serial Number = 00345";
        const QByteArray q8File = signLines(lines);
        const QString notThisUnit = QStringLiteral("The Serial Number within the restore file\n"
                                                   "does not match the Serial Number of your Q8.\n"
                                                   "Restore cannot continue.");
        const QString unreadable = QStringLiteral("The serial number of the connected ZEV could not be read.\n"
                                                  "Restore canceled.");
        // Unlike the "ZEV Serial Number" line, which only leads to a question, a mismatching "Q8
        // Serial Number" line refuses at once.
        QTest::newRow("Q8 line for 00345, unit 12345") << "eeprom-b.bin" << false << q8File << notThisUnit;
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
        if (serialUnreadable)
            QVERIFY(sim->control(QStringLiteral("garble-serial on")));
        const QByteArray before = sim->eeprom();
        QVERIFY(!restoreBytes(bytes));
        QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList{message});
        // The refusal comes before any question about another unit could be asked.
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
        // Re-signing after the change keeps the CRC right, so each of these rows reaches the field
        // check it is meant to hit rather than the CRC check.
        auto resigned = [&](int index, const QByteArray &line) {
            QList<QByteArray> changed = lines.mid(0, 13);
            changed[index] = line;
            return signLines(changed);
        };
        const QString name = QStringLiteral("test.ZEVConfig");

        // The bytes are the valid golden file; only the extension leads to the refusal.
        QTest::newRow("fault table file") << golden << QStringLiteral("test.ZEVFaultTable")
                                          << QStringList{QStringLiteral("This is not a valid ZEVConfig file!\n"
                                                                        "Restore canceled.")};
        QTest::newRow("empty file") << QByteArray() << name << QStringList{incomplete};
        // Line ends must be CRLF; with bare LF the file reads as incomplete.
        QTest::newRow("LF line ends") << QByteArray(golden).replace("\r\n", "\n") << name << QStringList{incomplete};
        QTest::newRow("truncated") << golden.left(golden.size() / 2) << name << QStringList{incomplete};
        QTest::newRow("CRC line missing") << joinLines(lines.mid(0, 13)) << name << QStringList{incomplete};
        QList<QByteArray> changed = lines;
        changed[9][30] = changed[9][30] == 'A' ? 'B' : 'A';
        // "CRC32 = 0x" is 10 characters long, so mid(10) is the file's eight digits; the message
        // prints them without leading zeros, for example 0x00C0FFEE as C0FFEE.
        const QString expected = QString::fromLatin1(lines.at(13).mid(10)).remove(QRegularExpression("^0+"));
        QTest::newRow("one hex digit changed")
            << joinLines(changed) << name
            << QStringList{QStringLiteral("CRC compare failure, expected 0x%1, computed 0x").arg(expected),
                           QStringLiteral("The configuration file has been modified since it\nas written. Cannot "
                                          "restore from a modified \nconfiguration file.")};
        // left(17) keeps "CRC32 = 0x" and seven of the eight digits.
        QTest::newRow("CRC with seven digits")
            << joinLines(lines.mid(0, 13) << lines.at(13).left(17)) << name
            << QStringList{QStringLiteral("The configuration file is incomplete\nas written. Cannot restore from "
                                          "an incomplete \nconfiguration file.")};
        // A line after the CRC line is refused even when it is a valid MEM2 line taken from the
        // same file.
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
        // The value must be a number from 0 to 65535; 1e30 is not.
        QTest::newRow("serial number 1e30") << resigned(5, "Q8 Serial Number = 1e30") << name
                                            << QStringList{QStringLiteral("Line 6 of the configuration file does not "
                                                                          "hold a serial number from 0 to 65535.\n"
                                                                          "Restore canceled.")};
        // With no MEM2 line at all, every one of the seven 32-byte blocks from 0x00 to 0xC0 is
        // named as missing.
        QTest::newRow("only a CRC line")
            << QByteArray("CRC32 = 0xFFFFFFFF\r\n") << name
            << QStringList{QStringLiteral("The configuration file does not supply the bytes at 0x00 to 0x1F, "
                                          "0x20 to 0x3F, 0x40 to 0x5F, 0x60 to 0x7F, 0x80 to 0x9F, 0xA0 to 0xBF, "
                                          "0xC0 to 0xDF.\nRestore canceled.")};
        // Indexes 6 to 12 are the MEM2 lines for 0x00 to 0xC0, so removing index 12 drops the 0xC0
        // block.
        QList<QByteArray> missing = lines.mid(0, 13);
        missing.removeAt(12);
        QTest::newRow("a MEM2 line missing")
            << signLines(missing) << name
            << QStringList{QStringLiteral("The configuration file does not supply the bytes at 0xC0 to 0xDF.\n"
                                          "Restore canceled.")};
        QTest::newRow("address C1") << resigned(12, QByteArray(lines.at(12)).replace(8, 2, "C1")) << name
                                    << QStringList{QStringLiteral("Line 13 of the configuration file starts at address "
                                                                  "0xC1; the configuration is made of 32-byte blocks at "
                                                                  "0x00, 0x20, 0x40, 0x60, 0x80, 0xA0 and 0xC0.\n"
                                                                  "Restore canceled.")};
        // Count 0x21 with an extra byte "FF" makes the data agree with the count, so the error is
        // the 33 bytes themselves.
        QTest::newRow("count 21") << resigned(8, QByteArray(lines.at(8)).replace(11, 2, "21") + "FF") << name
                                  << QStringList{QStringLiteral("Line 9 of the configuration file holds 33 bytes; every "
                                                                "MEM2 line must hold 32 (count 20).\nRestore canceled.")};
        QTest::newRow("page 01") << resigned(8, QByteArray(lines.at(8)).replace(5, 2, "01")) << name
                                 << QStringList{QStringLiteral("Line 9 of the configuration file is for EEPROM page 01; "
                                                               "the configuration lies on page 00 only.\n"
                                                               "Restore canceled.")};
        // Index 8 takes the line of index 7, so the 0x20 block appears twice and the 0x40 block
        // not at all; the duplicate is reported.
        QTest::newRow("a block twice") << resigned(8, lines.at(7)) << name
                                       << QStringList{QStringLiteral("Line 9 of the configuration file supplies the "
                                                                     "bytes at 0x20 to 0x3F a second time.\n"
                                                                     "Restore canceled.")};
        // Cutting the line to 70 characters leaves fewer than 64 data digits.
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
        QVERIFY(reuseUnit({QStringLiteral("--eeprom"), kData + QStringLiteral("eeprom-a.bin")}));
        const QByteArray before = sim->eeprom();
        QVERIFY(!restoreBytes(bytes, name));
        const QStringList shown = prompts->texts(QStringLiteral("message"));
        QCOMPARE(shown.size(), messages.size());
        // Messages are compared by their start, since some go on with text the row does not fix,
        // such as the computed CRC.
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(shown.at(i).startsWith(messages.at(i)), qPrintable(shown.at(i)));
        QCOMPARE(prompts->count(QStringLiteral("question")), 0);
        QCOMPARE(eepromWrites(), 0);
        QVERIFY(!sim->received().contains("^rpm;"));
        QCOMPARE(sim->eeprom(), before);
        // A file refused for its extension is not logged as a failed restore; every refusal of a
        // ".ZEVConfig" file is.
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
        const QByteArray right = lines.at(13).mid(10);
        // The file's CRC becomes 0x00C0FFEE, so the message must show C0FFEE against the file's
        // true CRC, each without its leading zeros.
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
        // No path is queued, so the open dialog is cancelled; the remembered folder stays and no
        // failure is logged.
        QVERIFY(!SaveRestoreQ8Config::Restore());
        QCOMPARE(Globals::m_ConfigFolderPath, folder);
        QVERIFY(!logLines().contains(QStringLiteral("Configuration was not restored")));

        // Outside the main firmware the restore is refused with no message and without sending a
        // single byte, though it is still logged as not restored.
        Globals::m_FirmwareStatus = QStringLiteral("BootLoader");
        const int before = int(sim->received().size());
        QVERIFY(!restoreBytes(readFile(kData + QStringLiteral("golden-serial.ZEVConfig"))));
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);
        QCOMPARE(int(sim->received().size()), before);
        QCOMPARE(logLines().last(), QStringLiteral("Configuration was not restored"));
    }
};

ZEV_TEST_MAIN(TestRestoreRefused)
#include "tst_restorerefused.moc"
