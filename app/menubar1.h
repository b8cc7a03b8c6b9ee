#pragma once

#include <QMenuBar>

class QAction;

// The main window's menu bar: "File", "View", "Window" and "Help". Every
// entry is a QAction whose object name is the entry's name, so handlers are
// bound and entries looked up by name.
class MenuBar1 : public QMenuBar
{
    Q_OBJECT
public:
    explicit MenuBar1(QWidget *parent = nullptr);

    // The entry of that name anywhere in the tree; nullptr when none.
    QAction *entry(const QString &name) const;

private:
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    QMenu *addNamedMenu(const QString &name, const QString &text);
    QAction *addItem(QMenu *menu, const QString &name, const QString &text, const QKeySequence &shortcut = {});
};
