/*
 * Builds the main window's widgets in fixed design coordinates and wires them to their handlers.
 * Layout must run before CreateControls: it installs the menu bar and the central widget, and it
 * creates the DesignLayout that CreateControls dereferences to place each control with its
 * anchors. CreateControls fills five tab pages and creates the serial port, the command runner and
 * two timers. It then connects the signals, sets the Tab order and finally runs the controls'
 * open-time handlers. Key presses in four fields, and focus loss in the port field, are routed
 * through eventFilter, which turns special keys into single characters before the per-field
 * handlers see them.
 */
#include "app/window1.h"

#include "app/easyprefs.h"
#include "app/menubar1.h"
#include "device/serialexchange.h"
#include "device/serialline.h"
#include "dialogs/aboutwindow.h"
#include "dialogs/designfont.h"
#include "dialogs/licenseagreement.h"
#include "dialogs/mymsgboxwin.h"
#include "firmware/firmwareserver.h"
#include "foundation/activitylog.h"
#include "foundation/basictext.h"
#include "foundation/clock.h"
#include "foundation/designlayout.h"
#include "foundation/globals.h"
#include "foundation/prompts.h"
#include "help/voruravengine.h"
#include "help/voruravglobals.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSerialPort>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

namespace {

// Text colour of every label built through the heading helper in CreateControls.
const QColor kHeadingBlue(0x00, 0x46, 0xD7);

} // namespace

// ---------------------------------------------------------------- building

void Window1::Layout()
{
    // The menu bar is installed first because its preferred height is needed for the initial
    // window size at the end of this method.
    w_MenuBar1 = new MenuBar1(this);
    setMenuBar(w_MenuBar1);
    setWindowTitle(QStringLiteral("Quorvane ZEV Utility"));
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    // The central widget never shrinks below the design size, so the design coordinates used by
    // CreateControls always fit inside it.
    content->setMinimumSize(kDesignSize);
    content->setMaximumSize(32000, 32000);
    // The layout is bound to the content widget and the design size; every d.place call in
    // CreateControls goes through this object.
    mDesign = new DesignLayout(content, kDesignSize);
    // Adding the menu bar's height makes the central widget start out at exactly kDesignSize.
    resize(kDesignSize.width(), kDesignSize.height() + w_MenuBar1->sizeHint().height());
}

