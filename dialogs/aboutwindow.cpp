/*
 * Keeps at most one About window, held by a guarded pointer that becomes null when the window is
 * deleted. instance() builds the window and runs Event_Open once, and showWindow() shows it
 * modeless and brings it to the front. A closed window counts as absent, so the next call builds a
 * new one. The licence button sets Globals::fileToDisplay before asking LicenseView for its
 * window. A press and then a release taken by the window itself closes it.
 */
#include "dialogs/aboutwindow.h"

#include "dialogs/apppictures.h"
#include "dialogs/designfont.h"
#include "dialogs/licenseview.h"
#include "foundation/globals.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

QPointer<AboutWindow> s_instance;

// Positions are given in window pixels; the labels sit in the group box.
constexpr QPoint kBox(20, 20);

} // namespace

AboutWindow *AboutWindow::instance()
{
    // A window that was closed but not yet deleted also fails exists(), so a new one is built
    // rather than reused.
    if (!exists()) {
        s_instance = new AboutWindow();
        s_instance->Event_Open();
    }
    return s_instance;
}

bool AboutWindow::exists()
{
    return s_instance && !s_instance->isClosed();
}

void AboutWindow::showWindow()
{
    AboutWindow *window = instance();
    window->show();
    window->raise();
    window->activateWindow();
}

AboutWindow::AboutWindow()
    : ZevDialog(QSize(398, 213), Frame::Titled)
{
    setModal(false);
    setWindowTitle(QStringLiteral("About"));

    w_GroupBox1 = new QGroupBox(this);
    w_GroupBox1->setGeometry(QRect(kBox, QSize(358, 141)));

    w_Canvas1 = new QLabel(w_GroupBox1);
    // Children of the group box use its coordinates, so window positions are shifted back by kBox:
    // the icon at (37, 34) in the window lands at (17, 14) inside the box.
    w_Canvas1->setGeometry(QRect(QPoint(37, 34) - kBox, QSize(51, 51)));
    w_Canvas1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w_Canvas1->setPixmap(AppPictures::icon48());

    // Each text is placed by its window rectangle and shifted the same way. A size of 0 keeps the
    // system's default size, used for the program's name; 12 gives a 12-pixel font.
    auto centred = [this](const QString &text, const QRect &rect, int size) {
        QLabel *label = addLabel(text, rect.translated(-kBox), w_GroupBox1);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        DesignFont::apply(label, size);
        return label;
    };
    w_StaticText1 = centred(QStringLiteral("Quorvane ZEV Utility"), QRect(127, 34, 144, 20), 0);
    w_StaticText2 = centred(QString(), QRect(127, 54, 144, 20), 12);
    w_StaticText4 = centred(QStringLiteral("Copyright \u00A9 2026"), QRect(68, 74, 262, 20), 12);
    w_StaticText3 = centred(QStringLiteral("the ZEV Utility developers"), QRect(92, 94, 214, 20), 12);
    w_StaticText5 = centred(QString(), QRect(102, 114, 194, 20), 12);
    w_StaticText6 = centred(QStringLiteral("Thanks to everyone who tested it"), QRect(40, 133, 319, 20), 12);
    StaticText2_Open();
    StaticText5_Open();

    w_PushButton2 = addButton(QStringLiteral("View License Agreement"), QRect(20, 176, 182, 20));
    w_PushButton1 = addButton(QStringLiteral("Ok"), QRect(288, 176, 90, 20));

    connect(w_PushButton1, &QPushButton::clicked, this, &AboutWindow::PushButton1_Action);
    connect(w_PushButton2, &QPushButton::clicked, this, &AboutWindow::PushButton2_Action);
}

void AboutWindow::StaticText2_Open()
{
    w_StaticText2->setText(QStringLiteral("Version ") + QCoreApplication::applicationVersion());
}

void AboutWindow::StaticText5_Open()
{
    w_StaticText5->setText(QStringLiteral("Built with Qt"));
}

void AboutWindow::Event_Open()
{
    setPushButtonHeights(30);
    centreOver(frontWindow());
}

void AboutWindow::PushButton1_Action()
{
    close();
}

void AboutWindow::PushButton2_Action()
{
    // The viewer reads the name while it opens, so it is set first.
    Globals::fileToDisplay = QStringLiteral("License.rtf");
    // A viewer that is already open is returned as it is, without reading the file again. Null
    // means the file could not be shown, and the viewer has already given its error message.
    LicenseView *viewer = LicenseView::instance();
    if (!viewer)
        return;
    // Replaces the title that LicenseView's Event_Open set.
    viewer->setWindowTitle(QStringLiteral("ZEV Utility License Agreement"));
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
}

void AboutWindow::mousePressEvent(QMouseEvent *event)
{
    // Taking the press makes the release come here wherever it happens.
    mPressed = true;
    event->accept();
}

void AboutWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A release that does not follow a press this window took leaves the window open.
    if (!mPressed)
        return;
    mPressed = false;
    close();
}
