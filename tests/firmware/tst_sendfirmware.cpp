// "Send Firmware to ZEV900" on the "Firmware" page: no firmware file in the
// folder, another model on the line, and a file copied from a real FTP
// server on 127.0.0.1 loaded into the simulator's boot loader.
#include "app/window1.h"

#include "firmwarepagefixture.h"
#include "ftpserver.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace FirmwarePageTest;

// Each test drives the main window as a user would: it puts files into the fixture's folders,
// starts a simulator and, where needed, an FTP server, opens the window with settings pointing at
// them and clicks the send button.
class TestSendFirmware : public FirmwarePageTest::Fixture
{
    Q_OBJECT

private slots:
    void sendWithoutFirmwareFile();
    void sendRefusesOtherModel();
    void downloadThenLoadIntoSimulator();
    void sampleFileLoadsAsTheReadmeShows();
};

// No file is put into the local folder, so the send must stop at the missing-file message.
void TestSendFirmware::sendWithoutFirmwareFile()
{
    ScriptedPrompts prompts;
    Window1 *window = startWindow();
    const int linesBefore = logLines(window).size();
    // The button is enabled by hand, because with no file the window would not offer it.
    window->SendZEVButton()->setEnabled(true);
    window->SendZEVButton()->click();
    QCOMPARE(prompts.texts(QStringLiteral("message")),
             QStringList{"A required firmware file is missing.\n\nCopy new files from Quorvane server."});
    QCOMPARE(prompts.count(QStringLiteral("modal")), 0);
    // Only Ready follows in the log, and the button stays usable for another try.
    QCOMPARE(logLines(window).mid(linesBefore), QStringList{"Ready"});
    QVERIFY(window->SendZEVButton()->isEnabled());
}

void TestSendFirmware::sendRefusesOtherModel()
{
    put(localFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage());
    SimulatorProcess sim;
    // The simulator identifies itself as another model.
    QVERIFY2(sim.start({QStringLiteral("--state"), QStringLiteral("sibling:LUM900;")}), qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()}});
    // Messages and log lines from startup are counted first, so only those caused by the click are
    // compared.
    const int messagesBefore = prompts.texts(QStringLiteral("message")).size();
    const int linesBefore = logLines(window).size();
    window->SendZEVButton()->setEnabled(true);
    window->SendZEVButton()->click();
    QCOMPARE(prompts.texts(QStringLiteral("message")).mid(messagesBefore),
             QStringList{"Connected device does not appear\n to be an Quorvane ZEV900"});
    QCOMPARE(logLines(window).mid(linesBefore),
             QStringList{"Connected device does not appear to be an Quorvane ZEV900"});
    QCOMPARE(prompts.count(QStringLiteral("modal")), 0);
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("N/A"));
    // After the refusal the button is disabled and the installed version reads N/A.
    QVERIFY(!window->SendZEVButton()->isEnabled());
}

void TestSendFirmware::downloadThenLoadIntoSimulator()
{
    put(serverFolder(), QStringLiteral("ZEV900FP0135.hex"), hexImage());
    put(serverFolder(), QStringLiteral("zevfwnotes.rtf"), "{\\rtf1 notes}");
    // A real FTP server serving the server folder; the window is pointed at its address through
    // the FirmwareServer setting.
    FtpServerProcess server(mServerRoot->path());
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    // A device waiting in its boot loader; after the load it reports the
    // file's version.
    SimulatorProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--state"), QStringLiteral("boot"), QStringLiteral("--version"),
                        QStringLiteral("01.35")}),
             qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()},
                                   {QStringLiteral("FirmwareServer"), server.url().toString()},
                                   {QStringLiteral("Tab"), QStringLiteral("1")}});
    // Before the copy the local folder holds no firmware, so the window shows Missing.
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("Missing"));

    QVERIFY(copyNewFiles(window));
    // The copy brings both the firmware file and the notes file into the local folder.
    QCOMPARE(filesIn(localFolder()), (QStringList{"ZEV900FP0135.hex", "zevfwnotes.rtf"}));
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.35"));
    QVERIFY(window->SendZEVButton()->isEnabled());

    // The load window runs the load by itself and closes when it is done.
    prompts.modalActions.append([](QDialog *) {});
    const int linesBefore = logLines(window).size();
    window->SendZEVButton()->click();
    const QStringList lines = logLines(window).mid(linesBefore);
    QCOMPARE(lines.first(), QStringLiteral("Loading firmware from ") + localFolder());
    QVERIFY2(lines.contains(QStringLiteral("ZEV firmware load is complete")), qPrintable(lines.join('\n')));
    QCOMPARE(lines.last(), QStringLiteral("Ready"));
    // The 1024 bytes stored from 0x800 must equal the fixture's image data.
    QCOMPARE(sim.image().mid(0x800, 1024), imageData());
    QVERIFY(window->SendZEVButton()->isEnabled());
}

// The README's way to try a load without an amplifier: the simulator's
// sample file into a simulator in its main firmware that installs the
// file's version.
void TestSendFirmware::sampleFileLoadsAsTheReadmeShows()
{
    // The sample file ships with the simulator's sources and is found relative to the test source
    // folder.
    QFile sample(QStringLiteral(ZEV_TEST_SOURCE_DIR "/../tools/zevsim/ZEV900FP0135.hex"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    put(localFolder(), QStringLiteral("ZEV900FP0135.hex"), sample.readAll());
    SimulatorProcess sim;
    // The simulator runs its main firmware at 9600 bit/s and reports 01.35 once a load completes.
    QVERIFY2(sim.start({QStringLiteral("--speed"), QStringLiteral("9600"), QStringLiteral("--load-version"),
                        QStringLiteral("01.35")}),
             qPrintable(sim.errorString()));
    ScriptedPrompts prompts;
    Window1 *window = startWindow({{QStringLiteral("PortCheck"), QStringLiteral("true")},
                                   {QStringLiteral("PortField"), sim.devicePath()},
                                   {QStringLiteral("Tab"), QStringLiteral("1")}});
    // Before the load the simulator reports 01.34 and the folder offers 01.35.
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("01.34"));
    QCOMPARE(window->MCUavailableText()->text(), QStringLiteral("01.35"));

    prompts.modalActions.append([](QDialog *) {});
    const int linesBefore = logLines(window).size();
    window->SendZEVButton()->click();
    const QStringList lines = logLines(window).mid(linesBefore);
    QVERIFY2(lines.contains(QStringLiteral("ZEV firmware load is complete")), qPrintable(lines.join('\n')));
    QCOMPARE(window->MCUinstalledText()->text(), QStringLiteral("01.35"));
    // The sample's marker text must be stored somewhere in the 4096 bytes from 0x800.
    QVERIFY(sim.image().mid(0x800, 4096).contains("sample firmware 01.35"));
}

ZEV_TEST_MAIN(TestSendFirmware)
#include "tst_sendfirmware.moc"
