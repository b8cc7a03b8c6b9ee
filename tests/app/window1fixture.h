#pragma once

// What the main window's tests share: each test starts with no preferences
// file and no Quorvane folder in the test's home, and ends with the main
// window discarded; the preferences file read and written whole.

#include <QByteArray>
#include <QObject>

namespace Window1Test {

QByteArray readPrefs();

void writePrefs(const QByteArray &contents);

class Fixture : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
};

} // namespace Window1Test
