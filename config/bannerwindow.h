#pragma once

#include "config/poweronbanner.h"
#include "dialogs/zevdialog.h"

#include <QString>

class ProgressWheel;
class QCloseEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The modal window in which the user reads, edits and writes the device's
// power-on banner (PowerOnBanner). The field opens with the banner exactly
// as the device holds it (PowerOnBanner::displayForm: letter case kept,
// bytes outside printable ASCII as visible escapes) and counts as unchanged:
// Save then writes nothing. From the first edit on the escapes are gone and
// the field takes at most eight printable ASCII characters, in upper case;
// Save writes what the user typed. Control+S saves.
//
// One instance at a time, made by instance(); a closed window is deleted, so
// the next opening reads the banner again. Escape presses "Cancel". Closing
// enables the main window's "Edit Power On Banner" button.
//
//     BannerWindow *window = BannerWindow::instance();
//     window->Event_Open();                        // shows it and reads
//     Prompts::instance().runModal(window);
class BannerWindow : public ZevDialog
{
    Q_OBJECT
public:
    static BannerWindow *instance();
    static bool exists();

    // The banner as shown when the window opened (its display form).
    QString strOriginalText;

    QGroupBox *GroupBox1() const { return w_GroupBox1; }
    QLabel *StaticText2() const { return w_StaticText2; }
    ProgressWheel *ProgressWheel1() const { return w_ProgressWheel1; }
    QLabel *StaticText1() const { return w_StaticText1; }
    QLineEdit *EditField1() const { return w_EditField1; }
    QPushButton *SaveButton() const { return w_SaveButton; }
    QPushButton *CancelButton() const { return w_CancelButton; }

    // True when the key is taken here: every key typed with Control held
    // (Control+S presses Save first).
    bool EditField1_KeyDown(const QKeyEvent &event);
    void EditField1_TextChange();
    void SaveButton_Action();
    void CancelButton_Action();
    // Shows the window (modal), reads the banner into the field. A failed
    // read is reported and leaves Save disabled, so that an empty field can
    // never be written over a banner that was not read.
    void Event_Open();
    void Event_Close();

    // See PowerOnBanner::read and PowerOnBanner::write.
    bool ReadPowerOnBanner(QByteArray *field, QString *errorText = nullptr);
    bool WritePowerOnBanner(const QString &banner, QString *errorText = nullptr);

    // Whether the banner was read when the window opened.
    bool bannerWasRead() const { return m_bannerRead; }
    // Whether the user has changed the field since it showed the banner.
    bool bannerEdited() const { return m_edited; }

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    BannerWindow();

    void CreateControls();
    // Shows the device's bytes in the field, unchanged; the field widens
    // while escapes make the text longer than the banner.
    void showBanner(const QByteArray &field);

    QGroupBox *w_GroupBox1 = nullptr;
    QLabel *w_StaticText2 = nullptr;
    ProgressWheel *w_ProgressWheel1 = nullptr;
    QLabel *w_StaticText1 = nullptr;
    QLineEdit *w_EditField1 = nullptr;
    QPushButton *w_SaveButton = nullptr;
    QPushButton *w_CancelButton = nullptr;

    PowerOnBanner::Shown m_shown;
    QRect m_fieldRect;
    bool m_edited = false;
    bool m_bannerRead = false;
    bool m_busy = false;
    bool m_closed = false;
};
