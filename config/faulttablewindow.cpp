#include "config/faulttablewindow.h"

#include "config/faulttablefile.h"
#include "device/eepromcommands.h"
#include "dialogs/progresswheel.h"
#include "foundation/atomicfile.h"
#include "foundation/filetypes1.h"
#include "foundation/globals.h"
#include "foundation/mainwindowhandle.h"
#include "foundation/prompts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>

namespace {

QPointer<FaultTableWindow> s_instance;
std::function<QDateTime()> s_clock;

constexpr QSize kWindowSize(640, 385);
constexpr int kButtonHeight = 30;
// The window opens centred over the main window, then this much lower.
constexpr int kDropBelowCentre = 40;
constexpr int kBandColumn = 2;

QDateTime now()
{
    const QDateTime at = s_clock ? s_clock() : QDateTime::currentDateTime();
    // The file shows whole seconds; the name and the first line must agree.
    return QDateTime(at.date(), QTime(at.time().hour(), at.time().minute(), at.time().second()));
}

QString dialogFolder()
{
    if (QFileInfo(Globals::m_FaultFolderPath).isDir())
        return Globals::m_FaultFolderPath;
    // No folder chosen yet: the one made at start-up for fault tables.
    const QString standard = QDir(QDir::homePath()).filePath(QStringLiteral("Quorvane/ZEV_Fault_Tables"));
    return QFileInfo(standard).isDir() ? standard : QDir::homePath();
}

} // namespace

FaultTableWindow *FaultTableWindow::instance()
{
    if (!exists())
        s_instance = new FaultTableWindow();
    return s_instance;
}

bool FaultTableWindow::exists()
{
    return s_instance && !s_instance->isClosed();
}

void FaultTableWindow::setClock(std::function<QDateTime()> clock)
{
    s_clock = std::move(clock);
}

FaultTableWindow::FaultTableWindow()
    : ZevDialog(kWindowSize, Frame::TitledMinimise)
{
    setObjectName(QStringLiteral("FaultTableWindow"));
    setWindowTitle(QStringLiteral("Fault Table (Newest Entry at Top)"));
    // Modal from its first showing: a window shown before it is made modal
    // stays modeless.
    setWindowModality(Qt::ApplicationModal);
    CreateControls();
}

void FaultTableWindow::CreateControls()
{
    w_Listbox1 = new QTreeWidget(this);
    w_Listbox1->setObjectName(QStringLiteral("Listbox1"));
    w_Listbox1->setGeometry(20, 14, 600, 329);
    w_Listbox1->setColumnCount(5);
    w_Listbox1->setHeaderLabels({QStringLiteral("Timestamp"), QStringLiteral("Fault Code"), QStringLiteral("Band"),
                                 QStringLiteral("Data"), QStringLiteral("Description")});
    w_Listbox1->setRootIsDecorated(false);
    w_Listbox1->setUniformRowHeights(true);
    w_Listbox1->setItemsExpandable(false);
    w_Listbox1->setSortingEnabled(false);
    w_Listbox1->setSelectionMode(QAbstractItemView::SingleSelection);
    w_Listbox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    w_Listbox1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QHeaderView *header = w_Listbox1->header();
    header->setSectionsMovable(false);
    header->setStretchLastSection(true);
    const int widths[] = {90, 90, 50, 50};
    for (int column = 0; column < 4; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, widths[column]);
    }

    // Over the middle of the list while the EEPROM is read; placed in the
    // list's own pixels.
    w_ProgressWheel1 = new ProgressWheel(w_Listbox1);
    w_ProgressWheel1->setObjectName(QStringLiteral("ProgressWheel1"));
    w_ProgressWheel1->setGeometry(312 - 20, 170 - 14, 32, 32);

    w_SaveToFileButton = addButton(QStringLiteral("Save to File"), QRect(405, 354, 97, 20));
    w_SaveToFileButton->setObjectName(QStringLiteral("SaveToFileButton"));
    w_SaveToFileButton->setEnabled(false);
    w_PushButton1 = addButton(QStringLiteral("Close"), QRect(523, 354, 97, 20));
    w_PushButton1->setObjectName(QStringLiteral("PushButton1"));
    setCancelButton(w_PushButton1);

    setTabOrder(w_Listbox1, w_SaveToFileButton);
    setTabOrder(w_SaveToFileButton, w_PushButton1);

    connect(w_SaveToFileButton, &QPushButton::clicked, this, [this] { SaveToFileButton_Action(); });
    connect(w_PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
}

void FaultTableWindow::Event_Open()
{
    setPushButtonHeights(kButtonHeight);
    if (const QWidget *main = MainWindowHandle::widget()) {
        centreOver(main);
        move(int(main->x() + main->width() / 2.0 - width() / 2.0), y() + kDropBelowCentre);
    }
    show();
    Begin();
}

