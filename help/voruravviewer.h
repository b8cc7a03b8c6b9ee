#pragma once

#include <QPointer>
#include <QWidget>

class QTextBrowser;

// The help viewer: a window that shows the help folder's pages.
class VorUravViewer : public QWidget
{
    Q_OBJECT
public:
    VorUravViewer(const QString &title, const QString &homePage);

    void openPage(const QString &page);
    QTextBrowser *browser() const { return mBrowser; }

    static VorUravViewer *openViewer();
    static void closeOpenViewer();

private:
    QTextBrowser *mBrowser;
    QString mHomePage;
    static QPointer<VorUravViewer> s_open;
};