// Needs Layout to have run already: it reads centralWidget() and dereferences mDesign.
void Window1::CreateControls()
{
    QWidget *content = centralWidget();
    DesignLayout &d = *mDesign;
    // Anchor sets handed to d.place; zero, the default in the field helper, passes no anchors.
    const int LT = DesignLayout::LeftTop;
    const int LR = DesignLayout::Left | DesignLayout::Right;
    const int LTRB = DesignLayout::Left | DesignLayout::Top | DesignLayout::Right | DesignLayout::Bottom;

    // A size of 0 leaves the label with the inherited font, and the label is placed without an
    // anchors argument.
    auto label = [&](QWidget *parent, const QString &name, const QString &text, QRect r, int size = 0) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(name);
        if (size)
            DesignFont::apply(l, size);
        d.place(l, r);
        return l;
    };
    // Headings are 12-point labels in kHeadingBlue that wrap when their text is wider than their
    // rectangle.
    auto heading = [&](QWidget *parent, const QString &name, const QString &text, QRect r) {
        QLabel *l = label(parent, name, text, r, 12);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, kHeadingBlue);
        l->setPalette(p);
        l->setWordWrap(true);
        return l;
    };
    // Neither flag is set, so no button becomes a default button that Return could press from a
    // field. Return in the watched fields goes only through eventFilter.
    auto button = [&](QWidget *parent, const QString &name, const QString &text, QRect r) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setDefault(false);
        d.place(b, r, LT);
        return b;
    };
    auto group = [&](QWidget *parent, const QString &name, const QString &title, QRect r, int anchors) {
        auto *g = new QGroupBox(title, parent);
        g->setObjectName(name);
        d.place(g, r, anchors);
        return g;
    };
    // Read-only fields are the readouts on the "Operate" page; the editable ones are the port,
    // folder and tester fields.
    auto field = [&](QWidget *parent, const QString &name, QRect r, bool readOnly, int anchors = 0) {
        auto *f = new QLineEdit(parent);
        f->setObjectName(name);
        f->setReadOnly(readOnly);
        d.place(f, r, anchors);
        return f;
    };

    // 1: the page panel.
    w_TabPanel1 = new QTabWidget(content);
    w_TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    DesignFont::apply(w_TabPanel1->tabBar(), 12);
    // The tab order of these names fixes the indexes read back from pages below.
    const QStringList pageNames{QStringLiteral("Port"), QStringLiteral("Firmware"), QStringLiteral("Operate"),
                                QStringLiteral("Configuration"), QStringLiteral("Command Tester")};
    QVector<QWidget *> pages;
    for (const QString &name : pageNames) {
        auto *page = new QWidget;
        page->setObjectName(name + QStringLiteral("Page"));
        w_TabPanel1->addTab(page, name);
        pages.append(page);
    }
    // Anchored on all four sides, so the tab panel follows the content widget when the window is
    // resized.
    d.place(w_TabPanel1, QRect(8, 3, 583, 516), LTRB);
    QWidget *port = pages[0];
    QWidget *firmware = pages[1];
    QWidget *operate = pages[2];
    QWidget *config = pages[3];
    QWidget *tester = pages[4];

    // "Port" page.
    w_StaticText18 = label(port, QStringLiteral("StaticText18"), QStringLiteral("Choose Serial Port connected to ZEV900:"), QRect(89, 86, 311, 20));
    w_SerialPortMenu = new QComboBox(port);
    w_SerialPortMenu->setObjectName(QStringLiteral("SerialPortMenu"));
    w_SerialPortMenu->setToolTip(QStringLiteral("Choose port connected to the ZEV"));
    d.place(w_SerialPortMenu, QRect(89, 118, 142, 20));
    // The check box and the port field are created hidden. PortField starts with a default device
    // path, and PortCheck_Open and PortField_Open run only after all connections exist.
    w_PortCheck = new QCheckBox(port);
    w_PortCheck->setObjectName(QStringLiteral("PortCheck"));
    w_PortCheck->setVisible(false);
    d.place(w_PortCheck, QRect(88, 166, 19, 20));
    w_PortField = field(port, QStringLiteral("PortField"), QRect(112, 165, 117, 20), false);
    w_PortField->setText(QStringLiteral("/dev/ttyUSB0"));
    w_PortField->setVisible(false);

    // "Firmware" page.
    w_StaticText1 = heading(firmware, QStringLiteral("StaticText1"), QStringLiteral("Folder Location"), QRect(37, 36, 149, 20));
    w_GroupBox2 = group(firmware, QStringLiteral("GroupBox2"), QString(), QRect(27, 52, 546, 78), LR);
    w_FolderPath = field(w_GroupBox2, QStringLiteral("FolderPath"), QRect(37, 95, 525, 22), false, LR);
    w_StaticText21 = label(w_GroupBox2, QStringLiteral("StaticText21"), QStringLiteral("Local folder for firmware files:"), QRect(37, 72, 213, 20), 12);
    w_DefaultButton = button(w_GroupBox2, QStringLiteral("DefaultButton"), QStringLiteral("Default"), QRect(380, 63, 80, 20));
    w_Browse = button(w_GroupBox2, QStringLiteral("Browse"), QStringLiteral("Browse"), QRect(482, 63, 80, 20));
    w_StaticText22 = heading(firmware, QStringLiteral("StaticText22"), QStringLiteral("Check for New Files"), QRect(37, 139, 149, 20));
    w_CheckNewFilesGroup = group(firmware, QStringLiteral("CheckNewFilesGroup"), QString(), QRect(27, 155, 546, 54), LR);
    w_GetRevButton = button(w_CheckNewFilesGroup, QStringLiteral("GetRevButton"), QStringLiteral("Check Versions Now"), QRect(37, 171, 200, 20));
    w_CopyNewFilesButton = button(w_CheckNewFilesGroup, QStringLiteral("CopyNewFilesButton"), QStringLiteral("Copy New Files from Quorvane"), QRect(363, 175, 200, 20));
    w_SerialNumberText = heading(firmware, QStringLiteral("SerialNumberText"), QStringLiteral("Firmware Version"), QRect(37, 214, 387, 20));
    w_DownloadGroup = group(firmware, QStringLiteral("DownloadGroup"), QString(), QRect(27, 230, 546, 61), LR);
    w_StaticText5 = label(w_DownloadGroup, QStringLiteral("StaticText5"), QStringLiteral("Installed in ZEV"), QRect(52, 240, 110, 20), 12);
    w_StaticText6 = label(w_DownloadGroup, QStringLiteral("StaticText6"), QStringLiteral("Available"), QRect(194, 240, 70, 20), 12);
    w_MCUinstalledText = label(w_DownloadGroup, QStringLiteral("MCUinstalledText"), QStringLiteral("---"), QRect(59, 261, 95, 20), 12);
    w_MCUavailableText = label(w_DownloadGroup, QStringLiteral("MCUavailableText"), QStringLiteral("missing"), QRect(194, 261, 70, 20), 12);
    w_SendZEVButton = button(w_DownloadGroup, QStringLiteral("SendZEVButton"), QStringLiteral("Send Firmware to ZEV900"), QRect(362, 250, 200, 20));
    w_StaticText23 = heading(firmware, QStringLiteral("StaticText23"), QStringLiteral("Activity Log"), QRect(37, 302, 82, 20));
    w_GroupBox1 = group(firmware, QStringLiteral("GroupBox1"), QString(), QRect(27, 318, 546, 191), LTRB);
    // The activity log is handed to Globals before any handler is connected, so status text
    // written from handlers has a place to go.
    w_StatusField = new ActivityLog(w_GroupBox1);
    w_StatusField->setObjectName(QStringLiteral("StatusField"));
    DesignFont::apply(w_StatusField, 12);
    w_StatusField->setLineWrapMode(QPlainTextEdit::NoWrap);
    d.place(w_StatusField, QRect(35, 326, 528, 174), LTRB);
    Globals::setActivityLog(w_StatusField);

    // "Command Tester" page, first part (creation order 26 to 28).
    w_StaticText19 = label(tester, QStringLiteral("StaticText19"), QStringLiteral("Enter ZEV command. Return key or semicolon sends:"), QRect(15, 36, 347, 20), 12);
    // Read-only, plain text and unwrapped. Tab does not move focus out of it, and its Ctrl key
    // presses are caught by eventFilter.
    w_TesterTermField = new QTextEdit(tester);
    w_TesterTermField->setObjectName(QStringLiteral("TesterTermField"));
    w_TesterTermField->setReadOnly(true);
    w_TesterTermField->setAcceptRichText(false);
    w_TesterTermField->setTabChangesFocus(false);
    w_TesterTermField->setLineWrapMode(QTextEdit::NoWrap);
    d.place(w_TesterTermField, QRect(15, 202, 568, 304), LTRB);
    w_TesterField = field(tester, QStringLiteral("TesterField"), QRect(15, 65, 568, 25), false, LR);

    // "Operate" page.
    const struct
    {
        QLabel **label;
        const char *labelName;
        const char *caption;
        QRect labelRect;
        QLineEdit **field;
        const char *fieldName;
        QRect fieldRect;
    } readouts[] = {
        {&w_StaticText24, "StaticText24", "PA Voltage:", QRect(30, 52, 82, 20), &w_PAVoltage, "PAVoltage", QRect(124, 52, 80, 22)},
        {&w_StaticText25, "StaticText25", "PA Current:", QRect(30, 86, 82, 20), &w_PACurrent, "PACurrent", QRect(124, 86, 80, 22)},
        {&w_StaticText26, "StaticText26", "Temperature:", QRect(216, 51, 94, 20), &w_Temperature, "Temperature", QRect(322, 51, 80, 22)},
        {&w_StaticText27, "StaticText27", "Band:", QRect(267, 84, 43, 20), &w_Band, "Band", QRect(322, 84, 80, 22)},
        {&w_StaticText28, "StaticText28", "Power:", QRect(431, 52, 50, 20), &w_Power, "Power", QRect(493, 52, 80, 22)},
        {&w_StaticText29, "StaticText29", "SWR:", QRect(387, 85, 94, 20), &w_SWR, "SWR", QRect(493, 85, 80, 22)},
    };
    // Each label is centred, and both label and field start disabled; EnableControls and
    // UIElementsEnable in the device file switch them on once the device is verified.
    for (const auto &r : readouts) {
        *r.label = label(operate, QString::fromLatin1(r.labelName), QString::fromLatin1(r.caption), r.labelRect);
        (*r.label)->setAlignment(Qt::AlignCenter);
        (*r.label)->setEnabled(false);
        *r.field = field(operate, QString::fromLatin1(r.fieldName), r.fieldRect, true);
        (*r.field)->setEnabled(false);
    }
    // Anchors 0: the fault and band groups stay put when the window is resized. Both start
    // disabled, like the readouts.
    w_GroupBox4 = group(operate, QStringLiteral("GroupBox4"), QStringLiteral("Current Fault"), QRect(38, 146, 156, 100), 0);
    w_GroupBox4->setEnabled(false);
    w_CurrentFault = field(w_GroupBox4, QStringLiteral("CurrentFault"), QRect(58, 179, 117, 22), true);
    w_Oper = label(operate, QStringLiteral("Oper"), QStringLiteral("Oper"), QRect(283, 186, 42, 20));
    w_Oper->setEnabled(false);
    w_GroupBox5 = group(operate, QStringLiteral("GroupBox5"), QStringLiteral("Band Selected"), QRect(38, 277, 385, 102), 0);
    w_GroupBox5->setEnabled(false);
    // The band buttons are indexed by the device's band number; the even
    // indexes from 2 form the second row, one column to the right.
    const struct
    {
        const char *caption;
        QPoint at;
    } bands[] = {{"1.8", {50, 311}}, {"3.5", {112, 311}}, {"5", {112, 343}}, {"7", {174, 311}},
                 {"10", {174, 343}}, {"14", {236, 311}}, {"18", {236, 343}}, {"21", {298, 311}},
                 {"24", {298, 343}}, {"28", {360, 311}}, {"50", {360, 343}}};
    // Sized up front because the buttons are stored by index below, not appended.
    w_BandSelected.resize(11);
    // Creation order is top row first, then the second row. For example, i = 2 creates "5" at
    // (112, 343), under "3.5" at (112, 311).
    for (int i : {0, 1, 3, 5, 7, 9, 2, 4, 6, 8, 10}) {
        // All eleven buttons share one object name, so the "index" property set below is what
        // tells them apart.
        QPushButton *b = button(w_GroupBox5, QStringLiteral("BandSelected"), QString::fromLatin1(bands[i].caption),
                                QRect(bands[i].at, QSize(50, 20)));
        b->setProperty("index", i);
        w_BandSelected[i] = b;
    }
    w_Stby = label(operate, QStringLiteral("Stby"), QStringLiteral("Stby"), QRect(341, 186, 42, 20));
    w_Stby->setEnabled(false);

    // "Port" page buttons (creation order 57, 58).
    w_RefreshPortButton = button(port, QStringLiteral("RefreshPortButton"), QStringLiteral("Refresh Port List"), QRect(296, 119, 160, 20));
    w_TestCommunications = button(port, QStringLiteral("TestCommunications"), QStringLiteral("Test Communications"), QRect(296, 165, 160, 20));

    w_ClearCurrentFaultButton = button(operate, QStringLiteral("ClearCurrentFaultButton"), QStringLiteral("Clear"), QRect(86, 212, 60, 20));
    w_OperStby = button(operate, QStringLiteral("OperStby"), QStringLiteral("Operate"), QRect(283, 218, 100, 20));
    // Its enabling follows the firmware status rather than the enable flag; see EnableControls.
    w_OnOff = button(operate, QStringLiteral("OnOff"), QStringLiteral("ON"), QRect(495, 327, 60, 20));

    // "Configuration" page.
    w_SaveConfig = button(config, QStringLiteral("SaveConfig"), QStringLiteral("Save ZEV Configuration"), QRect(64, 100, 222, 20));
    w_RestoreConfig = button(config, QStringLiteral("RestoreConfig"), QStringLiteral("Restore ZEV Configuration"), QRect(64, 140, 222, 20));
    w_DisplayFaultTable = button(config, QStringLiteral("DisplayFaultTable"), QStringLiteral("Display Fault Table"), QRect(64, 180, 222, 20));
    w_EditBannerButton = button(config, QStringLiteral("EditBannerButton"), QStringLiteral("Edit Power On Banner"), QRect(64, 220, 222, 20));

    // "Command Tester" page buttons.
    w_EditMacrosButton = button(tester, QStringLiteral("EditMacrosButton"), QStringLiteral("Edit Macros"), QRect(391, 39, 90, 20));
    // Fifteen macro buttons in a 5-column by 3-row grid. For example, i = 7 gives column 7 % 5 = 2
    // (left 251) and row 7 / 5 = 1 (top 132), captioned "Macro 8".
    const int macroLeft[] = {17, 134, 251, 368, 483};
    const int macroTop[] = {102, 132, 162};
    for (int i = 0; i < 15; ++i) {
        QPushButton *b = button(tester, QStringLiteral("CommandMacroButton"), QStringLiteral("Macro %1").arg(i + 1),
                                QRect(macroLeft[i % 5], macroTop[i / 5], 100, 20));
        b->setProperty("index", i);
        w_CommandMacroButton.append(b);
    }
    w_ClearButton = button(tester, QStringLiteral("ClearButton"), QStringLiteral("Clear"), QRect(493, 39, 90, 20));

    // Non-visual members.
    w_MyShell = new QProcess(this);
    w_MyShell->setObjectName(QStringLiteral("MyShell"));
    w_Serial1 = new QSerialPort(this);
    w_Serial1->setObjectName(QStringLiteral("Serial1"));
    // The port is set to 38400 bit/s, 8 data bits, no parity, one stop bit and no flow control. It
    // is not opened here.
    w_Serial1->setBaudRate(QSerialPort::Baud38400);
    w_Serial1->setDataBits(QSerialPort::Data8);
    w_Serial1->setParity(QSerialPort::NoParity);
    w_Serial1->setStopBits(QSerialPort::OneStop);
    w_Serial1->setFlowControl(QSerialPort::NoFlowControl);
    // SerialLine wraps the port; its traceLine and lost signals are connected below.
    mSerialLine = new SerialLine(w_Serial1);
    // A 250 ms one-shot timer. Neither timer is started here.
    w_KillTimer = new QTimer(this);
    w_KillTimer->setObjectName(QStringLiteral("KillTimer"));
    w_KillTimer->setInterval(250);
    w_KillTimer->setSingleShot(true);
    // Not single-shot, so once started Timer1_Action runs every second until the timer is stopped.
    w_Timer1 = new QTimer(this);
    w_Timer1->setObjectName(QStringLiteral("Timer1"));
    w_Timer1->setInterval(1000);

    // Handlers.
    connect(w_TabPanel1, &QTabWidget::currentChanged, this, [this] { TabPanel1_Change(); });
    // currentIndexChanged also fires when code changes the selection, while activated fires only
    // on a user's choice; the two signals go to separate handlers.
    connect(w_SerialPortMenu, &QComboBox::currentIndexChanged, this, [this] { SerialPortMenu_Change(); });
    connect(w_SerialPortMenu, &QComboBox::activated, this, [this](int index) { SerialPortMenu_Activated(index); });
    connect(w_PortCheck, &QCheckBox::toggled, this, [this] { PortCheck_Action(); });
    connect(w_PortField, &QLineEdit::textChanged, this, [this] { PortField_TextChange(); });
    // These four fields have their key presses (and, for the port field, focus loss) handled in
    // eventFilter instead of through signals.
    w_PortField->installEventFilter(this);
    w_FolderPath->installEventFilter(this);
    w_TesterField->installEventFilter(this);
    w_TesterTermField->installEventFilter(this);
    connect(w_RefreshPortButton, &QPushButton::clicked, this, [this] { RefreshPortButton_Action(); });
    connect(w_TestCommunications, &QPushButton::clicked, this, [this] { TestCommunications_Action(); });
    connect(w_DefaultButton, &QPushButton::clicked, this, [this] { DefaultButton_Action(); });
    connect(w_Browse, &QPushButton::clicked, this, [this] { Browse_Action(); });
    connect(w_GetRevButton, &QPushButton::clicked, this, [this] { GetRevButton_Action(); });
    connect(w_CopyNewFilesButton, &QPushButton::clicked, this, [this] { CopyNewFilesButton_Action(); });
    connect(w_SendZEVButton, &QPushButton::clicked, this, [this] { SendZEVButton_Action(); });
    for (int i = 0; i < 11; ++i)
        connect(w_BandSelected[i], &QPushButton::clicked, this, [this, i] { BandSelected_Action(i); });
    connect(w_ClearCurrentFaultButton, &QPushButton::clicked, this, [this] { ClearCurrentFaultButton_Action(); });
    connect(w_OperStby, &QPushButton::clicked, this, [this] { OperStby_Action(); });
    connect(w_OnOff, &QPushButton::clicked, this, [this] { OnOff_Action(); });
    connect(w_SaveConfig, &QPushButton::clicked, this, [this] { SaveConfig_Action(); });
    connect(w_RestoreConfig, &QPushButton::clicked, this, [this] { RestoreConfig_Action(); });
    connect(w_DisplayFaultTable, &QPushButton::clicked, this, [this] { DisplayFaultTable_Action(); });
    connect(w_EditBannerButton, &QPushButton::clicked, this, [this] { EditBannerButton_Action(); });
    connect(w_EditMacrosButton, &QPushButton::clicked, this, [this] { EditMacrosButton_Action(); });
    for (int i = 0; i < 15; ++i)
        connect(w_CommandMacroButton[i], &QPushButton::clicked, this, [this, i] { CommandMacroButton_Action(i); });
    connect(w_ClearButton, &QPushButton::clicked, this, [this] { ClearButton_Action(); });
    connect(w_MyShell, &QProcess::readyRead, this, [this] { MyShell_DataAvailable(); });
    connect(w_MyShell, &QProcess::finished, this, [this] { MyShell_Completed(); });
    connect(w_Serial1, &QSerialPort::readyRead, this, [this] { Serial1_DataAvailable(); });
    // Every trace line from the serial link goes to the status text with the second argument true.
    connect(mSerialLine, &SerialLine::traceLine, this, [](const QString &text) { Globals::SetStatusText(text, true); });
    connect(mSerialLine, &SerialLine::lost, this, &Window1::Serial1_Lost);
    connect(w_KillTimer, &QTimer::timeout, this, [this] { KillTimer_Action(); });
    connect(w_Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });

    // Runs after every widget above exists, since the chain names each of them.
    setFocusOrder();

    // Open-time adjustments of the controls.
    SerialPortMenu_Open();
    PortCheck_Open();
    PortField_Open();
    StaticText19_Open();
    TesterTermField_Open();
    TesterField_Open();
}

