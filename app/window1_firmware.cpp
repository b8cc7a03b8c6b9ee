// The "Firmware" page: folder scan, version comparison, download and load.
// The rules live in firmware/ (FirmwareFolder, FirmwareDownload); these
// methods apply them to the page's controls.
#include "app/window1.h"

#include "dialogs/messagewindow.h"
#include "firmware/firmwarefolder.h"
#include "firmware/firmwareserver.h"
#include "firmware/intelhexfile.h"
#include "firmware/loadwindow.h"
#include "firmware/versionedfilename.h"
#include "foundation/activitylog.h"
#include "foundation/basictext.h"
#include "foundation/globals.h"
#include "foundation/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

namespace {

const QString kUnableToCreateDefault = QStringLiteral(
    "Unable to create default folder.. Something appears to wrong with your hard drive!! You may be out of disk space.");

} // namespace

// ------------------------------------------------------------ folder scan

void Window1::Checklocalfiles()
{
    Prompts &prompts = Prompts::instance();
    if (!FirmwareFolder::isFolder(Globals::m_FolderPath)) {
        prompts.beep();
        prompts.message(QStringLiteral("The firmware folder path is invalid.  It will be set to the default."));
        const QString defaultPath = FirmwareFolder::defaultFolderPath();
        if (defaultPath.isEmpty()) {
            prompts.beep();
            prompts.message(kUnableToCreateDefault);
            return;
        }
        Globals::m_FolderPath = defaultPath;
        QString error;
        if (!FirmwareFolder::makeDefaultFolder(nullptr, &error)) {
            prompts.beep();
            prompts.message(kUnableToCreateDefault, error);
            return;
        }
    }
    {
        const QSignalBlocker block(w_FolderPath);
        w_FolderPath->setText(QString(Globals::m_FolderPath).replace(QLatin1Char(':'), QLatin1Char('/')));
    }
    const QStringList names = FirmwareFolder::fileNames(Globals::m_FolderPath);
    int index = 0;
    hmcuVersion = GetNewestVersion(FirmwareFolder::prefix(), names, index);
    if (hmcuVersion.isEmpty()) {
        w_MCUavailableText->setText(QStringLiteral("Missing"));
        VersionedFilename::m_mstrPath = QStringLiteral("-");
        w_SendZEVButton->setEnabled(false);
    } else {
        w_MCUavailableText->setText(FirmwareFolder::displayVersion(hmcuVersion));
        VersionedFilename::m_mstrPath = names.at(index);
        w_SendZEVButton->setEnabled(true);
    }
}

QString Window1::GetNewestVersion(const QString &prefix, const QStringList &names, int &index)
{
    return FirmwareFolder::GetNewestVersion(prefix, names, index);
}

bool Window1::HasRequiredFiles()
{
    return VersionedFilename::m_mstrPath != QLatin1String("-");
}

void Window1::CheckNewVersion()
{
    if (!FirmwareFolder::isNewerAvailable(w_MCUinstalledText->text(), w_MCUavailableText->text())
        || Globals::isFirmwareStatus(QStringLiteral("Unknown")))
        return;
    // During start-up, and with the device in its boot loader, the log
    // line alone reports it.
    if (Globals::isFirmwareStatus(QStringLiteral("Main")) && !mStartup) {
        Prompts::instance().beep();
        MessageWindow::showNotice();
    }
    Globals::SetStatusText(QStringLiteral("New firmware is available for your ZEV"), false);
}

void Window1::GetRevButton_Action()
{
    w_GetRevButton->setEnabled(false);
    Checklocalfiles();
    CheckZEVVersion();
    CheckNewVersion();
    w_GetRevButton->setEnabled(true);
}

// --------------------------------------------------------------- download

void Window1::CopyNewFilesButton_Action()
{
    if (mFirmwareDownload && mFirmwareDownload->isRunning())
        return;
    w_CopyNewFilesButton->setEnabled(false);
    Checklocalfiles();
    w_StatusField->scrollToEnd();
    // The run goes on in the event loop; its end enables the button again.
    DoDownLoad();
}

void Window1::DoDownLoad()
{
    if (!mFirmwareDownload) {
        // Owned by the button's group box, so that it ends (and stops curl)
        // before the command runner it drives is destroyed with the window.
        mFirmwareDownload = new FirmwareDownload(w_MyShell, w_CheckNewFilesGroup);
        mFirmwareDownload->setHexCheck(IntelHexFile::isValidFile);
        connect(mFirmwareDownload, &FirmwareDownload::statusText, this,
                [](const QString &text, bool verbose) { Globals::SetStatusText(text, verbose); });
        connect(mFirmwareDownload, &FirmwareDownload::finished, this,
                [this](FirmwareDownload::Outcome outcome) { firmwareRunFinished(outcome); });
    }
    if (mFirmwareDownload->isRunning())
        return;
    holdControlsForFirmwareRun(true);
    w_CopyNewFilesButton->repaint();
    bGettingDIR = true;
    bConnected = false;
    FirmwareDownload::Settings settings;
    settings.serverAddress = FirmwareServer::m_Address;
    settings.folderPath = Globals::m_FolderPath;
    settings.localVersion = hmcuVersion;
    mFirmwareDownload->start(settings);
}

