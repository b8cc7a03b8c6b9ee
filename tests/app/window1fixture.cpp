/*
 * Reads and writes the preferences file whole for the main window's tests; before each test the
 * file and ~/Quorvane are removed, and after each test the main window is discarded.
 */
#include "window1fixture.h"

#include "mainwindowfixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace Window1Test {

QByteArray readPrefs()
{
    QFile file(ZevTest::prefsFilePath());
    // A file that cannot be opened reads as "<missing>", so a test can tell it from a file that
    // exists but is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writePrefs(const QByteArray &contents)
{
    QFile file(ZevTest::prefsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

void Fixture::init()
{
    QFile::remove(ZevTest::prefsFilePath());
    QDir(QDir::homePath() + QStringLiteral("/Quorvane")).removeRecursively();
}

void Fixture::cleanup()
{
    ZevTest::discardMainWindow();
}

} // namespace Window1Test