void Window1::setFocusOrder()
{
    // The design's focus order within each page and group box, one page
    // after the other; Tab skips the controls of the pages not shown and
    // those disabled. The band and macro buttons follow their index, not
    // their rows.
    QList<QWidget *> order{w_TabPanel1,
                           w_SerialPortMenu, w_PortCheck, w_PortField, w_RefreshPortButton, w_TestCommunications,
                           w_DefaultButton, w_Browse, w_FolderPath, w_GetRevButton, w_CopyNewFilesButton,
                           w_SendZEVButton, w_StatusField,
                           w_ClearCurrentFaultButton};
    for (QPushButton *band : std::as_const(w_BandSelected))
        order.append(band);
    // The readout fields follow the order fault, voltage, current, temperature, band, power, SWR,
    // not the order the readouts table creates them in.
    order << w_OperStby << w_OnOff << w_CurrentFault << w_PAVoltage << w_PACurrent << w_Temperature << w_Band
          << w_Power << w_SWR;
    order << w_SaveConfig << w_RestoreConfig << w_DisplayFaultTable << w_EditBannerButton;
    order << w_EditMacrosButton << w_TesterField;
    for (QPushButton *macro : std::as_const(w_CommandMacroButton))
        order.append(macro);
    order << w_TesterTermField << w_ClearButton;
    // Links each widget to its predecessor; starting at 1 keeps the chain within the list.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// Only key presses on the watched fields, and focus loss on the port field, get special handling;
// every other event goes to the base class unchanged.
bool Window1::eventFilter(QObject *watched, QEvent *event)
{
    // Focus loss is reported to PortField_LostFocus but not consumed, so the field still gets its
    // normal focus handling.
    if (event->type() == QEvent::FocusOut && watched == w_PortField) {
        PortField_LostFocus();
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return becomes "\r", keypad Enter becomes the single character 0x03 and Tab becomes
        // "\t", so the key handlers can tell these keys apart by text alone.
        QString text = key->text();
        if (key->key() == Qt::Key_Return)
            text = QStringLiteral("\r");
        else if (key->key() == Qt::Key_Enter)
            text = QStringLiteral("\x03");
        else if (key->key() == Qt::Key_Tab)
            text = QStringLiteral("\t");
        // A handler that returns true consumes the key, so the field never sees it.
        if (watched == w_FolderPath && FolderPath_KeyDown(text))
            return true;
        if (watched == w_TesterField && TesterField_KeyDown(text))
            return true;
        if (watched == w_TesterTermField && (key->modifiers() & Qt::ControlModifier)) {
            // Only Ctrl chords are passed on, as the lowercase key name. For example, Ctrl+C gives
            // Qt::Key_C, whose sequence text "C" becomes "c".
            const QString letter = QKeySequence(key->key()).toString().toLower();
            if (TesterTermField_KeyDown(letter))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
