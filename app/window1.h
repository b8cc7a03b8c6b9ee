#pragma once

#include "app/portlist.h"
#include "device/linkwatch.h"
#include "device/statusdecoder.h"
#include "firmware/firmwaredownload.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <functional>

class ActivityLog;
class DesignLayout;
class MenuBar1;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPoint;
class QProcess;
class QPushButton;
class QSerialPort;
class QTabWidget;
class SerialLine;
class QTextEdit;
class QTimer;

// The program's main window: one page panel with the pages "Port",
// "Firmware", "Operate", "Configuration" and "Command Tester", the menu bar,
// the one serial port of the program, the status poll and the command
// runner of the firmware download.
//
// Each control is reached through an accessor named after it. Handlers are
// named after the control and the event. The methods are implemented in
// several files by subject: window1.cpp (frame, start-up, shutdown, menus),
// window1_controls.cpp (building the controls, focus order),
// window1_port.cpp (port and folder settings, configuration hand-offs),
// window1_device.cpp (device identity, control enabling, fault tables),
// window1_status.cpp (serial input, poll, decoder, device check, Operate
// page), window1_tester.cpp (command tester and macros),
// window1_firmware.cpp (firmware page) and window1_ftpfetch.cpp (the
// firmware fetch over the program's FTP routines).
class Window1 : public QMainWindow
{
    Q_OBJECT
public:
    // The size the window was drawn at; it never gets smaller.
    static constexpr QSize kDesignSize{600, 540};

    // The single instance, created (and its start-up run) on first use.
    static Window1 *instance();
    // True when the instance exists; never creates it.
    static bool exists();
    // Closes and deletes the instance (tests start each case afresh).
    static void destroyInstance();

    enum class StartupResult { Running, QuitNow, QuitLater };
    // What start-up decided: keep running, quit before the event loop runs
    // (declined agreement), or quit once the event loop has shown the
    // missing-help-folder message.
    StartupResult startupResult() const { return mStartupResult; }
    int startupExitCode() const { return mStartupExitCode; }

    // ---- state values ----
    // Set while start-up or a state switch runs; handlers that would react
    // to the switch's side effects stay quiet. Set it only through
    // QScopedValueRollback so that nested switches restore it.
    bool mStartup = false;
    bool m_Agree = false;
    QStringList mCommandMacroButtonText;
    QStringList mCommandMacroCommandText;
    int m_Port = 0;
    QString m_portName;
    bool bPortFieldChange = false;
    bool m_MyYesWindowResponse = false;
    QByteArray m_strResponse;
    QString hmcuVersion;
    QString strFileName;
    bool bGettingDIR = false;
    bool bConnected = false;

