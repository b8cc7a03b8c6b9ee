#include "help/voruravviewer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

QPointer<VorUravViewer> VorUravViewer::s_open;

VorUravViewer::VorUravViewer(const QString &title, const QString &homePage)
    : mBrowser(new QTextBrowser(this))
    , mHomePage(homePage)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mBrowser);
    // Links to other sites go to the desktop's browser.
    mBrowser->setOpenExternalLinks(true);
    s_open = this;
}

void VorUravViewer::openPage(const QString &page)
{
    if (!QFileInfo(page).isFile()) {
        mBrowser->setHtml(QStringLiteral("<p>The help page %1 was not found.</p>").arg(page.toHtmlEscaped()));
        return;
    }
    mBrowser->setSource(QUrl::fromLocalFile(page));
}

VorUravViewer *VorUravViewer::openViewer()
{
    return s_open;
}

void VorUravViewer::closeOpenViewer()
{
    if (s_open)
        s_open->close();
}
