#pragma once

// What the configuration save and restore tests share: a simulated unit with
// a main window on it, the test's own folder and prompts, the golden files in
// data/, CR LF lines signed by a CRC worked out apart from the program's, and
// looks at the activity log and the progress window.

#include "config/configfile.h"
#include "scriptedprompts.h"
#include "simulator.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace SaveRestoreTest {

inline const QString kData = QStringLiteral(ZEV_TEST_SOURCE_DIR "/config/data/");
constexpr int kImage = ConfigFile::kImageSize;

QByteArray readFile(const QString &path);

bool writeFile(const QString &path, const QByteArray &bytes);

// A CRC-32 worked out bit by bit, apart from the program's table.
quint32 bitwiseCrc32(const QByteArray &bytes);

QList<QByteArray> splitLines(const QByteArray &bytes);

// Lines joined with CR LF under a CRC line that matches them.
QByteArray signLines(const QList<QByteArray> &lines);

QByteArray joinLines(const QList<QByteArray> &lines);

QStringList logLines();

// What the progress window showed while a tool ran, sampled whenever the
// tool let events run: "title | label | maximum", each change once.
class ProgressWatch
{
public:
    ProgressWatch();
    QStringList states;

private:
    QTimer m_timer;
};

// Each test gets a fresh folder and prompts; the unit lives on from one test
// to the next until a test starts another.
class Fixture : public QObject
{
    Q_OBJECT
protected:
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<QTemporaryDir> dir;
    QStringList m_arguments;

    // A simulated unit with a main window on it, in the state the sensing
    // leaves: by the sensing itself, or set as it would set it (quicker).
    bool startUnit(const QStringList &arguments, bool sense = false);

    // The same unit again when it runs with these arguments and nothing was
    // written to it (the rows of a table of refused files): the start-up's
    // sensing is the slow part of a test.
    bool reuseUnit(const QStringList &arguments);

    QString path(const QString &name) const { return dir->filePath(name); }

    bool restoreBytes(const QByteArray &bytes, const QString &name = QStringLiteral("test.ZEVConfig"));

    int eepromWrites() const { return int(sim->received().count("^EW")); }

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();
};

} // namespace SaveRestoreTest
