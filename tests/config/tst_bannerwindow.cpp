// The power-on banner: its bytes and field rules without a device, and the
// editor on the simulated amplifier: reading, editing and writing with
// read-back, a failed read, a write the device ignores or stores wrong,
// rejected characters and the keys of the field.
#include "app/window1.h"
#include "config/bannerwindow.h"
#include "config/poweronbanner.h"
#include "device/devicelink.h"
#include "device/eepromcommands.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include "dialogs/progresswheel.h"
#include <QPushButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTemporaryDir>

namespace {

// The 1 KB image with the given bytes at 0x50.
QByteArray imageWithBanner(const QByteArray &field)
{
    // The first 256 bytes get a pattern (byte 0 is 5, byte 1 is 18), so a read or write at the
    // wrong place shows; the field is padded with 0xFF or cut to eight bytes at 0x50, so "ABC"
    // becomes 41 42 43 FF FF FF FF FF.
    QByteArray image(1024, '\0');
    for (int n = 0; n < 256; ++n)
        image[n] = char((n * 13 + 5) % 256);
    image.replace(0x50, 8, field.leftJustified(8, char(0xFF), true));
    image[0xE0] = char(0xD2);
    image[0xE1] = char(0x04);
    return image;
}

// Each command the simulator received ends with ';'. Those with the prefix come back with the ';'
// restored, so they compare with whole commands such as "^ER005008A8;".
QList<QByteArray> commands(const QByteArray &received, const QByteArray &prefix)
{
    QList<QByteArray> result;
    for (const QByteArray &part : received.split(';')) {
        if (part.startsWith(prefix))
            result.append(part + ';');
    }
    return result;
}

void typeText(QWidget *widget, const QString &text)
{
    // One key event per character, as a keyboard with that key would send.
    for (QChar c : text) {
        // sendEvent delivers each event at once, so the field has handled one character before the
        // next is sent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

} // namespace

class TestBannerWindow : public QObject
{
    Q_OBJECT
private:
    // One folder serves the whole run; each startWith() overwrites eeprom.bin in it.
    QTemporaryDir dir;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<SimulatorProcess> sim;
    // The test's own port, used when the window is not reached through the main window.
    std::unique_ptr<QSerialPort> port;
    // Filled in by connectSimulator; the tests use it only together with withMainWindow.
    Window1 *w = nullptr;
    // Size of the simulator's received log once start-up is over, so receivedSinceStart() leaves
    // out the connection's traffic.
    int receivedBefore = 0;

    // The simulator with field at 0x50; the window reaches it through the
    // main window's port when withMainWindow, else through a port of the
    // test's own (no start-up sensing to wait for).
    void startWith(const QByteArray &field, const QStringList &arguments = {}, bool withMainWindow = false)
    {
        const QString path = dir.filePath(QStringLiteral("eeprom.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(imageWithBanner(field));
        file.close();
        sim = std::make_unique<SimulatorProcess>();
        QVERIFY2(sim->start(QStringList{"--eeprom", path} + arguments), qPrintable(sim->errorString()));
        QString error;
        QVERIFY2(ZevTest::connectSimulator(sim->devicePath(), withMainWindow, port, &w, &error), qPrintable(error));
        // Puts the status in the state a sensing of the main firmware leaves; notInTheMainFirmware
        // replaces it after startWith() to see the window refuse.
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        // Prompts shown while connecting are cleared, so the counts start with the window.
        prompts->shown.clear();
        receivedBefore = int(sim->received().size());
    }

    QByteArray receivedSinceStart() { return sim->received().mid(receivedBefore); }
    QByteArray bannerBytes() { return sim->eeprom().mid(0x50, 8); }

    // By the time Event_Open() returns, the banner read has gone out, as readsTheBanner checks
    // straight after it.
    BannerWindow *openWindow()
    {
        BannerWindow *window = BannerWindow::instance();
        window->Event_Open();
        return window;
    }

    void closeWindow(BannerWindow *window)
    {
        // The window goes away later, so the wait polls until it no longer exists.
        window->CancelButton()->click();
        QTRY_VERIFY(!BannerWindow::exists());
    }

private slots:
    void init()
    {
        prompts = std::make_unique<ScriptedPrompts>();
    }
    void cleanup()
    {
        // A test that failed halfway may leave the window open; it is deleted before the link and
        // the simulator it uses.
        if (BannerWindow::exists())
            delete BannerWindow::instance();
        ZevTest::discardMainWindow();
        DeviceLink::reset();
        // Tests change the firmware status, and the next test must not inherit it.
        Globals::reset();
        w = nullptr;
        // The port is closed before its simulator is stopped.
        port.reset();
        sim.reset();
        prompts.reset();
    }

    // ---- the banner's bytes and rules ----

    void decode_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("banner");
        // Decoding stops at the first 0x00 or 0xFF; eight bytes with neither give eight
        // characters.
        QTest::newRow("ended by 0x00") << QByteArray::fromHex("41424300FFFFFFFF") << "ABC";
        QTest::newRow("empty: 0xFF first") << QByteArray::fromHex("FF41424344454647") << "";
        QTest::newRow("eight characters, no end byte") << QByteArray("HELLO123") << "HELLO123";
        // The 0xFF at offset 2 ends the text even though an 0x00 follows it.
        QTest::newRow("ended by 0xFF") << QByteArray::fromHex("4142FF4344000000") << "AB";
    }
    void decode()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, banner);
        QCOMPARE(PowerOnBanner::decode(field), banner);
    }

    void encode_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QByteArray>("bytes");
        // An empty banner is a single 0xFF, a shorter one gets a 0x00 end byte, and eight
        // characters fill the field with no end byte; decode() turns each of these back into the
        // same text.
        QTest::newRow("empty") << "" << QByteArray::fromHex("FF");
        QTest::newRow("short, with end byte") << "ABC" << QByteArray::fromHex("41424300");
        QTest::newRow("seven characters") << "ABCDEFG" << QByteArray("ABCDEFG") + '\0';
        QTest::newRow("eight characters") << "HELLO123" << QByteArray("HELLO123");
    }
    void encode()
    {
        QFETCH(QString, banner);
        QFETCH(QByteArray, bytes);
        QCOMPARE(PowerOnBanner::encode(banner), bytes);
        QCOMPARE(PowerOnBanner::decode(bytes), banner);
    }