    // ---- controls: "Port" page ----
    QTabWidget *TabPanel1() const { return w_TabPanel1; }
    QLabel *StaticText18() const { return w_StaticText18; }
    QComboBox *SerialPortMenu() const { return w_SerialPortMenu; }
    QCheckBox *PortCheck() const { return w_PortCheck; }
    QLineEdit *PortField() const { return w_PortField; }
    QPushButton *RefreshPortButton() const { return w_RefreshPortButton; }
    QPushButton *TestCommunications() const { return w_TestCommunications; }
    // ---- "Firmware" page ----
    QLabel *StaticText1() const { return w_StaticText1; }
    QGroupBox *GroupBox2() const { return w_GroupBox2; }
    QLineEdit *FolderPath() const { return w_FolderPath; }
    QLabel *StaticText21() const { return w_StaticText21; }
    QPushButton *DefaultButton() const { return w_DefaultButton; }
    QPushButton *Browse() const { return w_Browse; }
    QLabel *StaticText22() const { return w_StaticText22; }
    QGroupBox *CheckNewFilesGroup() const { return w_CheckNewFilesGroup; }
    QPushButton *GetRevButton() const { return w_GetRevButton; }
    QPushButton *CopyNewFilesButton() const { return w_CopyNewFilesButton; }
    QLabel *SerialNumberText() const { return w_SerialNumberText; }
    QGroupBox *DownloadGroup() const { return w_DownloadGroup; }
    QLabel *StaticText5() const { return w_StaticText5; }
    QLabel *StaticText6() const { return w_StaticText6; }
    QLabel *MCUinstalledText() const { return w_MCUinstalledText; }
    QLabel *MCUavailableText() const { return w_MCUavailableText; }
    QPushButton *SendZEVButton() const { return w_SendZEVButton; }
    QLabel *StaticText23() const { return w_StaticText23; }
    QGroupBox *GroupBox1() const { return w_GroupBox1; }
    ActivityLog *StatusField() const { return w_StatusField; }
    // ---- "Operate" page ----
    QLabel *StaticText24() const { return w_StaticText24; }
    QLineEdit *PAVoltage() const { return w_PAVoltage; }
    QLabel *StaticText25() const { return w_StaticText25; }
    QLineEdit *PACurrent() const { return w_PACurrent; }
    QLabel *StaticText26() const { return w_StaticText26; }
    QLineEdit *Temperature() const { return w_Temperature; }
    QLabel *StaticText27() const { return w_StaticText27; }
    QLineEdit *Band() const { return w_Band; }
    QLabel *StaticText28() const { return w_StaticText28; }
    QLineEdit *Power() const { return w_Power; }
    QLabel *StaticText29() const { return w_StaticText29; }
    QLineEdit *SWR() const { return w_SWR; }
    QGroupBox *GroupBox4() const { return w_GroupBox4; }
    QLineEdit *CurrentFault() const { return w_CurrentFault; }
    QLabel *Oper() const { return w_Oper; }
    QGroupBox *GroupBox5() const { return w_GroupBox5; }
    QPushButton *BandSelected(int index) const { return w_BandSelected.at(index); }
    QLabel *Stby() const { return w_Stby; }
    QPushButton *ClearCurrentFaultButton() const { return w_ClearCurrentFaultButton; }
    QPushButton *OperStby() const { return w_OperStby; }
    QPushButton *OnOff() const { return w_OnOff; }
    // ---- "Configuration" page ----
    QPushButton *SaveConfig() const { return w_SaveConfig; }
    QPushButton *RestoreConfig() const { return w_RestoreConfig; }
    QPushButton *DisplayFaultTable() const { return w_DisplayFaultTable; }
    QPushButton *EditBannerButton() const { return w_EditBannerButton; }
    // ---- "Command Tester" page ----
    QLabel *StaticText19() const { return w_StaticText19; }
    QTextEdit *TesterTermField() const { return w_TesterTermField; }
    QLineEdit *TesterField() const { return w_TesterField; }
    QPushButton *EditMacrosButton() const { return w_EditMacrosButton; }
    QPushButton *CommandMacroButton(int index) const { return w_CommandMacroButton.at(index); }
    QPushButton *ClearButton() const { return w_ClearButton; }
    // ---- non-visual members ----
    QProcess *MyShell() const { return w_MyShell; }
    QSerialPort *Serial1() const { return w_Serial1; }
    // Opens, closes and watches Serial1.
    SerialLine *serialLine() const { return mSerialLine; }
    QTimer *KillTimer() const { return w_KillTimer; }
    QTimer *Timer1() const { return w_Timer1; }
    // ---- menu entries ----
    QAction *FileQuit() const;
    QAction *ViewTraceMenu() const;
    QAction *WindowMinimize() const;
    QAction *WindowZoom() const;
    QAction *WindowSettodefaultposition() const;
    QAction *HelpZEVUtilHelp() const;
    QAction *HelpReleaseNotes() const;
    QAction *HelpAboutZEVUtil() const;
    QAction *BrowserHelp() const;
    MenuBar1 *menuBar1() const { return w_MenuBar1; }

