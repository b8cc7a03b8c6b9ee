// The fault table window on the simulated amplifier with a prepared EEPROM:
// the list (order, wrap-around, texts), the saved file against the golden
// file, a silent device, failed reads, a ring index outside the ring, and
// the save's dialog, folder and failures.
#include "app/window1.h"
#include "config/faultlog.h"
#include "config/faulttablewindow.h"
#include "device/devicelink.h"
#include "device/eepromcommands.h"
#include "device/faulttables.h"
#include "foundation/activitylog.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "zevtest.h"

#include <QElapsedTimer>
#include <QFile>
#include "dialogs/progresswheel.h"
#include <QPushButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Paths are built from the source tree at compile time, so the fault images and golden files are
// read in place and never copied into the build tree.
QString dataPath(const QString &name)
{
    return QStringLiteral(ZEV_TEST_SOURCE_DIR "/config/data/faults/") + name;
}

// An unreadable or missing file reads as an empty array rather than failing here; the checks that
// compare its bytes then see the difference.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Each row is turned into its first five cells joined by tabs, the same shape as a line of the
// rows file, so whole lists compare as string lists; cells past the fifth are not looked at.
QStringList listRows(const FaultTableWindow *window)
{
    QStringList rows;
    const QTreeWidget *list = window->Listbox1();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < 5; ++column)
            cells.append(list->topLevelItem(row)->text(column));
        rows.append(cells.join(QLatin1Char('\t')));
    }
    return rows;
}