    void validText_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<bool>("valid");
        // The rows accept blanks and signs up to '~'. They refuse more than eight characters,
        // letters outside ASCII, code points above 0xFF even where the low byte is 0x00 or 0xFF,
        // tab, and 0x7F.
        QTest::newRow("letters and digits") << "HELLO123" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks and signs") << " ~!@#$% " << true;
        QTest::newRow("nine characters") << "HELLO1234" << false;
        QTest::newRow("letter outside ASCII") << QString::fromUtf8("\xC3\x84" "BC") << false;
        QTest::newRow("low byte 0x00") << QString(QChar(0x0100)) << false;
        QTest::newRow("low byte 0xFF") << QString(QChar(0x01FF)) << false;
        QTest::newRow("control character") << "A\tB" << false;
        QTest::newRow("delete") << QString(QChar(0x7F)) << false;
    }
    void validText()
    {
        QFETCH(QString, banner);
        QFETCH(bool, valid);
        QString why;
        QCOMPARE(PowerOnBanner::isValidText(banner, &why), valid);
        // A reason is filled in exactly when the text is refused.
        QCOMPARE(why.isEmpty(), valid);
    }

    void upperCase()
    {
        // Only a to z change; '{', the code after 'z', stays as it is.
        QCOMPARE(PowerOnBanner::upperCase(QStringLiteral("hello 1z{")), QStringLiteral("HELLO 1Z{"));
    }

    void displayForm_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("escapes"); // "x" under each character of an escape
        // Bytes outside printable ASCII show as four-character \xHH escapes with each of those
        // characters marked; lower case and a literal backslash show as stored, and an 0xFF still
        // ends the text.
        QTest::newRow("upper case") << QByteArray::fromHex("41424300FFFFFFFF") << "ABC" << "   ";
        QTest::newRow("lower case kept") << QByteArray::fromHex("6162630000000000") << "abc" << "   ";
        QTest::newRow("control byte") << QByteArray::fromHex("414201430000FFFF") << "AB\\x01C" << "  xxxx ";
        QTest::newRow("bytes above ASCII") << QByteArray::fromHex("7F80FE00") << "\\x7F\\x80\\xFE"
                                           << "xxxxxxxxxxxx";
        // Eight escapes make 32 characters, far more than the eight the field takes when typed
        // into.
        QTest::newRow("eight escapes") << QByteArray::fromHex("0102030405060708")
                                       << "\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08" << QString(32, QLatin1Char('x'));
        QTest::newRow("backslash stands for itself") << QByteArray("\\x41") << "\\x41" << "    ";
        QTest::newRow("empty") << QByteArray::fromHex("FF01020304050607") << "" << "";
    }
    void displayForm()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, shown);
        QFETCH(QString, escapes);
        const PowerOnBanner::Shown form = PowerOnBanner::displayForm(field);
        QCOMPARE(form.text, shown);
        QString marks;
        for (bool escaped : form.escaped)
            marks.append(escaped ? QLatin1Char('x') : QLatin1Char(' '));
        QCOMPARE(marks, escapes);
        QCOMPARE(form.hasEscapes(), escapes.contains(QLatin1Char('x')));
    }

    // The first edit keeps what the user typed and drops the escapes'
    // characters wherever the edit left them.
    void dropEscapes_data()
    {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("keptCursor");
        // Shown: AB\x01C
        QTest::newRow("typed at the end") << "AB\\x01Cd" << 8 << "ABCd" << 4;
        QTest::newRow("typed at the start") << "XAB\\x01C" << 1 << "XABC" << 1;
        QTest::newRow("all replaced") << "Z" << 1 << "Z" << 1;
        QTest::newRow("one character of the escape deleted") << "AB\\x0C" << 5 << "ABC" << 2;
        // The Q typed at 4 splits the escape; its four characters go, two of them before the
        // cursor, so the cursor moves from 5 to 3 in "ABQC".
        QTest::newRow("typed inside the escape") << "AB\\xQ01C" << 5 << "ABQC" << 3;
        QTest::newRow("plain character deleted") << "B\\x01C" << 0 << "BC" << 0;
    }
    void dropEscapes()
    {
        QFETCH(QString, edited);
        QFETCH(int, cursor);
        // Shown from 41 42 01 43, the form every row was edited from.
        const PowerOnBanner::Shown shown = PowerOnBanner::displayForm(QByteArray::fromHex("41420143"));
        QCOMPARE(shown.text, QStringLiteral("AB\\x01C"));
        const PowerOnBanner::Edit edit = PowerOnBanner::dropEscapes(shown, edited, cursor);
        QTEST(edit.text, "kept");
        QTEST(edit.cursor, "keptCursor");
    }

    // ---- the editor on the device ----

    // The field shows what the device holds, unchanged, all of it selected.
    void readsTheBanner_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ABC") << QByteArray::fromHex("41424300FFFFFFFF") << "ABC";
        QTest::newRow("empty banner") << QByteArray::fromHex("FFFFFFFFFFFFFFFF") << "";
        QTest::newRow("eight characters") << QByteArray("HELLO123") << "HELLO123";
        QTest::newRow("lower case") << QByteArray::fromHex("68656C6C6F00FFFF") << "hello";
        QTest::newRow("control byte") << QByteArray::fromHex("41420143000000FF") << "AB\\x01C";
        QTest::newRow("eight bytes above ASCII") << QByteArray::fromHex("8081828384858687")
                                                 << "\\x80\\x81\\x82\\x83\\x84\\x85\\x86\\x87";
    }
    void readsTheBanner()
    {
        QFETCH(QByteArray, field);
        QFETCH(QString, shown);
        startWith(field);
        BannerWindow *window = openWindow();
        // Opening sends exactly one read command and no other ^ER.
        QCOMPARE(commands(receivedSinceStart(), "^ER"), QList<QByteArray>{"^ER005008A8;"});
        QLineEdit *edit = window->EditField1();
        QCOMPARE(edit->text(), shown);
        QCOMPARE(window->strOriginalText, shown);
        QVERIFY(!window->bannerEdited());
        QVERIFY(edit->isVisible());
        // All of the text comes selected, so the first key replaces it; editedBannerReadsBack
        // relies on this when typing "hello" turns ABC into HELLO.
        QCOMPARE(edit->selectedText(), shown);
        QVERIFY(window->ProgressWheel1()->isHidden());
        QVERIFY(window->SaveButton()->isEnabled());
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);
        // All of the text fits the field, which stays within the window.
        QVERIFY2(edit->fontMetrics().horizontalAdvance(shown) < edit->contentsRect().width() - 4,
                 qPrintable(QString::number(edit->width())));
        QVERIFY(window->rect().contains(edit->geometry()));
        // Only escapes make the field wider than designed.
        if (edit->width() != 203)
            QVERIFY(shown.contains(QLatin1Char('\\')));
        // More than 30 characters can come only from escapes, as in the row of eight, which is 32
        // characters long.
        if (shown.size() > 30)
            QVERIFY(edit->width() > 203);

        // Saving the unchanged field writes nothing and closes the window:
        // the device keeps its banner byte for byte.
        window->SaveButton()->click();
        QTRY_VERIFY(!BannerWindow::exists());
        QVERIFY(commands(receivedSinceStart(), "^EW").isEmpty());
        QCOMPARE(bannerBytes(), field);
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);
    }

    // The first key drops the escapes; what is typed is then written, and
    // only the bytes written are read back.
    void firstEditDropsTheEscapes()
    {
        {
            startWith(QByteArray::fromHex("41420143000000FF"));
            BannerWindow *window = openWindow();
            // The window opens with the text selected; moving to the end without selecting keeps
            // the key from replacing it.
            window->EditField1()->end(false);
            // The key's text is d, which the field turns into D. The escape goes, leaving ABCD
            // with the cursor after the D.
            QTest::keyClick(window->EditField1(), Qt::Key_D);
            QCOMPARE(window->EditField1()->text(), QStringLiteral("ABCD"));
            QCOMPARE(window->EditField1()->cursorPosition(), 4);
            closeWindow(window);
        }
        startWith(QByteArray::fromHex("8081828384858687"));
        BannerWindow *window = openWindow();
        QLineEdit *field = window->EditField1();
        // Eight escapes, 32 characters, widen the field beyond its designed 203.
        QVERIFY(field->width() > 203);
        field->end(false);
        QTest::keyClick(field, Qt::Key_A);
        // Every character here was an escape, so only the typed A is left.
        QCOMPARE(field->text(), QStringLiteral("A"));
        QCOMPARE(field->cursorPosition(), 1);
        QVERIFY(window->bannerEdited());
        QCOMPARE(field->geometry(), QRect(65, 61, 203, 22));
        QCOMPARE(field->maxLength(), 8);
        // maxLength 8 keeps the first seven of these and upper-cases them, giving ABCDEFGH.
        QTest::keyClicks(field, QStringLiteral("bcdefghij"));
        QCOMPARE(field->text(), QStringLiteral("ABCDEFGH"));
        // Traffic is measured from here, so the opening read is not counted.
        const int before = int(sim->received().size());
        window->SaveButton()->click();
        QTRY_VERIFY(!BannerWindow::exists());
        const QByteArray traffic = sim->received().mid(before);
        // Eight characters go out without an end byte, and the read-back covers exactly those
        // eight.
        QCOMPARE(commands(traffic, "^EW"), QList<QByteArray>{SaveRestoreQ8Config::FormatEWCommand(0, 0x50, 8, "ABCDEFGH")});
        QCOMPARE(commands(traffic, "^ER"), QList<QByteArray>{SaveRestoreQ8Config::FormatERCommand(0, 0x50, 8)});
        QCOMPARE(bannerBytes(), QByteArray("ABCDEFGH"));
    }

    // From the main window's button: edit to HELLO, save, and the device
    // holds HELLO; a new window reads it back.
    void editedBannerReadsBack()
    {
        startWith(QByteArray::fromHex("41424300FFFFFFFF"), {}, true);
        bool panelEnabled = true;
        bool menusEnabled = true;
        QString typed;
        // Runs on the modal dialog the button opens, while that dialog is shown; any other dialog
        // is rejected at once.
        prompts->modalActions.append([&](QDialog *dialog) {
            auto *window = qobject_cast<BannerWindow *>(dialog);
            if (!window) {
                dialog->reject();
                return;
            }
            // Read while the editor is modal, to show that the main window's panel and menus are
            // disabled meanwhile.
            panelEnabled = w->TabPanel1()->isEnabled();
            menusEnabled = w->menuBar()->isEnabled();
            // The banner ABC comes selected, so "hello" replaces it and is upper-cased to HELLO.
            QTest::keyClicks(window->EditField1(), QStringLiteral("hello"));
            typed = window->EditField1()->text();
            window->SaveButton()->click();
            // If Save left the window open, it is rejected, so the modal call returns and the
            // checks below fail instead of waiting.
            if (BannerWindow::exists())
                window->reject();
        });
        // The start-up found the main firmware, so the page offers the button.
        QVERIFY(w->EditBannerButton()->isEnabled());
        // click() returns after the modal editor has closed, so the values set in the action are
        // ready.
        w->EditBannerButton()->click();

        QCOMPARE(prompts->count(QStringLiteral("modal")), 1);
        QCOMPARE(prompts->shown.first().explanation, QStringLiteral("ZEV Power On Banner"));
        QCOMPARE(typed, QStringLiteral("HELLO"));
        QVERIFY(!panelEnabled);
        QVERIFY(!menusEnabled);
        QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList());
        QTRY_VERIFY(!BannerWindow::exists());
        QVERIFY(w->EditBannerButton()->isEnabled());
        QVERIFY(w->TabPanel1()->isEnabled());
        QVERIFY(w->menuBar()->isEnabled());

        // Text and end byte in one command; the bytes behind are untouched.
        // The write is confirmed by reading back the six bytes it wrote.
        const QList<QByteArray> writes = commands(receivedSinceStart(), "^EW");
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes.first(), SaveRestoreQ8Config::FormatEWCommand(0, 0x50, 6, QByteArray("HELLO") + '\0'));
        // Cut at the write, so the read-back can be told apart from the opening read of eight
        // bytes.
        const QByteArray afterWrite = receivedSinceStart().mid(receivedSinceStart().indexOf("^EW"));
        QCOMPARE(commands(afterWrite, "^ER"), QList<QByteArray>{SaveRestoreQ8Config::FormatERCommand(0, 0x50, 6)});
        // The two bytes after the end byte keep the 0xFF they had.
        QCOMPARE(bannerBytes(), QByteArray("HELLO") + QByteArray::fromHex("00FFFF"));

        BannerWindow *again = openWindow();
        QCOMPARE(again->EditField1()->text(), QStringLiteral("HELLO"));
        closeWindow(again);
    }

    void writeCommands_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("stored");
        // The device starts with BCDEFGH and an end byte. Each write touches only the bytes it
        // sends, so an empty banner changes only offset 0 to 0xFF, and ABC leaves FGH and the 0x00
        // behind it.
        QTest::newRow("empty") << "" << QByteArray("^EW005001FFB0;") << QByteArray::fromHex("FF43444546474800");
        QTest::newRow("ABC") << "ABC" << QByteArray("^EW00500441424300E6;") << QByteArray::fromHex("4142430046474800");
        QTest::newRow("eight characters") << "HELLO123" << QByteArray("^EW00500848454C4C4F3132339E;")
                                          << QByteArray("HELLO123");
    }
    void writeCommands()
    {
        QFETCH(QString, banner);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, stored);
        startWith(QByteArray("BCDEFGH") + '\0');
        BannerWindow *window = openWindow();
        QCOMPARE(window->EditField1()->text(), QStringLiteral("BCDEFGH"));
        // setText() skips typing; the banner is already in upper case.
        window->EditField1()->setText(banner);
        window->SaveButton()->click();
        QTRY_VERIFY(!BannerWindow::exists());
        QCOMPARE(commands(receivedSinceStart(), "^EW"), QList<QByteArray>{command});
        QCOMPARE(bannerBytes(), stored);
        QCOMPARE(prompts->count(QStringLiteral("message")), 0);
    }

    void failedReadKeepsSaveDisabled()
    {
        // The simulator drops its reply to the banner's read command, so the read fails.
        startWith(QByteArray::fromHex("41424300FFFFFFFF"), {"--drop-reply", "1:^ER005008"});
        BannerWindow *window = openWindow();
        QVERIFY(!window->bannerWasRead());
        QCOMPARE(window->EditField1()->text(), QString());
        QVERIFY(!window->SaveButton()->isEnabled());
        QCOMPARE(prompts->texts(QStringLiteral("message")),
                 QStringList{QStringLiteral("Unable to read the power-on banner from the ZEV.")});
        QVERIFY(!prompts->shown.last().explanation.isEmpty());
        // Neither the button nor Control+S can write the empty field.
        window->SaveButton()->click();
        QTest::keyClick(window->EditField1(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(BannerWindow::exists());
        closeWindow(window);
        QVERIFY(commands(receivedSinceStart(), "^EW").isEmpty());
        QCOMPARE(bannerBytes(), QByteArray::fromHex("41424300FFFFFFFF"));
    }

    void notInTheMainFirmware_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("boot loader") << "Bootloader";
        QTest::newRow("unknown") << "Unknown";
    }
    void notInTheMainFirmware()
    {
        QFETCH(QString, state);
        startWith(QByteArray::fromHex("41424300FFFFFFFF"));
        // Set after startWith(), which puts the status at Main.
        Globals::m_FirmwareStatus = state;
        BannerWindow *window = openWindow();
        QCOMPARE(window->EditField1()->text(), QString());
        QVERIFY(!window->SaveButton()->isEnabled());
        QString why;
        // The write refuses on its own as well, naming the main firmware in its reason.
        QVERIFY(!window->WritePowerOnBanner(QStringLiteral("HELLO"), &why));
        QVERIFY2(why.contains(QStringLiteral("main firmware")), qPrintable(why));
        closeWindow(window);
        // Nothing at all went out, not even the read.
        QCOMPARE(receivedSinceStart(), QByteArray());
    }

    // "HELLO" goes out as 48454C4C4F00. A device that keeps the old bytes
    // or stores one byte wrong has not taken the banner, even where the
    // text it reads back looks right (an 0xFF end byte ends it too).
    void unstoredWriteIsReported_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("stored");
        const QStringList ignore{"--ignore-writes"};
        // Each ignored row starts one byte away from what is sent; the end-byte row decodes to
        // HELLO all the same, because 0xFF ends the text.
        QTest::newRow("ignored") << QByteArray::fromHex("41424300FFFFFFFF") << ignore
                                 << QByteArray::fromHex("41424300FFFFFFFF");
        QTest::newRow("ignored, only the end byte differs")
            << QByteArray::fromHex("48454C4C4FFFFFFF") << ignore << QByteArray::fromHex("48454C4C4FFFFFFF");
        QTest::newRow("ignored, only a middle byte differs")
            << QByteArray::fromHex("4845584C4F00FFFF") << ignore << QByteArray::fromHex("4845584C4F00FFFF");
        QTest::newRow("ignored, only the first byte differs")
            << QByteArray::fromHex("4A454C4C4F00FFFF") << ignore << QByteArray::fromHex("4A454C4C4F00FFFF");
        // With --corrupt-write, the byte at the given offset (5, the end byte; 2, a letter) is
        // stored differently from what was sent, and the rest is stored as sent.
        QTest::newRow("the end byte stored wrong")
            << QByteArray::fromHex("41424300FFFFFFFF") << QStringList{"--corrupt-write", "5"}
            << QByteArray::fromHex("48454C4C4FFFFFFF");
        QTest::newRow("a middle byte stored wrong")
            << QByteArray::fromHex("41424300FFFFFFFF") << QStringList{"--corrupt-write", "2"}
            << QByteArray::fromHex("4845B34C4F00FFFF");
    }
    void unstoredWriteIsReported()
    {
        QFETCH(QByteArray, field);
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, stored);
        startWith(field, arguments);
        BannerWindow *window = openWindow();
        // Typed over the selected banner: an edit, even where the device
        // already shows "HELLO", so Save writes it.
        window->EditField1()->selectAll();
        QTest::keyClicks(window->EditField1(), QStringLiteral("hello"));
        QVERIFY(window->bannerEdited());
        window->SaveButton()->click();
        // The failure is reported in a message and does not close the window.
        QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList{QStringLiteral("Unable to write to ZEV")});
        QVERIFY(!prompts->shown.last().explanation.isEmpty());
        // The window stays open with the text, ready to try again.
        QVERIFY(BannerWindow::exists());
        QCOMPARE(window->EditField1()->text(), QStringLiteral("HELLO"));
        // The device holds what it stored, not what was sent.
        QCOMPARE(bannerBytes(), stored);
        closeWindow(window);
    }

    void rejectedCharacters()
    {
        startWith(QByteArray::fromHex("FFFFFFFFFFFFFFFF"));
        BannerWindow *window = openWindow();
        QLineEdit *field = window->EditField1();
        // The two characters outside ASCII are dropped and the rest are upper-cased, giving HLLO1.
        typeText(field, QString::fromUtf8("h\xC3\xA9llo\xE2\x82\xAC" "1"));
        QCOMPARE(field->text(), QStringLiteral("HLLO1"));
        // Pasted or set text follows the same rules.
        field->clear();
        // The character outside ASCII and the control byte are dropped from the inserted text; the
        // cursor ends after the four letters kept.
        field->insert(QString::fromUtf8("ab\xC4\x80" "c\x01" "d"));
        QCOMPARE(field->text(), QStringLiteral("ABCD"));
        QCOMPARE(field->cursorPosition(), 4);
        // The write refuses such text even when it is given directly.
        QString why;
        QVERIFY(!window->WritePowerOnBanner(QString::fromUtf8("\xC3\x84" "BC"), &why));
        QVERIFY(commands(receivedSinceStart(), "^EW").isEmpty());
        closeWindow(window);
    }

    void fieldRules()
    {
        startWith(QByteArray::fromHex("FFFFFFFFFFFFFFFF"));
        BannerWindow *window = openWindow();
        QLineEdit *field = window->EditField1();
        // The ninth character is dropped by the eight-character limit.
        QTest::keyClicks(field, QStringLiteral("hello1234"));
        QCOMPARE(field->text(), QStringLiteral("HELLO123"));
        // Control with any other key is taken away from the field.
        field->setCursorPosition(0);
        // In a plain QLineEdit, Control+K deletes to the end and Control+A selects all; here
        // neither acts, so Delete at position 0 removes only the H.
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(field->text(), QStringLiteral("ELLO123"));
        // Neither button becomes the default when it has focus, so Return alone does not press
        // one.
        QVERIFY(!window->SaveButton()->autoDefault());
        QVERIFY(!window->CancelButton()->autoDefault());
        // Control+S saves.
        QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!BannerWindow::exists());
        // Control+S saved the seven characters with their end byte.
        QCOMPARE(bannerBytes(), QByteArray("ELLO123") + '\0');
    }

    void escapeCancels()
    {
        startWith(QByteArray::fromHex("41424300FFFFFFFF"), {}, true);
        // Disabled first, so the check below shows that closing the window enables it again.
        w->EditBannerButton()->setEnabled(false);
        BannerWindow *window = openWindow();
        window->EditField1()->setText(QStringLiteral("XYZ"));
        // Escape rejects the dialog and drops the XYZ edit.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!BannerWindow::exists());
        QVERIFY(w->EditBannerButton()->isEnabled());
        QVERIFY(commands(receivedSinceStart(), "^EW").isEmpty());
        QCOMPARE(bannerBytes(), QByteArray::fromHex("41424300FFFFFFFF"));
    }
};

ZEV_TEST_MAIN(TestBannerWindow)
#include "tst_bannerwindow.moc"