    // ---- window events (window1.cpp) ----
    void Event_Open();
    void Event_Close();
    bool Event_KeyDown(const QString &key, bool menuShortcutHeld);
    void KillTimer_Action();

    // ---- menu commands (window1.cpp) ----
    bool _ViewTraceMenu_Action();
    bool _WindowMinimize_Action();
    bool _WindowZoom_Action();
    bool _WindowSettodefaultposition_Action();
    bool _HelpZEVUtilHelp_Action();
    bool _HelpReleaseNotes_Action();
    bool _HelpAboutZEVUtil_Action();
    bool _BrowserHelp_Action();

    // Shows a text in the message window and returns at once.
    void MyMsgBox(const QString &message);
    // Title for a window whose device is not known.
    static QString versionTitle();
    // Width and height of the content area (the window without its menu bar).
    QSize contentSize() const;

    // ---- serial port and folder settings (window1_port.cpp) ----
    void SerialPortMenu_Open();
    void SerialPortMenu_Change();
    void SerialPortMenu_Close();
    void PortCheck_Open();
    void PortCheck_Action();
    void PortField_Open();
    void PortField_TextChange();
    void PortField_LostFocus();
    void RefreshPortButton_Action();
    // A row chosen in the pop-up, also the one already selected (which
    // raises no change): after a loss that asks for the port again.
    void SerialPortMenu_Activated(int index);
    // Serial1 was lost (device unplugged or switched off) and is closed:
    // the poll stops, the window shows no device, one line is logged.
    void Serial1_Lost(const QString &path, const QString &reason);
    // Start-up's serial section: lists the ports and opens the saved one.
    void openSavedPort();
    bool FolderPath_KeyDown(const QString &key);
    void DefaultButton_Action();
    void Browse_Action();
    void CheckFolderPath();
    // ---- configuration page hand-offs (window1_port.cpp) ----
    void SaveConfig_Action();
    void RestoreConfig_Action();
    void DisplayFaultTable_Action();
    void EditBannerButton_Action();

    // ---- live status (window1_status.cpp) ----
    void Serial1_DataAvailable();
    void processZEVdata();
    void Timer1_Action();
    void TabPanel1_Change();
    bool CheckZEVVersion();
    void TestCommunications_Action();
    void OperStby_Action();
    void OnOff_Action();
    void BandSelected_Action(int index);
    void ClearCurrentFaultButton_Action();

    // ---- device link (window1_device.cpp) ----
    bool isZEV900();
    void EnableControls(bool enable);
    void UIElementsEnable(bool enable);
    void CreateFaultArrays();
    // Writes one status query, reads one reply of expectedLength characters
    // (its ';' included) and shows it on the "Operate" page at once.
    void SendCommandParseResponse(const QByteArray &command, int expectedLength);

    // ---- command tester and macros (window1_tester.cpp) ----
    void StaticText19_Open();
    void TesterField_Open();
    // Binds the terminal's context menu (run from TesterField_Open).
    void TesterTermField_Open();
    bool TesterField_KeyDown(const QString &key);
    bool TesterTermField_KeyDown(const QString &key);
    // A contextual click on the terminal: pops up "Copy", "Cut" and
    // "Delete" at pos (viewport coordinates) without waiting.
    void TesterTermField_ContextMenu(const QPoint &pos);
    void ClearButton_Action();
    void EditMacrosButton_Action();
    void CommandMacroButton_Action(int index);
    void ProcessCommandMacro(int index);
    // Shows bytes received on the "Command Tester" page in the terminal.
    void showTesterInput(const QByteArray &bytes);

    // ---- firmware page (window1_firmware.cpp) ----
    void Checklocalfiles();
    void CheckNewVersion();
    void GetRevButton_Action();
    void CopyNewFilesButton_Action();
    void SendZEVButton_Action();
    void DoDownLoad();
    void MyShell_DataAvailable();
    void MyShell_Completed();
    QString GetNewestVersion(const QString &prefix, const QStringList &names, int &index);
    bool HasRequiredFiles();
    bool LoadMcu();
    // The "Copy New Files" run (created by its first use); tests watch it.
    FirmwareDownload *firmwareDownload() const { return mFirmwareDownload; }

