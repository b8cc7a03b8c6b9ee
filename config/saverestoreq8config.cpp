// The configuration save and restore of SaveRestoreQ8Config: dialogs,
// progress and device traffic around the ".ZEVConfig" file (ConfigFile).
#include "config/saverestoreq8config.h"

#include "config/configfile.h"
#include "device/devicelink.h"
#include "device/radiostate.h"
#include "device/serialexchange.h"
#include "dialogs/progresswin.h"
#include "foundation/atomicfile.h"
#include "foundation/basictext.h"
#include "foundation/clock.h"
#include "foundation/filetypes1.h"
#include "foundation/globals.h"
#include "foundation/mainwindowhandle.h"
#include "foundation/prompts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace SaveRestoreQ8Config {

namespace {

constexpr quint8 kPage = 0;
// The device hears nothing for a moment while it restarts, and a sensing
// attempt that finds no answer costs a pass over all four line speeds: give
// it time first, then as many attempts as after a firmware load.
constexpr int kRestartWaitMs = 1000;
constexpr int kSenseRetriesAfterReset = 10;

const QString kMain = QStringLiteral("Main");

// The progress window for the length of one save or restore: placed
// beside the main window, repainted after every change (the tool does not
// return to the event loop between its steps) and closed at the end.
class Progress
{
public:
    Progress(const QString &title, const QString &label)
    {
        m_window = ProgressWin::instance();
        m_window->setLabelText(label);
        m_window->setValue(0);
        if (const QWidget *main = MainWindowHandle::widget())
            m_window->move(main->x() + 175, main->y() + 150);
        m_window->show();
        m_window->setTextAlign(0);
        m_window->setWindowTitle(title);
        repaint();
    }
    ~Progress()
    {
        if (m_window)
            m_window->close();
    }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void setLabel(const QString &text)
    {
        if (m_window)
            m_window->setLabelText(text);
        repaint();
    }
    void setMaximum(int maximum)
    {
        if (m_window)
            m_window->setMaximum(maximum);
        repaint();
    }
    void setValue(int value)
    {
        if (m_window)
            m_window->setValue(value);
        repaint();
    }
    int value() const { return m_window ? m_window->value() : 0; }

private:
    void repaint()
    {
        if (m_window)
            m_window->Refresh();
        if (QWidget *main = MainWindowHandle::widget())
            main->repaint();
    }

