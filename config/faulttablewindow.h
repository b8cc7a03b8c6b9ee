#pragma once

#include "config/faultlog.h"
#include "dialogs/zevdialog.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

class ProgressWheel;
class QCloseEvent;
class QPushButton;
class QTreeWidget;

// The modal window that reads the device's whole EEPROM once when it opens,
// lists the fault log newest first and saves it as a ".ZEVFaultTable" file.
// The reading and the file are FaultLog and FaultTableFile; this window
// shows them.
//
// One instance at a time, made by instance(); a closed window is deleted, so
// the next opening reads the device again. Escape presses "Close".
//
//     FaultTableWindow *window = FaultTableWindow::instance();
//     window->Event_Open();                        // shows it and reads
//     Prompts::instance().runModal(window);
class FaultTableWindow : public ZevDialog
{
    Q_OBJECT
public:
    static FaultTableWindow *instance();
    static bool exists();

    // Where "now" comes from for the file's time stamps; tests fix it. An
    // empty function restores the clock.
    static void setClock(std::function<QDateTime()> clock);

    QTreeWidget *Listbox1() const { return w_Listbox1; }
    ProgressWheel *ProgressWheel1() const { return w_ProgressWheel1; }
    QPushButton *SaveToFileButton() const { return w_SaveToFileButton; }
    QPushButton *PushButton1() const { return w_PushButton1; }

    void SaveToFileButton_Action();
    void PushButton1_Action();
    // Shows the window (modal) over the main window, then reads and lists.
    void Event_Open();
    // Reads the EEPROM, lists the fault log, hides the wheel and enables
    // saving when the whole image was read. A failed read or a ring index
    // outside the ring is reported in a message box; the list then stays
    // empty.
    void Begin();
    // Asks for a file and writes the fault table file from the image read
    // at opening. True when the file was written.
    bool SaveToFile();
    // The suggested file name, with the serial number when it reads back.
    QString CreateTimeStampedFilename();

    // The EEPROM image read at opening: 1024 bytes, or empty when a read
    // failed.
    QByteArray m_buffer;
    const FaultLog &faultLog() const { return m_faultLog; }
    // Why the list is empty, or empty when it is not.
    QString errorText() const { return m_errorText; }
    bool isReading() const { return m_reading; }

public slots:
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    FaultTableWindow();

    void CreateControls();
    void fillList();
    void reportReadFailure();

    QTreeWidget *w_Listbox1 = nullptr;
    ProgressWheel *w_ProgressWheel1 = nullptr;
    QPushButton *w_SaveToFileButton = nullptr;
    QPushButton *w_PushButton1 = nullptr;

    FaultLog m_faultLog;
    QString m_errorText;
    bool m_reading = false;
    bool m_saving = false;
};