    // ---- firmware over the program's own FTP routines (window1_ftpfetch.cpp) ----
    // Fetches the newest firmware file and the release notes from the
    // firmware server when it holds one newer than the local folder, then
    // checks the device again and brings the "Firmware" page up to date.
    // Nothing in the window starts it; the program reaches it from code.
    void DoMacDownload();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Window1();
    ~Window1() override;

    void Layout();
    void CreateControls();
    void setFocusOrder();
    void bindMenuHandlers();
    void applySavedGeometry();
    void createDefaultFolders();
    void whenIdleClose();
    void closeOtherWindows();

    // ---- command tester (window1_tester.cpp) ----
    // Writes a typed command or a macro to the port without waiting.
    void writeTesterCommand(const QByteArray &bytes);
    void scrollTesterToEnd();

    static Window1 *s_instance;

    // ---- firmware page helpers (window1_firmware.cpp) ----
    void firmwareRunFinished(FirmwareDownload::Outcome outcome);
    void holdControlsForFirmwareRun(bool hold);
    FirmwareDownload *mFirmwareDownload = nullptr;
    // Controls disabled for a download, each with its own enabled setting
    // before it (whatever its parents' state).
    QList<QPair<QPointer<QWidget>, bool>> mFirmwareRunHeld;

    // ---- live status helpers (window1_status.cpp) ----
    bool sendPoll();
    void applyStatusReading(const StatusDecoder::Reading &reading);
    void switchToBootLoaderState();
    void highlightBand(int index);
    void setReadoutsStale(bool stale);
    // The "Operate" page's read-outs, fault, band and mode marks as before
    // any device answered.
    void clearReadouts();
    void drainPendingInput();
    void followSensedState();
    bool refuseWrongDevice();
    // The device checks' sensing (RadioState::Refresh with retries) and the
    // version read after a lock-out, with the busy cursor shown: they hold
    // the event loop for up to ten seconds.
    bool senseDevice(int retries);
    bool readVersionsAfterLockOut();
    static bool sendButtonAllowed();
    // The FTP firmware fetch is running: a second call returns at once.
    bool mMacDownloadRunning = false;
    bool deviceLockedOut() const;
    bool refusedWhileLockedOut();
    QString portNameInUse() const;
    QString identityTitle() const;
    // Answers to the poll: silence and power-switch confirmation.
    LinkWatch mLinkWatch;
    // Line speed at which the main firmware last answered; 0 = not known.
    qint32 mMainLineSpeed = 0;

    StartupResult mStartupResult = StartupResult::Running;
    int mStartupExitCode = 0;
    // The start-up stopped at a missing help folder: nothing is saved.
    bool mHelpFolderMissing = false;
    // A close asked for while a state switch ran; carried out once it ends.
    bool mCloseDeferred = false;
    // A configuration tool is writing to the device: closing waits for it.
    bool mToolRunning = false;

    // Port selection: the ports as listed in the pop-up (m_Port indexes
    // this list), and the one way a port is switched.
    QList<SerialPortEntry> mPorts;
    bool switchPort(const QString &path);
    // The port was lost and not opened since: the next open checks the
    // device again and sets up the shown page, as start-up does.
    bool mPortLost = false;
    // A change of the pop-up's row whose activation has not followed yet.
    bool mMenuChangeAwaitsActivation = false;
    void resumeAfterLoss();
    // Closes Serial1 (when open) and forgets its device.
    void closePort();
    // The port in use was closed or switched: the window shows no device
    // (as before a check), its "Operate" read-outs empty, and the poll stops.
    void forgetDevice();
    // What a lost port and a closed one share: state "Unknown", no version,
    // the program's own title, the poll stopped and the shown page's
    // controls set up for no device.
    void showNoDevice();
    // The shown page's controls set up for the device state, the focus
    // left where it is.
    void setUpShownPage();
    void openTypedPath();
    void fillPortMenu();
    // Firmware folder setting.
    void storeFolderPath(const QString &absoluteFolder);
    void runConfigurationTool(bool flushFirst, const std::function<void()> &tool);