void FaultTableWindow::Begin()
{
    m_buffer.clear();
    m_faultLog = FaultLog();
    m_errorText.clear();
    w_Listbox1->clear();
    w_SaveToFileButton->setEnabled(false);
    w_ProgressWheel1->show();
    {
        // The window cannot close while its reads run (see closeEvent), and
        // user input stays queued while the layer waits.
        QScopedValueRollback<bool> reading(m_reading, true);
        QByteArray image;
        QString error;
        if (FaultLog::readFromDevice(&image, &error)) {
            m_buffer = image;
            if (!m_faultLog.decode(m_buffer))
                m_errorText = m_faultLog.errorString();
        } else {
            m_errorText = error;
        }
    }
    fillList();
    w_ProgressWheel1->hide();
    // Only a whole image is worth a file; one with an index outside the
    // ring still is, since its records show what the EEPROM holds.
    w_SaveToFileButton->setEnabled(m_buffer.size() == FaultLog::kEepromSize);
    reportReadFailure();
}

void FaultTableWindow::fillList()
{
    const QSignalBlocker block(w_Listbox1);
    w_Listbox1->clear();
    QList<QTreeWidgetItem *> rows;
    for (const FaultLog::Entry &entry : m_faultLog.entries()) {
        // The band texts are padded on the left to line up in the file's
        // fixed-width font; in the list's proportional font blanks do not
        // line up digits, so the cell holds the bare text, right-aligned.
        auto *row = new QTreeWidgetItem({entry.timeText(), entry.codeText(), entry.bandText().trimmed(),
                                         entry.dataText(), entry.description()});
        row->setTextAlignment(kBandColumn, Qt::AlignRight | Qt::AlignVCenter);
        rows.append(row);
    }
    w_Listbox1->addTopLevelItems(rows);
}

void FaultTableWindow::reportReadFailure()
{
    if (m_errorText.isEmpty())
        return;
    if (m_buffer.isEmpty())
        Prompts::instance().message(QStringLiteral("Unable to read the fault log from the ZEV."), m_errorText);
    else
        Prompts::instance().message(QStringLiteral("The fault log cannot be listed."), m_errorText);
}

void FaultTableWindow::SaveToFileButton_Action()
{
    SaveToFile();
}

void FaultTableWindow::PushButton1_Action()
{
    close();
}

QString FaultTableWindow::CreateTimeStampedFilename()
{
    const QDateTime when = now();
    const bool hasSerialNumber = Globals::isFirmwareStatus(QStringLiteral("Main")) && SaveRestoreQ8Config::GetSerialNumber();
    return FaultTableFile::suggestedFileName(when, hasSerialNumber, Globals::m_SerialNumber);
}

bool FaultTableWindow::SaveToFile()
{
    if (m_saving || m_buffer.size() != FaultLog::kEepromSize)
        return false;
    QScopedValueRollback<bool> saving(m_saving, true);
    QPointer<FaultTableWindow> alive(this);

    const QString name = CreateTimeStampedFilename();
    const QString path = Prompts::instance().saveFile(
        QStringLiteral("Save As"), dialogFolder(), name,
        FileTypes1::dialogFilter(FileTypes1::ZEVFaultTableFile().name));
    if (path.isEmpty() || !alive)
        return false;
    // The next dialog opens in the folder of this file.
    Globals::m_FaultFolderPath = QFileInfo(path).absolutePath() + QLatin1Char('/');

    FaultTableFile file;
    file.savedAt = now();
    file.utilityVersion = QCoreApplication::applicationVersion();
    file.firmwareVersion = Globals::m_strMcuVersion;
    file.hasSerialNumber = SaveRestoreQ8Config::GetSerialNumber();
    file.serialNumber = file.hasSerialNumber ? Globals::m_SerialNumber : 0;
    file.eeprom = m_buffer;

    QString error;
    const QByteArray bytes = file.toBytes(&error);
    if (bytes.isEmpty() || !AtomicFile::write(path, bytes, &error)) {
        Globals::SetStatusText(QStringLiteral("Fault table was not saved - ") + error, false);
        Prompts::instance().message(QStringLiteral("Unable to save the fault table to ") + QDir::toNativeSeparators(path),
                                    error);
        return false;
    }
    Globals::SetStatusText(QStringLiteral("Fault table saved to ") + QDir::toNativeSeparators(path), false);
    return true;
}

void FaultTableWindow::done(int result)
{
    if (m_reading || m_saving)
        return;
    ZevDialog::done(result);
}

void FaultTableWindow::closeEvent(QCloseEvent *event)
{
    // Deleting the window inside its own reading or saving would pull the
    // image from under them.
    if (m_reading || m_saving) {
        event->ignore();
        return;
    }
    ZevDialog::closeEvent(event);
}