// The rows as the list shows them: the band without the blanks that pad
// it in the file (its cell is right-aligned instead).
QStringList expectedRows()
{
    // SkipEmptyParts drops the empty piece after the final newline and any blank line, so the
    // count equals the number of listed faults.
    QStringList rows = QString::fromLatin1(readFile(dataPath(QStringLiteral("rows-ring.txt")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &row : rows) {
        // Every line must hold at least three tab-separated cells, since the third one, the band,
        // is trimmed in place.
        QStringList cells = row.split(QLatin1Char('\t'));
        cells[2] = cells[2].trimmed();
        row = cells.join(QLatin1Char('\t'));
    }
    return rows;
}

// The EEPROM read commands in bytes the device received.
QList<QByteArray> readCommands(const QByteArray &received)
{
    QList<QByteArray> commands;
    // Splitting on ';' removes each command's terminator, so it is put back on the kept parts;
    // other commands such as the sensing ones are dropped, and the order of sending is kept.
    for (const QByteArray &part : received.split(';')) {
        if (part.startsWith("^ER"))
            commands.append(part + ';');
    }
    return commands;
}

// Page is read / 8 and address is 32 * (read % 8), each read asking for 32 bytes: read index 8
// gives page 1, address 0x00, and index 31 gives page 3, address 0xE0, so 4 pages of 8 blocks
// cover 1024 bytes.
QList<QByteArray> wholeEepromReads()
{
    QList<QByteArray> commands;
    for (int read = 0; read < 32; ++read)
        commands.append(SaveRestoreQ8Config::FormatERCommand(quint8(read / 8), quint8(32 * (read % 8)), 32));
    return commands;
}

} // namespace

// Each test starts its own simulator through startWith, and cleanup tears down everything it
// built, so no device state or global is carried from one test to the next.
class TestFaultTableWindow : public QObject
{
    Q_OBJECT
private:
    // Holds the saved tables and the altered images; it lives as long as the test object, so names
    // must differ between tests that write there.
    QTemporaryDir dir;
    // Queues the answers the dialogs give and records every prompt shown; init creates a new one
    // before each test.
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<QSerialPort> port;
    // Filled by connectSimulator; the tests read it only after starting with the main window.
    Window1 *w = nullptr;
    // Size of the simulator's received traffic once setup is done, so receivedSinceStart leaves
    // out the commands sent while connecting.
    int receivedBefore = 0;

    // The simulator with eepromFile loaded; the windows reach it through the
    // main window's port when withMainWindow, else through a port of the
    // test's own (no start-up sensing to wait for).
    void startWith(const QString &eepromFile, const QStringList &arguments = {}, bool withMainWindow = false)
    {
        sim = std::make_unique<SimulatorProcess>();
        QVERIFY2(sim->start(QStringList{"--eeprom", eepromFile} + arguments), qPrintable(sim->errorString()));
        QString error;
        QVERIFY2(ZevTest::connectSimulator(sim->devicePath(), withMainWindow, port, &w, &error), qPrintable(error));
        // Set after connecting, so these fixed tables and firmware values replace whatever the
        // connection's sensing stored, and the list and saved file rest only on them.
        Globals::FaultCodes = FaultTables::faultCodes();
        Globals::FaultBands = FaultTables::faultBands();
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        Globals::m_strMcuVersion = QStringLiteral("01.34");
        // The golden files carry this version; the fixture sets the build's.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.18.8.20"));
        // Prompts shown while connecting are forgotten, so each test counts only its own.
        prompts->shown.clear();
        receivedBefore = int(sim->received().size());
    }

    // An image like the golden one with another ring index.
    QString imageWithRingIndex(int ringIndex)
    {
        QByteArray image = readFile(dataPath(QStringLiteral("eeprom-ring.bin")));
        // char() keeps the low byte, so 0xFF lands in the image as the byte 0xFF; every other byte
        // stays as in the golden image.
        image[FaultLog::kRingIndexAddress] = char(ringIndex);
        // The index is part of the name, so each row of ringOrder writes its own image.
        const QString path = dir.filePath(QStringLiteral("ring-%1.bin").arg(ringIndex));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(image);
        return path;
    }

    QByteArray receivedSinceStart() { return sim->received().mid(receivedBefore); }

    FaultTableWindow *openWindow()
    {
        // The tests inspect the list, the buttons and the traffic straight after this returns, so
        // the whole read is over by then.
        FaultTableWindow *window = FaultTableWindow::instance();
        window->Event_Open();
        return window;
    }

    void closeWindow(FaultTableWindow *window)
    {
        // The window may only go away once events run, so its disappearance is polled rather than
        // checked at once.
        window->PushButton1()->click();
        QTRY_VERIFY(!FaultTableWindow::exists());
    }

private slots:
    void initTestCase()
    {
        // A fixed clock makes the time stamp in the suggested file name repeatable; its
        // milliseconds do not appear in the name.
        FaultTableWindow::setClock([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 500)); });
    }
    void init()
    {
        prompts = std::make_unique<ScriptedPrompts>();
    }
    void cleanup()
    {
        // Teardown runs in reverse of setup: the fault window and the main window first, then the
        // link and the globals, and the port and the simulator last.
        if (FaultTableWindow::exists())
            delete FaultTableWindow::instance();
        ZevTest::discardMainWindow();
        DeviceLink::reset();
        Globals::reset();
        w = nullptr;
        port.reset();
        sim.reset();
        prompts.reset();
    }

    // The button of the main window opens the window modally; it lists the
    // faults newest first and saves the golden file byte for byte.
    void listsNewestFirstAndSavesTheGoldenFile()
    {
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")), {}, true);
        const QString path = dir.filePath(QStringLiteral("saved/table.ZEVFaultTable"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("saved"))));
        // The next save dialog answers with this path; the folder is made first so the save can
        // succeed.
        prompts->files = {path};

        QStringList rows;
        bool saveEnabled = false;
        bool wheelHidden = false;
        bool panelEnabled = false;
        // The window is modal and runs its own loop, so its state is captured from inside it and
        // checked once the click returns; any other dialog is rejected so the test cannot block.
        prompts->modalActions.append([&](QDialog *dialog) {
            auto *window = qobject_cast<FaultTableWindow *>(dialog);
            if (!window) {
                dialog->reject();
                return;
            }
            rows = listRows(window);
            saveEnabled = window->SaveToFileButton()->isEnabled();
            wheelHidden = window->ProgressWheel1()->isHidden();
            panelEnabled = w->TabPanel1()->isEnabled();
            window->SaveToFileButton()->click();
            window->PushButton1()->click();
        });
        // The start-up found the main firmware, so the page offers the button.
        QVERIFY(w->DisplayFaultTable()->isEnabled());
        // Returns only after the modal window is closed by the scripted action.
        w->DisplayFaultTable()->click();

        // The modal is recorded with the window's class name as its text and its title as its
        // explanation.
        QCOMPARE(prompts->count(QStringLiteral("modal")), 1);
        QCOMPARE(prompts->shown.first().text, QStringLiteral("FaultTableWindow"));
        QCOMPARE(prompts->shown.first().explanation, QStringLiteral("Fault Table (Newest Entry at Top)"));
        QCOMPARE(rows, expectedRows());
        QVERIFY(saveEnabled);
        QVERIFY(wheelHidden);
        QVERIFY(panelEnabled);
        QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList());

        // The whole EEPROM in 32 reads, in address order.
        QCOMPARE(readCommands(receivedSinceStart()).mid(0, 32), wholeEepromReads());

        QCOMPARE(prompts->texts(QStringLiteral("saveFile")), QStringList{QStringLiteral("Save As")});
        // Nothing is shown after the save dialog, so the last record is the dialog itself.
        const ScriptedPrompts::Shown dialogShown = prompts->shown.at(prompts->shown.size() - 1);
        // The suggested name is the serial number after "SN", padded to five digits, then the
        // stamp from the fixed clock and the extension.
        QCOMPARE(dialogShown.explanation, QStringLiteral("SN01234.20240305T070809.ZEVFaultTable"));
        QVERIFY2(prompts->lastFilter.contains(QStringLiteral("*.ZEVFaultTable")), qPrintable(prompts->lastFilter));
        QCOMPARE(readFile(path), readFile(dataPath(QStringLiteral("ring-serial.ZEVFaultTable"))));
        // The folder of the file, not the file, is kept for the next save.
        QCOMPARE(Globals::m_FaultFolderPath, dir.filePath(QStringLiteral("saved")) + QLatin1Char('/'));
        QTRY_VERIFY(!FaultTableWindow::exists());
    }

    // A close box and a minimise box, no maximise box; the band figures
    // line up on the right of their column whatever the font.
    void frameAndBandColumn()
    {
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")));
        FaultTableWindow *window = openWindow();
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(window->size(), QSize(640, 385));
        const QTreeWidget *list = window->Listbox1();
        // The golden image holds 19 listed faults.
        QCOMPARE(list->topLevelItemCount(), 19);
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QTreeWidgetItem *item = list->topLevelItem(row);
            QCOMPARE(item->text(2), item->text(2).trimmed());
            // Column 1 carries no horizontal alignment flag, which leaves it at the default, while
            // the band is right-aligned through the item rather than by padding.
            QCOMPARE(Qt::Alignment(item->textAlignment(2)) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
            QCOMPARE(Qt::Alignment(item->textAlignment(1)) & Qt::AlignHorizontal_Mask, Qt::Alignment());
        }
        QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("160"));
        closeWindow(window);
    }

    void savesWithoutTheSerialNumberWhenItDoesNotReadBack()
    {
        // Only the serial-number reads (count 02) go unanswered.
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")), {"--drop-reply", "all:^ER00E002"});
        FaultTableWindow *window = openWindow();
        // The list does not need the serial number, so it is as full as with an answering device.
        QCOMPARE(listRows(window), expectedRows());
        const QString path = dir.filePath(QStringLiteral("noserial.ZEVFaultTable"));
        prompts->files = {path};
        QVERIFY(window->SaveToFile());
        // Without a serial number the name is only the stamp and the extension, with no "SN" part
        // and no separating dot.
        QCOMPARE(prompts->shown.last().explanation, QStringLiteral("20240305T070809.ZEVFaultTable"));
        QCOMPARE(readFile(path), readFile(dataPath(QStringLiteral("ring-noserial.ZEVFaultTable"))));
        closeWindow(window);
    }

    void ringOrder_data()
    {
        QTest::addColumn<int>("ringIndex");
        QTest::addColumn<QString>("firstRow");
        // Index 0 and 0x80 both name slot 127 the newest.
        QTest::newRow("index 0x00") << 0x00 << "16777215\t11 PA DISS";
        QTest::newRow("index 0x80") << 0x80 << "16777215\t11 PA DISS";
        QTest::newRow("index 0x01") << 0x01 << "00896000\t04 HI TEMP";
    }
    void ringOrder()
    {
        QFETCH(int, ringIndex);
        QFETCH(QString, firstRow);
        startWith(imageWithRingIndex(ringIndex));
        FaultTableWindow *window = openWindow();
        const QStringList rows = listRows(window);
        // The index changes only the order, never the number of faults listed.
        QCOMPARE(rows.size(), 19);
        QVERIFY2(rows.first().startsWith(firstRow), qPrintable(rows.first()));
        // The same entries as for index 5, only in another order.
        QStringList sortedRows = rows;
        QStringList sortedExpected = expectedRows();
        sortedRows.sort();
        sortedExpected.sort();
        QCOMPARE(sortedRows, sortedExpected);
        closeWindow(window);
    }

    void silentDevice()
    {
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")));
        // From here on the simulator answers nothing, although it was sensed normally while
        // connecting.
        QVERIFY(sim->control(QStringLiteral("state silent")));
        QElapsedTimer timer;
        timer.start();
        FaultTableWindow *window = openWindow();
        // One read times out and nothing more is asked.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(readCommands(receivedSinceStart()).size(), 1);
        QCOMPARE(window->Listbox1()->topLevelItemCount(), 0);
        QVERIFY(!window->SaveToFileButton()->isEnabled());
        QVERIFY(window->ProgressWheel1()->isHidden());
        // Bytes that were read before a failure are not kept, so nothing partial can be listed or
        // saved.
        QVERIFY(window->m_buffer.isEmpty());
        QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList{QStringLiteral("Unable to read the fault log from the ZEV.")});
        QVERIFY2(prompts->shown.last().explanation.contains(QStringLiteral("page 0, address 0x00")),
                 qPrintable(prompts->shown.last().explanation));
        // Save cannot be forced either.
        QVERIFY(!window->SaveToFile());
        QCOMPARE(prompts->count(QStringLiteral("saveFile")), 0);
        closeWindow(window);
    }

    void oneReadFails_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("readsSent");
        // "1:" spoils only the first matching read, unlike "all:". Read 4 is index 3 (page 0,
        // address 0x60), read 9 is index 8 (page 1, address 0x00) and read 32 is index 31 (page 3,
        // address 0xE0); readsSent counts the failing read, so nothing is asked after it.
        QTest::newRow("read 4 unanswered") << QStringList{"--drop-reply", "1:^ER006020"} << "page 0, address 0x60" << 4;
        QTest::newRow("read 9 garbled") << QStringList{"--garble-reply", "1:^ER010020"} << "page 1, address 0x00" << 9;
        QTest::newRow("last read garbled") << QStringList{"--garble-reply", "1:^ER03E020"} << "page 3, address 0xE0" << 32;
    }
    void oneReadFails()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, where);
        QFETCH(int, readsSent);
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")), arguments);
        FaultTableWindow *window = openWindow();
        QCOMPARE(readCommands(receivedSinceStart()).size(), readsSent);
        QCOMPARE(window->Listbox1()->topLevelItemCount(), 0);
        QVERIFY(!window->SaveToFileButton()->isEnabled());
        QVERIFY(window->m_buffer.isEmpty());
        QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList{QStringLiteral("Unable to read the fault log from the ZEV.")});
        QVERIFY2(window->errorText().contains(where), qPrintable(window->errorText()));
        // The same text is kept by the window and shown as the message's explanation.
        QCOMPARE(prompts->shown.last().explanation, window->errorText());
        closeWindow(window);
    }

    void ringIndexOutsideTheRing()
    {
        startWith(imageWithRingIndex(0xFF));
        QElapsedTimer timer;
        timer.start();
        FaultTableWindow *window = openWindow();
        // The list is refused from the index alone, without waiting on the device.
        QVERIFY(timer.elapsed() < 5000);
        QCOMPARE(window->Listbox1()->topLevelItemCount(), 0);
        QCOMPARE(prompts->texts(QStringLiteral("message")), QStringList{QStringLiteral("The fault log cannot be listed.")});
        QVERIFY2(prompts->shown.last().explanation.contains(QStringLiteral("0xFF")),
                 qPrintable(prompts->shown.last().explanation));
        // The whole EEPROM was read: its records are still worth a file.
        QVERIFY(window->SaveToFileButton()->isEnabled());
        const QString path = dir.filePath(QStringLiteral("badindex.ZEVFaultTable"));
        prompts->files = {path};
        QVERIFY(window->SaveToFile());
        const QByteArray bytes = readFile(path);
        QCOMPARE(bytes.count("\r\n"), 37);
        // ":00000001FF" is the Intel HEX end-of-file record, so the saved file is still complete
        // even though no row was listed.
        QVERIFY(bytes.endsWith(":00000001FF\r\n"));
        // No fault rows are written, since none could be listed.
        QVERIFY(!bytes.contains("FAULT"));
        closeWindow(window);
    }

    void cancelledDialogWritesNothing()
    {
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")));
        Globals::m_FaultFolderPath = dir.path() + QLatin1Char('/');
        FaultTableWindow *window = openWindow();
        // No path is queued, so the dialog comes back as cancelled.
        QVERIFY(!window->SaveToFile());
        QCOMPARE(prompts->count(QStringLiteral("saveFile")), 1);
        // The dialog opens in the remembered folder, and cancelling leaves that folder unchanged.
        QCOMPARE(prompts->lastFolder, dir.path() + QLatin1Char('/'));
        QCOMPARE(Globals::m_FaultFolderPath, dir.path() + QLatin1Char('/'));
        QVERIFY(FaultTableWindow::exists());
        closeWindow(window);
    }

    void failedSaveIsReported()
    {
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")));
        FaultTableWindow *window = openWindow();
        // The folder does not exist, so opening the file for writing fails.
        const QString path = dir.filePath(QStringLiteral("missing-folder/table.ZEVFaultTable"));
        prompts->files = {path};
        QVERIFY(!window->SaveToFile());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(prompts->count(QStringLiteral("message")), 1);
        QVERIFY2(prompts->texts(QStringLiteral("message")).first().startsWith(QStringLiteral("Unable to save the fault table")),
                 qPrintable(prompts->texts(QStringLiteral("message")).first()));
        // The explanation carries the reason the file could not be written.
        QVERIFY(!prompts->shown.last().explanation.isEmpty());
        // The window stays open and can save again.
        QVERIFY(FaultTableWindow::exists());
        closeWindow(window);
    }

    void saveReplacesAnExistingFile()
    {
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")), {}, true);
        const QString path = dir.filePath(QStringLiteral("existing.ZEVFaultTable"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The old file is much longer than a table, so an equal comparison afterwards also
            // proves the file was cut to length and not just overwritten at its start.
            file.write(QByteArray(10000, 'x'));
        }
        FaultTableWindow *window = openWindow();
        // Two saves to the same path: the second replaces the first one's output.
        prompts->files = {path, path};
        QVERIFY(window->SaveToFile());
        QVERIFY(window->SaveToFile());
        QCOMPARE(readFile(path), readFile(dataPath(QStringLiteral("ring-serial.ZEVFaultTable"))));
        // The status field belongs to the main window, which is why this test starts with it.
        QVERIFY(w->StatusField()->toPlainText().contains(QStringLiteral("Fault table saved to ") + path));
        closeWindow(window);
    }

    void eachOpeningReadsTheDeviceAgain()
    {
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")));
        FaultTableWindow *first = openWindow();
        QCOMPARE(first->Listbox1()->topLevelItemCount(), 19);
        closeWindow(first);
        FaultTableWindow *second = openWindow();
        QCOMPARE(second->Listbox1()->topLevelItemCount(), 19);
        // A second opening sends all 32 reads again rather than reusing the first read.
        QCOMPARE(readCommands(receivedSinceStart()), wholeEepromReads() + wholeEepromReads());
        closeWindow(second);
    }

    void escapeCloses()
    {
        startWith(dataPath(QStringLiteral("eeprom-ring.bin")));
        FaultTableWindow *window = openWindow();
        // With autoDefault off, a Return in the window clicks neither button.
        QVERIFY(!window->PushButton1()->autoDefault());
        QVERIFY(!window->SaveToFileButton()->autoDefault());
        // Escape goes through the dialog's reject, which is the only way the window is closed
        // here.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!FaultTableWindow::exists());
    }
};

ZEV_TEST_MAIN(TestFaultTableWindow)
#include "tst_faulttablewindow.moc"