    DesignLayout *mDesign = nullptr;
    MenuBar1 *w_MenuBar1 = nullptr;

    QTabWidget *w_TabPanel1 = nullptr;
    QLabel *w_StaticText18 = nullptr;
    QComboBox *w_SerialPortMenu = nullptr;
    QCheckBox *w_PortCheck = nullptr;
    QLineEdit *w_PortField = nullptr;
    QPushButton *w_RefreshPortButton = nullptr;
    QPushButton *w_TestCommunications = nullptr;
    QLabel *w_StaticText1 = nullptr;
    QGroupBox *w_GroupBox2 = nullptr;
    QLineEdit *w_FolderPath = nullptr;
    QLabel *w_StaticText21 = nullptr;
    QPushButton *w_DefaultButton = nullptr;
    QPushButton *w_Browse = nullptr;
    QLabel *w_StaticText22 = nullptr;
    QGroupBox *w_CheckNewFilesGroup = nullptr;
    QPushButton *w_GetRevButton = nullptr;
    QPushButton *w_CopyNewFilesButton = nullptr;
    QLabel *w_SerialNumberText = nullptr;
    QGroupBox *w_DownloadGroup = nullptr;
    QLabel *w_StaticText5 = nullptr;
    QLabel *w_StaticText6 = nullptr;
    QLabel *w_MCUinstalledText = nullptr;
    QLabel *w_MCUavailableText = nullptr;
    QPushButton *w_SendZEVButton = nullptr;
    QLabel *w_StaticText23 = nullptr;
    QGroupBox *w_GroupBox1 = nullptr;
    ActivityLog *w_StatusField = nullptr;
    QLabel *w_StaticText24 = nullptr;
    QLineEdit *w_PAVoltage = nullptr;
    QLabel *w_StaticText25 = nullptr;
    QLineEdit *w_PACurrent = nullptr;
    QLabel *w_StaticText26 = nullptr;
    QLineEdit *w_Temperature = nullptr;
    QLabel *w_StaticText27 = nullptr;
    QLineEdit *w_Band = nullptr;
    QLabel *w_StaticText28 = nullptr;
    QLineEdit *w_Power = nullptr;
    QLabel *w_StaticText29 = nullptr;
    QLineEdit *w_SWR = nullptr;
    QGroupBox *w_GroupBox4 = nullptr;
    QLineEdit *w_CurrentFault = nullptr;
    QLabel *w_Oper = nullptr;
    QGroupBox *w_GroupBox5 = nullptr;
    QVector<QPushButton *> w_BandSelected;
    QLabel *w_Stby = nullptr;
    QPushButton *w_ClearCurrentFaultButton = nullptr;
    QPushButton *w_OperStby = nullptr;
    QPushButton *w_OnOff = nullptr;
    QPushButton *w_SaveConfig = nullptr;
    QPushButton *w_RestoreConfig = nullptr;
    QPushButton *w_DisplayFaultTable = nullptr;
    QPushButton *w_EditBannerButton = nullptr;
    QLabel *w_StaticText19 = nullptr;
    QTextEdit *w_TesterTermField = nullptr;
    QLineEdit *w_TesterField = nullptr;
    QPushButton *w_EditMacrosButton = nullptr;
    QVector<QPushButton *> w_CommandMacroButton;
    QPushButton *w_ClearButton = nullptr;
    QProcess *w_MyShell = nullptr;
    QSerialPort *w_Serial1 = nullptr;
    SerialLine *mSerialLine = nullptr;
    QTimer *w_KillTimer = nullptr;
    QTimer *w_Timer1 = nullptr;
};