void Window1::MyShell_DataAvailable()
{
    if (!mFirmwareDownload)
        return;
    mFirmwareDownload->readOutput();
    bGettingDIR = mFirmwareDownload->bGettingDIR();
    bConnected = mFirmwareDownload->bConnected();
    w_StatusField->scrollToEnd();
}

void Window1::MyShell_Completed()
{
    // The download follows curl's end itself: it checks the exit status
    // and the file before anything is kept.
}

void Window1::firmwareRunFinished(FirmwareDownload::Outcome outcome)
{
    bGettingDIR = false;
    bConnected = mFirmwareDownload->bConnected();
    strFileName = mFirmwareDownload->strFileName();
    holdControlsForFirmwareRun(false);

    using Outcome = FirmwareDownload::Outcome;
    if (outcome != Outcome::BadServerAddress && outcome != Outcome::ListingFailed) {
        // Read the device again and show what the folder now holds.
        const bool refreshed = senseDevice(2);
        if (refuseWrongDevice()) {
            w_CopyNewFilesButton->setEnabled(true);
            return;
        }
        if (Globals::isFirmwareStatus(QStringLiteral("Unknown")))
            Globals::SetStatusText(QStringLiteral("ZEV is not responding."), false);
        else if (Globals::isFirmwareStatus(QStringLiteral("Bootloader")))
            Globals::SetStatusText(QStringLiteral("ZEV waiting for power button or firmware load. RS-232 speed ")
                                       + BasicText::Format(Globals::m_dwBaudRate, QStringLiteral("#####"))
                                       + QStringLiteral(" bit/s"),
                                   false);
        w_MCUinstalledText->setText(refreshed ? Globals::m_strMcuVersion : QStringLiteral("---"));
        // The page shows what the folder now holds whether or not the
        // device answered; only the comparison needs the device's version.
        Checklocalfiles();
        if (refreshed)
            CheckNewVersion();
    }
    w_CopyNewFilesButton->setEnabled(true);
    Globals::SetStatusText(QStringLiteral("Ready"), false);
}

void Window1::holdControlsForFirmwareRun(bool hold)
{
    if (!hold) {
        for (const auto &held : std::as_const(mFirmwareRunHeld)) {
            if (held.first)
                held.first->setEnabled(held.second);
        }
        mFirmwareRunHeld.clear();
        return;
    }
    // Every control that talks to the device or changes the firmware
    // folder waits for the download's end, and the pages stay where they
    // are, so that no page change enables its controls meanwhile. The
    // window itself stays live: the log grows, scrolls and can be copied.
    QList<QWidget *> controls{w_TabPanel1->tabBar(), w_SerialPortMenu, w_PortCheck, w_PortField,
                              w_RefreshPortButton, w_TestCommunications, w_FolderPath, w_DefaultButton,
                              w_Browse, w_GetRevButton, w_CopyNewFilesButton, w_SendZEVButton,
                              w_ClearCurrentFaultButton, w_OperStby, w_OnOff, w_SaveConfig, w_RestoreConfig,
                              w_DisplayFaultTable, w_EditBannerButton, w_TesterField, w_EditMacrosButton};
    for (QPushButton *band : std::as_const(w_BandSelected))
        controls.append(band);
    for (QPushButton *macro : std::as_const(w_CommandMacroButton))
        controls.append(macro);
    // Each control's own setting is kept, not whether it shows enabled: a
    // control on a page whose group is disabled (the band buttons before
    // "Operate" was first shown) shows disabled while its own setting is
    // on, and giving it back as switched off would leave it dead once its
    // group comes on.
    mFirmwareRunHeld.clear();
    for (QWidget *control : std::as_const(controls)) {
        mFirmwareRunHeld.append({QPointer<QWidget>(control), control->isEnabledTo(control->parentWidget())});
        control->setEnabled(false);
    }
}

// ------------------------------------------------------------------ load

void Window1::SendZEVButton_Action()
{
    w_SendZEVButton->setEnabled(false);
    // Only the main firmware is asked who it is; after a refusal every
    // device control stays disabled.
    if (refuseWrongDevice())
        return;
    Checklocalfiles();
    if (!HasRequiredFiles()) {
        Prompts::instance().message(
            QStringLiteral("A required firmware file is missing.\n\nCopy new files from Quorvane server."));
    } else {
        w_StatusField->scrollToEnd();
        Globals::SetStatusText(QStringLiteral("Loading firmware from ") + Globals::m_FolderPath, false);
        LoadMcu();
    }
    Globals::SetStatusText(QStringLiteral("Ready"), false);
    w_SendZEVButton->setEnabled(true);
    QCoreApplication::processEvents();
}

bool Window1::LoadMcu()
{
    // Returns once the load window has closed, whatever the load's outcome.
    LoadWindow::runLoad();
    return true;
}
