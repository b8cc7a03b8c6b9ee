/*
 * Tests the main window's serial-port choice against three simulated devices, of which the port
 * list offers only zevA and zevB, so zevC can be reached only through the typed path. Each test
 * sets preferences, starts the window, then acts on the list, the tick box, the path field or the
 * refresh button. It then asks openDevice which simulator actually receives bytes written to the
 * window's port. PortList's provider reads the member list on every call, so a test can change
 * that list between the start and a refresh. The last tests cover the firmware folder field, its
 * Default and Browse buttons and the folder dialog.
 */
#include "app/portlist.h"
#include "app/window1.h"
#include "dialogs/myyeswindow.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "simulator.h"
#include "windowtools.h"
#include "withoutaccessoverride.h"
#include "zevtest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSerialPort>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>

using namespace ZevTest;

namespace {

// Which simulated device the main window's port talks to: the one that
// receives a probe written to it.
int openDevice(Window1 *window, const QList<SimulatorProcess *> &sims)
{
    // Returns the index in sims of the device that receives a probe written to the window's port,
    // -1 if the port is closed, and -2 if no simulator reports it within three seconds.
    QSerialPort *port = window->Serial1();
    if (!port->isOpen())
        return -1;
    const QByteArray probe = "^RVM;";
    // Counts taken before writing, so probes from earlier calls in the same test are not mistaken
    // for this one. Example: counts [2, 0, 1] before; simB's count turning to 1 returns 1.
    QList<int> before;
    for (SimulatorProcess *sim : sims)
        before.append(sim->received().count(probe));
    port->write(probe);
    port->waitForBytesWritten(1000);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000) {
        for (int i = 0; i < sims.size(); ++i) {
            if (sims.at(i)->received().count(probe) > before.at(i))
                return i;
        }
        // qWait keeps the event loop running, so the simulators' received data can grow while the
        // loop waits.
        QTest::qWait(20);
    }
    return -2;
}

} // namespace

class TestPortSelection : public QObject
{
    Q_OBJECT
private:
    // simC is never put in the list by init, so a test opens it only through the typed path.
    std::unique_ptr<SimulatorProcess> simA;
    std::unique_ptr<SimulatorProcess> simB;
    std::unique_ptr<SimulatorProcess> simC;
    // The port list the window sees: the provider returns this member each time it is asked, so
    // assigning to it before a refresh changes what the refresh finds.
    QList<SerialPortEntry> listed;

    QList<SimulatorProcess *> sims() const { return {simA.get(), simB.get(), simC.get()}; }

private slots:
    void init()
    {
        for (auto *sim : {&simA, &simB, &simC}) {
            *sim = std::make_unique<SimulatorProcess>();
            QVERIFY2((*sim)->start(), qPrintable((*sim)->errorString()));
        }
        listed = {{QStringLiteral("zevA"), simA->devicePath()}, {QStringLiteral("zevB"), simB->devicePath()}};
        // Captures this; cleanup clears the provider before the simulators are destroyed.
        PortList::setProvider([this] { return listed; });
    }
    void cleanup()
    {
        ZevTest::discardMainWindow();
        PortList::setProvider({});
        simA.reset();
        simB.reset();
        simC.reset();
    }

    void savedListedPortIsOpened()
    {
        ScriptedPrompts prompts;
        // The saved name "ZEVB" differs from the listed "zevB" only in case, and it is still found
        // at index 1.
        Window1 *window = ZevTest::startMainWindow({{"PortName", "ZEVB"}});
        QCOMPARE(window->m_Port, 1);
        QCOMPARE(window->SerialPortMenu()->currentIndex(), 1);
        QCOMPARE(window->SerialPortMenu()->count(), 2);
        QCOMPARE(openDevice(window, sims()), 1);
        QVERIFY(prompts.texts().isEmpty());
    }

    void typedPathIsOpenedWhateverTheListHolds()
    {
        ScriptedPrompts prompts;
        // An empty list and a saved name that is not listed: the ticked typed path alone decides
        // which port opens, here simC at index 2.
        listed.clear();
        Window1 *window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", simC->devicePath()}, {"PortName", "gone"}});
        QVERIFY(window->PortCheck()->isChecked());
        QCOMPARE(window->PortField()->text(), simC->devicePath());
        QCOMPARE(openDevice(window, sims()), 2);
        QVERIFY(prompts.texts().isEmpty());
    }