    QPointer<ProgressWin> m_window;
};

QString dialogFolder()
{
    return QFileInfo(Globals::m_ConfigFolderPath).isDir() ? Globals::m_ConfigFolderPath : QString();
}

void rememberFolder(const QString &path)
{
    Globals::m_ConfigFolderPath = QFileInfo(path).absolutePath() + QLatin1Char('/');
}

// The open dialog offers configuration files only: the restore refuses any
// other name.
QString configurationFilter()
{
    return FileTypes1::dialogFilter(FileTypes1::ZEVConfigFile().name);
}

QString addressText(quint8 address)
{
    return Globals::Hex2(kPage) + QLatin1Char(' ') + Globals::Hex2(address);
}

// Reads the image from the device and writes the file; false with the
// reason for the status line.
bool saveTo(const QString &path, QString *reason)
{
    if (!Globals::isFirmwareStatus(kMain)) {
        *reason = QStringLiteral("The ZEV is not running its main firmware.");
        return false;
    }
    Globals::SetStatusText(QStringLiteral("Saving ZEV Configuration"), false);
    Progress progress(QStringLiteral("Saving Configuration"), QStringLiteral("Saving ZEV Configuration"));

    ConfigFile file;
    const QDateTime now = QDateTime::currentDateTime();
    file.savedAt = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    file.utilityVersion = QCoreApplication::applicationVersion();
    file.firmwareVersion = Globals::m_strMcuVersion;
    file.hasSerialNumber = GetSerialNumber();
    file.serialNumber = file.hasSerialNumber ? Globals::m_SerialNumber : 0;

    progress.setMaximum(ConfigFile::kImageSize);
    for (int block = 0; block < ConfigFile::kBlockCount; ++block) {
        const auto address = quint8(block * ConfigFile::kBlockSize);
        QByteArray data;
        QString error;
        if (!ReadEeprom(kPage, address, ConfigFile::kBlockSize, &data, &error)
            || data.size() != ConfigFile::kBlockSize) {
            if (error.isEmpty())
                error = QStringLiteral("The reply did not hold 32 bytes.");
            Prompts::instance().message(QStringLiteral("*Unable to read EEPROM address ") + addressText(address), error);
            *reason = QStringLiteral("Unable to read EEPROM address ") + addressText(address) + QStringLiteral(": ")
                + error;
            return false;
        }
        file.image.replace(address, ConfigFile::kBlockSize, data);
        progress.setValue(address + ConfigFile::kBlockSize);
    }
    LeaveHiddenCommandMode();

    QString error;
    if (!AtomicFile::write(path, file.toBytes(), &error)) {
        *reason = QStringLiteral("Error writing %1: %2").arg(QDir::toNativeSeparators(path), error);
        return false;
    }
    return true;
}

// The refusal of a file that must not be restored, in the words the user
// knows for the cases that always had a message.
void showRefusal(const ConfigFile &file)
{
    Prompts &prompts = Prompts::instance();
    switch (file.error()) {
    case ConfigFile::Error::NoCrcLine:
        prompts.message(QStringLiteral("The configuration file is incomplete.\n\n"
                                       "Cannot restore from an incomplete configuration file."));
        break;
    case ConfigFile::Error::MalformedCrcLine:
        prompts.message(QStringLiteral("The configuration file is incomplete\n"
                                       "as written. Cannot restore from an incomplete \n"
                                       "configuration file."));
        break;
    case ConfigFile::Error::CrcMismatch:
        prompts.message(file.errorString());
        prompts.message(QStringLiteral("The configuration file has been modified since it\n"
                                       "as written. Cannot restore from a modified \n"
                                       "configuration file."));
        break;
    case ConfigFile::Error::LineAfterCrcLine:
        prompts.message(QStringLiteral("The configuration file has been altered after it was saved.\n\n"
                                       "Cannot  restore from a modified configuration file."));
        break;
    default:
        prompts.message(file.errorString() + QStringLiteral("\nRestore canceled."));
        break;
    }
}

// Whether the file may go into the connected unit: a file saved from
// another unit is restored only when the user says so.
bool confirmUnit(const ConfigFile &file)
{
    if (!file.hasSerialNumber && !file.hasQ8SerialNumber)
        return true;
    if (!GetSerialNumber()) {
        Prompts::instance().message(
            QStringLiteral("The serial number of the connected ZEV could not be read.\nRestore canceled."));
        return false;
    }
    if (file.hasQ8SerialNumber) {
        if (file.q8SerialNumber == Globals::m_SerialNumber)
            return true;
        Prompts::instance().message(QStringLiteral("The Serial Number within the restore file\n"
                                                   "does not match the Serial Number of your Q8.\n"
                                                   "Restore cannot continue."));
        return false;
    }
    if (file.serialNumber == Globals::m_SerialNumber)
        return true;
    const QString fiveDigits = QStringLiteral("00000");
    const Prompts::Answer answer = Prompts::instance().question(
        QStringLiteral("This configuration was saved from the ZEV with serial number %1, "
                       "but the connected ZEV has serial number %2.")
            .arg(BasicText::Format(double(file.serialNumber), fiveDigits),
                 BasicText::Format(double(Globals::m_SerialNumber), fiveDigits)),
        QStringLiteral("Restore the other unit's configuration into this ZEV?"), Prompts::Buttons::YesNo,
        // Another unit's settings must not go in on a stray Return.
        Prompts::Answer::No);
    return answer == Prompts::Answer::Yes;
}

// Writes the image block by block and restarts the device only when it
// holds every byte of the file. Each write is confirmed by reading its
// block back (WriteEeprom), so every block is read once and the whole image
// is known to be in place when the last write is confirmed.
bool writeImage(const ConfigFile &file, Progress &progress)
{
    const QString notRestarted = QStringLiteral("The ZEV was not restarted. Its configuration may now be "
                                                "incomplete: restore a configuration file again.");
    progress.setValue(0);
    progress.setLabel(QStringLiteral("Restoring configuration"));
    progress.setMaximum(ConfigFile::kBlockCount);
    for (int block = 0; block < ConfigFile::kBlockCount; ++block) {
        const auto address = quint8(block * ConfigFile::kBlockSize);
        progress.setValue(progress.value() + 1);
        QString error;
        if (!WriteEeprom(kPage, address, file.image.mid(address, ConfigFile::kBlockSize), &error)) {
            Prompts::instance().message(QStringLiteral("The ZEV did not accept block %1 of the configuration "
                                                       "(addresses %2).")
                                            .arg(block + 1)
                                            .arg(ConfigFile::blockRange(block)),
                                        error + QLatin1Char('\n') + notRestarted);
            return false;
        }
    }

    progress.setMaximum(0);
    progress.setLabel(QStringLiteral("Resetting MCU"));
    QString error;
    // The EEPROM holds the file's bytes whether or not the restart goes out;
    // they take effect when the device next starts.
    if (!ResetMcu(&error))
        Globals::SetStatusText(QStringLiteral("The ZEV could not be restarted: ") + error, false);
    Clock::Sleep(100);
    // Whatever the restarting device sent is no answer to anything.
    if (QSerialPort *port = DeviceLink::mainWindowPort())
        SerialExchange(port).flushInput();
    Clock::DoEvents(kRestartWaitMs);
    if (!RadioState::Refresh(kSenseRetriesAfterReset))
        Globals::SetStatusText(QStringLiteral("ZEV is not responding."), false);
    return true;
}

// Reads and checks the whole file once, then writes what was checked.
bool restoreFrom(const QString &path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        Globals::SetStatusText(QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(path),
                                                                          input.errorString()), false);
        return false;
    }
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        Globals::SetStatusText(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path),
                                                                          input.errorString()), false);
        return false;
    }
    input.close();
    if (!Globals::isFirmwareStatus(kMain))
        return false;

    Globals::SetStatusText(QStringLiteral("Verifying configuration file"), true);
    Progress progress(QStringLiteral("Restoring Configuration"), QStringLiteral("Verifying configuration file"));
    Globals::m_dwCrc32 = 0;
    ConfigFile file;
    if (!file.read(bytes)) {
        showRefusal(file);
        return false;
    }
    if (!confirmUnit(file))
        return false;
    Globals::SetStatusText(QStringLiteral("Restoring configuration"), false);
    return writeImage(file, progress);
}

} // namespace

