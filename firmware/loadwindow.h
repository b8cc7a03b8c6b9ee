#pragma once

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The modal window that runs a firmware load and shows its course: a log
// that receives every line logged while it is open (Globals routes them
// here while Globals::m_loadingfirmware is true, which holds exactly while
// the window is open), a progress bar and a "Close" button.
//
// 25 ms after it opens, a one-shot timer starts the load of
// VersionedFilename::m_mstrPath from Globals::m_FolderPath on the main
// window's port. A successful load closes the window; after a failure, or
// with the trace on, it stays open with a full bar until the user closes
// it. While the load runs the window cannot be closed (close box, Escape
// or code), because the load runs inside the window's own timer event.
//
// The firmware page starts a load with LoadWindow::runLoad().
class LoadWindow : public QDialog
{
    Q_OBJECT
public:
    // Shows the single instance modally through Prompts::runModal and
    // returns once it has closed: true when the load succeeded, false when
    // it failed or the window was closed before it started.
    static bool runLoad();

    // The single instance, created on first use; after the window has
    // closed the next call creates a fresh one.
    static LoadWindow *instance();
    static bool exists();

    QGroupBox *GroupBox1() const { return w_GroupBox1; }
    QPlainTextEdit *ActivityLog() const { return w_ActivityLog; }
    QProgressBar *ProgressBar1() const { return w_ProgressBar1; }
    QTimer *Timer1() const { return w_Timer1; }
    QPushButton *CloseIt() const { return w_CloseIt; }

    // True from the timer's start of the load until its outcome is shown.
    bool isLoading() const { return mLoading; }
    // The result of the load, once it has returned.
    bool loadSucceeded() const { return mSucceeded; }

    // ---- events ----
    void Event_Open();
    void Event_Close();
    void Timer1_Action();
    void CloseIt_Action();
    void BeginLoad();
    // Control+A/C/X in the log, acting only on a selection; the log's own
    // key handling runs afterwards in every case.
    void ActivityLog_KeyDown(const QString &key);
    // The log's context menu: "Copy", "Cut", "Delete", enabled only with a
    // selection. It pops up without a nested event loop.
    void ActivityLog_MouseDown(const QPoint &position);
    void ActivityLog_TextChange();

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    ~LoadWindow() override;

private:
    LoadWindow();

    bool runLoader();
    void showFinished();

    static QPointer<LoadWindow> s_instance;

    QGroupBox *w_GroupBox1 = nullptr;
    QPlainTextEdit *w_ActivityLog = nullptr;
    QProgressBar *w_ProgressBar1 = nullptr;
    QTimer *w_Timer1 = nullptr;
    QPushButton *w_CloseIt = nullptr;

    bool mOpened = false;
    bool mClosed = false;
    bool mLoading = false;
    bool mSucceeded = false;
};