    void missingTypedPathReportsAndOpensNothing()
    {
        ScriptedPrompts prompts;
        // The typed path is missing: one message, one beep, no open port, and the window shows the
        // first page (index 0).
        Window1 *window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", "/dev/no-such-zev"}});
        QVERIFY(!window->Serial1()->isOpen());
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("Error opening serial port")});
        QCOMPARE(prompts.count(QStringLiteral("beep")), 1);
        QCOMPARE(window->TabPanel1()->currentIndex(), 0);
    }

    // A port that cannot be opened keeps its short message box, and the log
    // names the port and the system's reason; a port the user may not open
    // also says what access is needed. A missing device and one without
    // read and write access, reached in each of the three ways of choosing.
    void openFailureSaysWhy_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("unreadable");
        for (const char *route : {"saved typed path", "typed path ticked", "listed port chosen"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, missing").arg(QLatin1String(route))))
                << QString::fromLatin1(route) << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, no access").arg(QLatin1String(route))))
                << QString::fromLatin1(route) << true;
        }
    }
    void openFailureSaysWhy()
    {
        QFETCH(QString, route);
        QFETCH(bool, unreadable);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ttyZEV"));
        if (unreadable) {
            // A file of the test's own with no rights for anyone: open()
            // refuses it exactly as it refuses a device the user may not use.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        }
        // The test requires isValid() and goes no further without it.
        WithoutAccessOverride noOverride;
        QVERIFY(noOverride.isValid());
        ScriptedPrompts prompts;
        Window1 *window = nullptr;
        QString box;
        // Each route has its own message-box text: the saved path at start gives the short text,
        // while a tick or a list choice names the path or the listed name.
        if (route == QLatin1String("saved typed path")) {
            window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", path}});
            box = QStringLiteral("Error opening serial port");
        } else if (route == QLatin1String("typed path ticked")) {
            window = ZevTest::startMainWindow();
            window->PortField()->setText(path);
            window->PortCheck()->setChecked(true);
            box = QStringLiteral("Unable to open serial port ") + path;
        } else {
            listed = {{QStringLiteral("zevX"), path}};
            window = ZevTest::startMainWindow();
            window->SerialPortMenu()->setCurrentIndex(0);
            box = QStringLiteral("Unable to open serial port zevX");
        }
        QVERIFY(!window->Serial1()->isOpen());
        QCOMPARE(prompts.texts(), QStringList{box});
        // The system's reason comes from qt_error_string of the errno that open() sets: EACCES for
        // the file without rights, ENOENT for the missing path.
        QString expected = QStringLiteral("The serial port %1 could not be opened: %2.")
                               .arg(path, qt_error_string(unreadable ? EACCES : ENOENT));
        if (unreadable)
            expected += QStringLiteral(" The user running the program needs read and write access to the device "
                                       "(on Debian: membership of the \"dialout\" group).");
        // Only one log line may say the port could not be opened, whatever the route.
        QCOMPARE(ZevTest::logLines(window).filter(QStringLiteral("could not be opened")), QStringList{expected});
    }

    void noPortsAtAll()
    {
        ScriptedPrompts prompts;
        listed.clear();
        Window1 *window = ZevTest::startMainWindow();
        // With no ports at all, the start shows this message and beeps once.
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("System has no serial ports!  No way to communicate with ZEV!")});
        QCOMPARE(prompts.count(QStringLiteral("beep")), 1);
        QVERIFY(!window->Serial1()->isOpen());
        // A refresh that still finds nothing opens no port and shows no second message: the count
        // of texts stays at 1.
        window->RefreshPortButton_Action();
        QCOMPARE(window->SerialPortMenu()->count(), 0);
        QVERIFY(!window->Serial1()->isOpen());
        QCOMPARE(prompts.texts().size(), 1);
    }

    void tickingAndUntickingTheBox()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow({{"PortName", "zevB"}});
        // Setting the field alone opens nothing; the tick opens simC and sets
        // Globals::m_PortCheck.
        window->PortField()->setText(simC->devicePath());
        window->PortCheck()->setChecked(true);
        QVERIFY(Globals::m_PortCheck);
        QCOMPARE(openDevice(window, sims()), 2);
        // Unticking goes back to the port chosen in the list.
        window->PortCheck()->setChecked(false);
        QVERIFY(!Globals::m_PortCheck);
        QCOMPARE(openDevice(window, sims()), 1);
        QVERIFY(prompts.texts().isEmpty());
    }

    void tickingWithAnEmptyFieldKeepsThePort()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow({{"PortName", "zevA"}});
        // Ticking with an empty field sets the flag but keeps simA open.
        window->PortField()->clear();
        window->PortCheck()->setChecked(true);
        QVERIFY(Globals::m_PortCheck);
        QCOMPARE(openDevice(window, sims()), 0);
    }

    void leavingAnEditedFieldWhileUntickedKeepsThePort()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow({{"PortName", "zevA"}});
        // setText raises bPortFieldChange; losing focus stores the text in Globals::m_PortField
        // and clears the flag, but while unticked the open port stays simA.
        window->PortField()->setText(simC->devicePath());
        QVERIFY(window->bPortFieldChange);
        window->PortField_LostFocus();
        QVERIFY(!window->bPortFieldChange);
        QCOMPARE(Globals::m_PortField, simC->devicePath());
        QCOMPARE(openDevice(window, sims()), 0);
    }

    void leavingAnEditedFieldWhileTickedOpensIt()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", simA->devicePath()}});
        QCOMPARE(openDevice(window, sims()), 0);
        // While ticked, losing focus on an edited field opens it: a missing path shows a message
        // and leaves no port open, and the next valid path opens simC.
        window->PortField()->setText(QStringLiteral("/dev/no-such-zev"));
        window->PortField_LostFocus();
        QCOMPARE(prompts.texts(), QStringList{QStringLiteral("Unable to open serial port /dev/no-such-zev")});
        QVERIFY(!window->Serial1()->isOpen());
        window->PortField()->setText(simC->devicePath());
        window->PortField_LostFocus();
        QCOMPARE(openDevice(window, sims()), 2);
    }

    void choosingARowSwitchesTheTypedPathOff()
    {
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", simC->devicePath()}, {"PortName", "zevA"}});
        QCOMPARE(openDevice(window, sims()), 2);
        // Choosing a row unticks the box and clears the global flag but keeps the typed path in
        // the field; the port then follows the row, zevB at index 1.
        window->SerialPortMenu()->setCurrentIndex(1);
        QVERIFY(!window->PortCheck()->isChecked());
        QVERIFY(!Globals::m_PortCheck);
        QCOMPARE(window->m_portName, QStringLiteral("zevB"));
        QCOMPARE(window->PortField()->text(), simC->devicePath());
        QCOMPARE(openDevice(window, sims()), 1);
    }

    // The refresh finds the chosen port by its name, wherever it now is.
    void refresh_data()
    {
        // selected is the list index expected for zevB after the refresh and device the simulator
        // that answers. In "shifted", zevB moves to index 2 and simB still answers; in "lost",
        // zevB is gone, so the index is -1 and openDevice returns -1 because the port is closed.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("device");
        QTest::newRow("kept") << QStringList{"zevA", "zevB"} << 1 << 1;
        QTest::newRow("shifted") << QStringList{"zevC", "zevA", "zevB"} << 2 << 1;
        QTest::newRow("lost") << QStringList{"zevA", "zevC"} << -1 << -1;
    }
    void refresh()
    {
        QFETCH(QStringList, names);
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow({{"PortName", "zevB"}});
        QCOMPARE(openDevice(window, sims()), 1);
        QList<SerialPortEntry> next;
        for (const QString &name : names) {
            // Each name maps to its simulator's path; any name other than zevA or zevB gets simC's
            // path.
            const QString path = name == QLatin1String("zevA") ? simA->devicePath()
                : name == QLatin1String("zevB")                ? simB->devicePath()
                                                               : simC->devicePath();
            next.append({name, path});
        }
        listed = next;
        int changes = 0;
        connect(window->SerialPortMenu(), &QComboBox::currentIndexChanged, this, [&changes] { ++changes; });
        window->RefreshPortButton_Action();
        // Both the combo box index and m_Port must follow zevB to its new place.
        QCOMPARE(window->SerialPortMenu()->count(), names.size());
        QTEST(window->SerialPortMenu()->currentIndex(), "selected");
        QTEST(window->m_Port, "selected");
        QTEST(openDevice(window, sims()), "device");
        QVERIFY(prompts.texts().isEmpty());
    }

    // With a typed path in use the refresh switches to the listed port, as
    // a choice of its row does; a listed port that is gone leaves the typed
    // path in use.
    void refreshWithATypedPathInUse_data()
    {
        // "A" stands for simA's path; any other non-empty value is taken as the path itself.
        QTest::addColumn<QString>("listedPath"); // where zevA now is; "" = not listed
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<int>("device");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("listed port opens") << "A" << false << 0 << QStringList();
        QTest::newRow("listed port fails") << "/dev/no-such-zev-a" << false << -1
                                           << QStringList{QStringLiteral("Unable to open serial port zevA")};
        QTest::newRow("listed port gone") << "" << true << 2 << QStringList();
    }
    void refreshWithATypedPathInUse()
    {
        QFETCH(QString, listedPath);
        QFETCH(bool, ticked);
        QFETCH(QStringList, messages);
        ScriptedPrompts prompts;
        Window1 *window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", simC->devicePath()},
                                                   {"PortName", "zevA"}});
        QCOMPARE(openDevice(window, sims()), 2);
        QCOMPARE(window->m_Port, 0);
        // The new list always holds zevB; zevA, when listed, goes in front, so it sits at index 0.
        listed = {{QStringLiteral("zevB"), simB->devicePath()}};
        if (!listedPath.isEmpty())
            listed.prepend({QStringLiteral("zevA"), listedPath == QLatin1String("A") ? simA->devicePath() : listedPath});
        window->RefreshPortButton_Action();
        // In both rows that list zevA the box ends up unticked, even when opening zevA fails; only
        // when zevA is gone does the tick stay, with simC still open.
        QCOMPARE(window->PortCheck()->isChecked(), ticked);
        QCOMPARE(Globals::m_PortCheck, ticked);
        QCOMPARE(window->PortField()->text(), simC->devicePath());
        QCOMPARE(window->m_portName, QStringLiteral("zevA"));
        // m_portName keeps zevA even when it is gone; only m_Port shows whether it was found.
        QCOMPARE(window->m_Port, listedPath.isEmpty() ? -1 : 0);
        QTEST(openDevice(window, sims()), "device");
        QCOMPARE(prompts.texts(), messages);
        QCOMPARE(prompts.count(QStringLiteral("beep")), 0);
    }

    // ---- the firmware folder field ----

    void folderField_data()
    {
        // '@' is replaced with the row's temporary folder and a leading '~' with the home folder.
        // Example: "relative-fw" is answered Yes and stored as the home folder plus
        // "/relative-fw/"; an empty entry stores the default folder under the home folder.
        QTest::addColumn<QString>("typed");     // relative to a fresh temporary folder unless absolute
        QTest::addColumn<QString>("prepare");   // "dir", "file" or ""
        QTest::addColumn<int>("answer");        // question answer: 1 Yes, 0 No, -1 none expected
        QTest::addColumn<QString>("stored");    // expected stored folder, relative as typed; "<old>" = unchanged
        QTest::addColumn<QString>("message");   // expected message window text start, or ""
        QTest::newRow("existing folder") << "@/fw" << "dir" << -1 << "@/fw/" << "";
        QTest::newRow("missing, created") << "@/new/fw" << "" << 1 << "@/new/fw/" << "";
        QTest::newRow("missing, declined") << "@/new/fw" << "" << 0 << "<old>" << "";
        QTest::newRow("a file") << "@/fw" << "file" << -1 << "<old>" << "The path entered is a file";
        QTest::newRow("relative") << "relative-fw" << "" << 1 << "~/relative-fw/" << "";
        QTest::newRow("empty") << "" << "" << -1 << "~/Quorvane/ZEV_Firmware/" << "";
    }
    void folderField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, prepare);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        QTemporaryDir temp;
        const auto expand = [&](QString path) {
            path.replace(QLatin1Char('@'), temp.path());
            if (path.startsWith(QLatin1Char('~')))
                path = QDir::homePath() + path.mid(1);
            return path;
        };
        typed = expand(typed);
        if (prepare == QLatin1String("dir"))
            QDir().mkpath(typed);
        if (prepare == QLatin1String("file")) {
            QFile file(typed);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ScriptedPrompts prompts;
        if (answer >= 0) {
            // The one modal expected is the question about a missing folder; the action checks its
            // text and clicks Yes for 1 and Cancel for 0.
            prompts.modalActions = {[answer](QDialog *dialog) {
                auto *question = qobject_cast<MyYesWindow *>(dialog);
                QVERIFY(question);
                QVERIFY(question->LabelText()->text().startsWith(QStringLiteral("The folder path entered does not exist")));
                (answer ? question->YesButton() : question->CancelButton())->click();
            }};
        }
        listed.clear();
        Window1 *window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", simA->devicePath()}});
        // The stored folder from start-up, and prompts cleared so only the field's own dialogs are
        // counted.
        const QString old = Globals::m_FolderPath;
        prompts.shown.clear();
        window->FolderPath()->setText(typed);
        // FolderPath_KeyDown reports a Return as handled.
        QVERIFY(window->FolderPath_KeyDown(QStringLiteral("\r")));
        QCOMPARE(prompts.count(QStringLiteral("modal")), answer >= 0 ? 1 : 0);
        const QString expected = stored == QLatin1String("<old>") ? old : expand(stored);
        QCOMPARE(Globals::m_FolderPath, expected);
        // A declined or refused entry puts the old folder back in the field as well.
        QCOMPARE(window->FolderPath()->text(), stored == QLatin1String("<old>") ? old : expected);
        if (stored != QLatin1String("<old>"))
            QVERIFY(QFileInfo(expected).isDir());
        if (!message.isEmpty())
            QVERIFY2(messageWindowShows(message), qPrintable(message));
        // The "relative" row creates its folder under the real home folder, so it is removed here.
        QDir(QDir::homePath() + QStringLiteral("/relative-fw")).removeRecursively();
    }

    void returnWithTheStoredPathDoesNothing()
    {
        ScriptedPrompts prompts;
        listed.clear();
        Window1 *window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", simA->devicePath()}});
        prompts.shown.clear();
        // The stored path in upper case counts as unchanged: Return then shows nothing.
        window->FolderPath()->setText(Globals::m_FolderPath.toUpper());
        QVERIFY(window->FolderPath_KeyDown(QStringLiteral("\r")));
        QVERIFY(prompts.shown.isEmpty());
        // Any key other than Return is reported as not handled.
        QVERIFY(!window->FolderPath_KeyDown(QStringLiteral("x")));
    }

    void defaultButton()
    {
        ScriptedPrompts prompts;
        listed.clear();
        Window1 *window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", simA->devicePath()},
                                                   {"FolderPath", "/somewhere/else/"}});
        // The button sets the default folder under the home folder and shows it in the field,
        // whatever folder was saved.
        window->DefaultButton_Action();
        QCOMPARE(Globals::m_FolderPath, QDir::homePath() + QStringLiteral("/Quorvane/ZEV_Firmware/"));
        QCOMPARE(window->FolderPath()->text(), Globals::m_FolderPath);
    }

    void browse()
    {
        ScriptedPrompts prompts;
        listed.clear();
        QTemporaryDir chosen;
        Window1 *window = ZevTest::startMainWindow({{"PortCheck", "true"}, {"PortField", simA->devicePath()}});
        const QString old = Globals::m_FolderPath;
        // With no scripted file the chooser returns nothing and the folder stays as it was.
        window->Browse_Action(); // cancelled
        QCOMPARE(Globals::m_FolderPath, old);
        prompts.files = {chosen.path()};
        window->Browse_Action();
        // The chosen folder is stored with a trailing slash; the dialog was opened at the old
        // folder with "Select" as its confirming word.
        QCOMPARE(Globals::m_FolderPath, chosen.path() + QLatin1Char('/'));
        QCOMPARE(prompts.lastFolder, old);
        QCOMPARE(prompts.lastAcceptText, QStringLiteral("Select"));
    }

    // The program's real folder dialog shows the confirming word it is
    // given, opens at the folder and gives back nothing when cancelled.
    void folderDialogConfirmsWithSelect()
    {
        ScriptedPrompts prompts;
        QTemporaryDir start;
        QString acceptText;
        QString directory;
        QTimer answer;
        answer.setInterval(20);
        // The dialog blocks in its own event loop, so this timer polls for it as the active modal
        // widget, records its folder and the text of its accept button, then rejects it.
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer.stop();
            directory = dialog->directory().absolutePath();
            const QList<QAbstractButton *> buttons = dialog->findChild<QDialogButtonBox *>()->buttons();
            for (QAbstractButton *button : buttons) {
                if (dialog->findChild<QDialogButtonBox *>()->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    acceptText = button->text();
            }
            dialog->reject();
        });
        answer.start();
        // With no scripted instance, Prompts gives the program's own dialog; the scripted one is
        // put back at once for the rest of the test.
        Prompts::setInstance(nullptr);
        const QString chosen = Prompts::instance().chooseFolder(QString(), start.path(), QStringLiteral("Select"));
        Prompts::setInstance(&prompts);
        QCOMPARE(acceptText, QStringLiteral("Select"));
        QCOMPARE(directory, start.path());
        QCOMPARE(chosen, QString());
    }
};

ZEV_TEST_MAIN(TestPortSelection)
#include "tst_portselection.moc"
