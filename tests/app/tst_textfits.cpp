// Every text of every window fits its control: for each window in each of
// its states, the text of every label, push button, check box, tab and
// group box title is measured at the control's own font (QFontMetrics) and
// must fit the control's contents rectangle; a wrapping label must hold all
// its lines. Run as is and again at a device pixel ratio of 2.
#include "app/window1.h"
#include "config/bannerwindow.h"
#include "config/faulttablewindow.h"
#include "dialogs/aboutwindow.h"
#include "dialogs/commandmacrowin.h"
#include "dialogs/licenseagreement.h"
#include "dialogs/licenseview.h"
#include "dialogs/messagewindow.h"
#include "dialogs/mymsgboxwin.h"
#include "dialogs/myyeswindow.h"
#include "dialogs/progresswin.h"
#include "firmware/loadwindow.h"
#include "foundation/globals.h"
#include "mainwindowfixture.h"
#include "scriptedprompts.h"
#include "zevtest.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

namespace {

// Names a widget by its object name, or by its class name when the object name is empty, then
// quotes the text; a QLabel with no object name showing OFF gives QLabel "OFF".
QString describe(const QWidget *widget, const QString &text)
{
    const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                        : widget->objectName();
    return QStringLiteral("%1 \"%2\"").arg(name, text);
}

// Formats a size as width then height, so QSize(120, 16) gives "120 x 16".
QString sizeText(const QSize &size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

// What does not fit in one window, one line per control.
class FitCheck
{
public:
    // One message per failed check; a control can add two, one for lying outside its parent and
    // one for being too small. An empty list after window() means everything fits.
    QStringList problems;

    // findChildren is recursive, so nested controls on every tab page and group box are reached;
    // each widget goes to the first matching check only and other widget types are ignored.
    void window(QWidget *top)
    {
        const QList<QWidget *> children = top->findChildren<QWidget *>();
        for (QWidget *widget : children) {
            // Widgets on tab pages that are not current are hidden relative to the window, so each
            // page needs its own data row to be checked.
            if (!widget->isVisibleTo(top))
                continue;
            if (auto *label = qobject_cast<QLabel *>(widget))
                this->label(label);
            else if (auto *button = qobject_cast<QPushButton *>(widget))
                pushButton(button);
            else if (auto *box = qobject_cast<QCheckBox *>(widget))
                checkBox(box);
            else if (auto *bar = qobject_cast<QTabBar *>(widget))
                tabBar(bar);
            else if (auto *group = qobject_cast<QGroupBox *>(widget))
                groupBox(group);
        }
    }

private:
    // Labels with empty text are left out before the parent check, so an empty label is never
    // reported, unlike check boxes and group boxes, which are checked against their parent first.
    void label(QLabel *label)
    {
        const QString text = label->text();
        // Rich text is skipped because QFontMetrics would measure the markup as if it were plain
        // characters.
        if (text.isEmpty() || label->textFormat() == Qt::RichText)
            return;
        insideParent(label, text);
        const int margin = label->margin();
        // The margin comes off each side, so a 100 x 20 contents rectangle with a margin of 2
        // leaves 96 x 16.
        const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        // With TextWordWrap the bounding rectangle breaks lines at the room's width and grows in
        // height for each line, so a wrapping label fails when its lines outgrow its height;
        // without it the text is laid out unwrapped and any overflow shows as extra width.
        const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = label->fontMetrics().boundingRect(room, flags, text);
        if (needed.width() > room.width() || needed.height() > room.height())
            problems << QStringLiteral("%1 needs %2, has %3").arg(describe(label, text), sizeText(needed.size()), sizeText(room.size()));
    }

    void pushButton(QPushButton *button)
    {
        const QString text = button->text();
        if (text.isEmpty())
            return;
        insideParent(button, text);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        // The style computes the area inside the button frame from an option built from this
        // button, so the available width depends on the current style and font.
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        fitsOneLine(button, text, room);
    }

    void checkBox(QCheckBox *box)
    {
        // Runs before the empty-text check, so even a check box without text must lie inside its
        // parent.
        insideParent(box, box->text());
        if (box->text().isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // SE_CheckBoxContents is the part beside the indicator where the text is drawn.
        const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        fitsOneLine(box, box->text(), room);
    }

    // Each tab must lie inside the bar and hold its text plus the style's horizontal tab padding,
    // one line high; a 40 pixel text with 12 pixels of padding needs a tab at least 52 wide.
    void tabBar(QTabBar *bar)
    {
        const QFontMetrics metrics = bar->fontMetrics();
        const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            const QSize needed(metrics.horizontalAdvance(bar->tabText(i)) + padding, metrics.height());
            // A tab pushed past the bar's edge is reported here even when it is wide enough.
            if (!bar->rect().contains(tab))
                problems << QStringLiteral("%1 lies outside its bar").arg(describe(bar, bar->tabText(i)));
            if (needed.width() > tab.width() || needed.height() > tab.height())
                problems << QStringLiteral("%1 needs %2, has %3").arg(describe(bar, bar->tabText(i)), sizeText(needed), sizeText(tab.size()));
        }
    }

    void groupBox(QGroupBox *box)
    {
        insideParent(box, box->title());
        if (box->title().isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.textAlignment = box->alignment();
        // The frame and label sub-controls, together with the box's alignment, are set so the
        // style places the title rectangle as it would for a framed box with that alignment.
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        const QSize needed(box->fontMetrics().horizontalAdvance(box->title()), box->fontMetrics().height());
        // One message covers both a title outside the box and a title too small for its text.
        if (!box->rect().contains(title) || needed.width() > title.width() || needed.height() > title.height())
            problems << QStringLiteral("%1 title needs %2, has %3").arg(describe(box, box->title()), sizeText(needed), sizeText(title.size()));
    }

    // Measures the text as a single line: its horizontal advance against the room's width and one
    // font height against its height.
    void fitsOneLine(QWidget *widget, const QString &text, const QRect &room)
    {
        const QFontMetrics metrics = widget->fontMetrics();
        const QSize needed(metrics.horizontalAdvance(text), metrics.height());
        if (needed.width() > room.width() || needed.height() > room.height())
            problems << QStringLiteral("%1 needs %2, has %3").arg(describe(widget, text), sizeText(needed), sizeText(room.size()));
    }

    // geometry() is in parent coordinates, so it is compared with the parent's own rectangle
    // starting at 0,0; a widget with no parent widget is never reported.
    void insideParent(QWidget *widget, const QString &text)
    {
        QWidget *parent = widget->parentWidget();
        if (parent && !parent->rect().contains(widget->geometry()))
            problems << QStringLiteral("%1 lies outside its parent").arg(describe(widget, text));
    }
};

using Setup = std::function<QWidget *()>;

// Returns the same singleton main window after switching its tab panel, so every main-window row
// checks one window on a different page.
Window1 *mainWindowOnPage(int page)
{
    Window1 *w = Window1::instance();
    w->TabPanel1()->setCurrentIndex(page);
    return w;
}

} // namespace

// Lets a Setup function be stored in a QTest data column.
Q_DECLARE_METATYPE(Setup)

class TestTextFits : public QObject
{
    Q_OBJECT
private:
    // Created in init before the main window starts and destroyed last in cleanup, after every
    // window has been closed.
    std::unique_ptr<ScriptedPrompts> prompts;

private slots:
    void initTestCase()
    {
        // A second run of the whole table at twice the pixel density.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QCOMPARE(qApp->devicePixelRatio(), qreal(qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()));
    }

    // Runs before every data row, so each row starts from a fresh, shown main window.
    void init()
    {
        prompts = std::make_unique<ScriptedPrompts>();
        QVERIFY(ZevTest::startMainWindow());
        Window1::instance()->show();
    }

    void cleanup()
    {
        // Every other top-level window is closed, and when no main window exists every top-level
        // window is.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!Window1::exists() || w != Window1::instance())
                w->close();
        }
        // Flushes deferred deletes so closed windows are gone before the main window is discarded
        // and the prompts are released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZevTest::discardMainWindow();
        prompts.reset();
    }

    // Each row's Setup brings one window into one state and returns it; everyTextFits then checks
    // the visible result.
    void everyTextFits_data()
    {
        QTest::addColumn<Setup>("setup");
        // The names only label the rows; their order is taken as the tab panel's page order, index
        // 0 to 4.
        const char *const pages[] = {"Port", "Firmware", "Operate", "Configuration", "Command Tester"};
        for (int page = 0; page < 5; ++page)
            QTest::newRow(qPrintable(QStringLiteral("main window, %1 page").arg(QLatin1String(pages[page]))))
                << Setup([page] { return mainWindowOnPage(page); });

        // The texts the device check, the folder scan and a load put in.
        const QStringList installed{QStringLiteral("01.34"), QStringLiteral("N/A"), QStringLiteral("Loading"),
                                    QStringLiteral("Bootloader")};
        // Each text goes into the installed-firmware field with the available field set to
        // Missing, so both fields are checked holding those texts.
        for (const QString &version : installed) {
            QTest::newRow(qPrintable(QStringLiteral("firmware page, installed %1").arg(version))) << Setup([version] {
                Window1 *w = mainWindowOnPage(1);
                w->MCUinstalledText()->setText(version);
                w->MCUavailableText()->setText(QStringLiteral("Missing"));
                return w;
            });
        }
        QTest::newRow("operate page, operating, main firmware") << Setup([] {
            Window1 *w = mainWindowOnPage(2);
            // The reply is placed in Globals::m_ZEVdata before processZEVdata is called, so the
            // window updates its controls from it as it would from the device.
            Globals::m_ZEVdata = QByteArray("^OS1;");
            w->processZEVdata();
            w->OnOff()->setText(QStringLiteral("OFF"));
            return w;
        });
        for (int band = 0; band <= 10; ++band) {
            QTest::newRow(qPrintable(QStringLiteral("operate page, band %1 highlighted").arg(band))) << Setup([band] {
                Window1 *w = mainWindowOnPage(2);
                // The band is written as two digits with a leading zero, so band 3 gives "^BN03;"
                // and band 10 gives "^BN10;".
                Globals::m_ZEVdata = QStringLiteral("^BN%1;").arg(band, 2, 10, QLatin1Char('0')).toLatin1();
                w->processZEVdata();
                return w;
            });
        }

        QTest::newRow("About") << Setup([] {
            AboutWindow::showWindow();
            return AboutWindow::instance();
        });
        QTest::newRow("licence agreement") << Setup([] {
            LicenseAgreement *window = LicenseAgreement::instance();
            window->show();
            return window;
        });
        QTest::newRow("licence viewer") << Setup([] {
            // The file name is set before the viewer is fetched and shown, so the viewer has a
            // file to display when it opens.
            Globals::fileToDisplay = QStringLiteral("License.rtf");
            LicenseView *window = LicenseView::instance();
            window->show();
            return window;
        });
        QTest::newRow("new-firmware notice") << Setup([] {
            MessageWindow *window = MessageWindow::instance();
            window->show();
            return window;
        });
        QTest::newRow("question") << Setup([] {
            MyYesWindow *window = MyYesWindow::instance();
            // Two lines of question above a long folder path check both the wrapping text and the
            // single-line path.
            window->LabelText()->setText(QStringLiteral("The folder path entered does not exist\nDo you want to create this folder?"));
            window->LabelText2()->setText(QStringLiteral("/home/user/Quorvane/ZEV_Firmware/new"));
            window->show();
            return window;
        });
        QTest::newRow("message") << Setup([] {
            // The message box is put up through the main window's own call; its singleton is what
            // gets checked.
            Window1::instance()->MyMsgBox(QStringLiteral("Cannot create folder!\nInvalid Path!"));
            return MyMsgBoxWin::instance();
        });
        const QStringList progressLabels{QStringLiteral("Saving ZEV Configuration"), QStringLiteral("Verifying configuration file"),
                                         QStringLiteral("Restoring configuration"), QStringLiteral("Resetting MCU")};
        // One row per progress text, each shown in the same progress window.
        for (const QString &text : progressLabels) {
            QTest::newRow(qPrintable(QStringLiteral("progress, %1").arg(text))) << Setup([text] {
                ProgressWin *window = ProgressWin::instance();
                window->setLabelText(text);
                window->show();
                return window;
            });
        }
        QTest::newRow("macro editor") << Setup([] {
            CommandMacroWin *window = CommandMacroWin::instance();
            window->show();
            return window;
        });
        QTest::newRow("load window") << Setup([] {
            LoadWindow *window = LoadWindow::instance();
            window->show();
            return window;
        });
        QTest::newRow("fault table") << Setup([] {
            // No device: the window lists nothing and says so.
            FaultTableWindow *window = FaultTableWindow::instance();
            // The window is opened through its own open routine, which must leave it visible for
            // everyTextFits.
            window->Event_Open();
            return window;
        });
        QTest::newRow("banner editor") << Setup([] {
            BannerWindow *window = BannerWindow::instance();
            window->Event_Open();
            return window;
        });
    }

    void everyTextFits()
    {
        QFETCH(Setup, setup);
        // QPointer reads null if the window is deleted during setup, so the check fails at QVERIFY
        // instead of using a dangling pointer.
        QPointer<QWidget> window = setup();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        // Pending layout and resize events run first, so the measured geometry is the one the
        // window shows.
        QCoreApplication::processEvents();
        FitCheck check;
        check.window(window);
        // On failure every problem is listed, one per line.
        QVERIFY2(check.problems.isEmpty(), qPrintable(check.problems.join(QLatin1Char('\n'))));
    }
};

ZEV_TEST_MAIN(TestTextFits)
#include "tst_textfits.moc"
