/*
 * Helpers that act on the application's top-level windows, through QApplication::topLevelWidgets()
 * and QTest, without running the event loop.
 */
#include "windowtools.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

namespace ZevTest {

void pressKey(QWidget *window, Qt::Key key)
{
    // focusWidget() is null when no control in the window has the focus.
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key);
}

int visibleCount(const char *className)
{
    int n = 0;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        n += w->isVisible() && w->inherits(className) ? 1 : 0;
    return n;
}

void closeAllWindows()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        w->close();
    // Windows with Qt::WA_DeleteOnClose only scheduled their deletion on close(); delivering those
    // events now deletes them before the caller goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool messageWindowShows(const QString &text)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *top : windows) {
        if (!top->isVisible())
            continue;
        const QList<QLabel *> labels = top->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            // A prefix match, so text may be just a message's opening words.
            if (label->text().startsWith(text))
                return true;
        }
    }
    return false;
}

} // namespace ZevTest