void CalcCrc32(const QByteArray &text)
{
    Globals::m_dwCrc32 = ConfigFile::crc32(text, Globals::m_dwCrc32);
}

QString CreateTimeStampedFilename()
{
    const QDateTime now = QDateTime::currentDateTime();
    QString name;
    if (Globals::isFirmwareStatus(kMain) && GetSerialNumber())
        name = QStringLiteral("SN") + BasicText::Format(double(Globals::m_SerialNumber), QStringLiteral("00000"))
            + QLatin1Char('.');
    return name + now.toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + QStringLiteral(".ZEVConfig");
}

bool Save()
{
    Globals::m_dwCrc32 = 0;
    const QString suggested = CreateTimeStampedFilename();
    const QString path = Prompts::instance().saveFile(QStringLiteral("Save As"), dialogFolder(), suggested,
                                                      configurationFilter());
    if (path.isEmpty())
        return false;
    rememberFolder(path);
    QString reason;
    const bool saved = saveTo(path, &reason);
    Globals::SetStatusText(saved ? QStringLiteral("Configuration was saved")
                                 : QStringLiteral("Configuration was not saved - ") + reason,
                           false);
    return saved;
}

bool Restore()
{
    const QString path = Prompts::instance().openFile(QStringLiteral("Select ZEVConfig file"), dialogFolder(),
                                                      configurationFilter());
    if (path.isEmpty())
        return false;
    rememberFolder(path);
    if (QFileInfo(path).fileName().right(9).compare(QLatin1String("ZEVConfig"), Qt::CaseInsensitive) != 0) {
        Prompts::instance().message(QStringLiteral("This is not a valid ZEVConfig file!\nRestore canceled."));
        return false;
    }
    const bool restored = restoreFrom(path);
    Globals::SetStatusText(restored ? QStringLiteral("Configuration was restored")
                                    : QStringLiteral("Configuration was not restored"),
                           false);
    return restored;
}

} // namespace SaveRestoreQ8Config
