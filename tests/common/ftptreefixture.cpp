/*
 * Builds folder trees for the tests on disk and reads a tree back as a map from each entry's path
 * to its contents, so that two trees can be compared. create writes one fixed tree of awkward
 * names, hidden and empty files and two symbolic links. createLarge spreads numbered files over
 * short chains of folders. snapshot turns a tree into a map, withoutLinks drops its link entries,
 * and difference names the first entry where two maps disagree.
 */
#include "ftptreefixture.h"

#include "ftpfixturetree.h"
#include "ftptransferrig.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace FtpTreeFixture {

namespace {

// The value a folder's entry gets; a file holding exactly these bytes would compare equal to a
// folder.
const QByteArray kFolder = "<folder>";
// Prefix of a link's entry, followed by its target; withoutLinks finds link entries by this prefix
// alone.
const QByteArray kLink = "<link> ";

// Stores the text only when the caller gave a place for it, and returns false so that callers can
// return its result directly.
bool fail(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

bool create(const QString &parent, const QString &name, QString *errorText)
{
    // top itself is never made on its own: each mkpath below makes it along with the listed folder
    // and any folders in between.
    const QDir top(QDir(parent).filePath(name));
    for (const char *folder : {"Case", "case", "empty folder", "nested/inner/deeper"}) {
        if (!top.mkpath(QLatin1String(folder)))
            return fail(errorText, QStringLiteral("cannot make ") + top.filePath(QLatin1String(folder)));
    }
    // Paths are relative to top, and their folders already exist from the loop above, so each
    // write only has to make its file.
    const QList<QPair<const char *, QByteArray>> files{
        {"A.txt", "upper-case A\n"},
        {"a.txt", "lower-case a, a little longer\n"},
        {"release notes.txt", "Release notes.\r\n"},
        {"two  blanks.txt", "two blanks\n"},
        {".hidden", "hidden\n"},
        {"empty.bin", QByteArray()},
        {"data.bin", FtpFixtureTree::pattern(70001)},
        {"Case/x.txt", "in Case\n"},
        {"case/x.txt", "in case\n"},
        {"nested/inner/deep.txt", "three levels down\n"},
        {"nested/inner/deeper/zero.txt", QByteArray()},
    };
    for (const auto &file : files) {
        if (!writeWholeFile(top.filePath(QLatin1String(file.first)), file.second))
            return fail(errorText, QStringLiteral("cannot write ") + top.filePath(QLatin1String(file.first)));
    }
    // Relative targets resolve against top itself, so loop leads back to top and data-link to the
    // data.bin beside it.
    if (!QFile::link(QStringLiteral("."), top.filePath(QStringLiteral("loop")))
        || !QFile::link(QStringLiteral("data.bin"), top.filePath(QStringLiteral("data-link"))))
        return fail(errorText, QStringLiteral("cannot make the symbolic links in ") + top.path());
    return true;
}

bool createLarge(const QString &folder, int files, int folders, QString *errorText)
{
    QStringList paths;
    // Every third index starts a new top-level folder, and the next two nest inside the one
    // before: folders 5 give "folder 0", "folder 0/sub 1", "folder 0/sub 1/sub 2", "folder 3" and
    // "folder 3/sub 4".
    for (int i = 0; i < folders; ++i) {
        // Runs of three folders, each inside the one before.
        const QString path = i % 3 == 0 ? QStringLiteral("folder %1").arg(i)
                                        : paths.last() + QStringLiteral("/sub %1").arg(i);
        if (!QDir(folder).mkpath(path))
            return fail(errorText, QStringLiteral("cannot make ") + path);
        paths.append(path);
    }
    // The last two folders stay empty.
    const int filled = qMax(1, folders - 2);
    for (int i = 0; i < files; ++i) {
        // Files 0, 17 and 34 are empty; the others take 1 to 4096 bytes, e.g. i 1 gives 132 and i
        // 32 gives 4192 % 4096 + 1 = 97.
        const qsizetype size = i % 17 == 0 ? 0 : (i * 131) % 4096 + 1;
        QByteArray data = FtpFixtureTree::pattern(size);
        // Every 97th byte becomes the low byte of i, so files of equal size still differ in
        // contents unless their i share that byte.
        for (qsizetype j = 0; j < data.size(); j += 97)
            data[j] = char(i & 0xFF);
        const QString path = QDir(folder).filePath(paths.at(i % filled) + QStringLiteral("/file %1.bin").arg(i));
        if (!writeWholeFile(path, data))
            return fail(errorText, QStringLiteral("cannot write ") + path);
    }
    return true;
}

QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    const QDir top(folder);
    // Hidden and System are needed to list .hidden and the links; without FollowSymlinks the
    // iterator does not descend through loop.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = top.relativeFilePath(path);
        // Checked before isDir, because a link to a folder such as loop also counts as a folder.
        if (info.isSymLink()) {
            entries.insert(relative, kLink + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            entries.insert(relative, kFolder);
        } else {
            QFile file(path);
            // An unreadable file gets the same marker text as readWholeFile uses.
            entries.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return entries;
}

// Takes the map by value and returns the pruned copy; erase hands back the next position, so the
// loop steps only when nothing was removed.
QMap<QString, QByteArray> withoutLinks(QMap<QString, QByteArray> entries)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (it.value().startsWith(kLink))
            it = entries.erase(it);
        else
            ++it;
    }
    return entries;
}

// Keys are visited in map order, and every expected key is checked before any extra one, so
// expected {a, b} against actual {a, c} gives "missing: b", not "unexpected: c".
QString difference(const QMap<QString, QByteArray> &expected, const QMap<QString, QByteArray> &actual)
{
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (!actual.contains(it.key()))
            return QStringLiteral("missing: ") + it.key();
        if (actual.value(it.key()) != it.value())
            return QStringLiteral("different: ") + it.key();
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            return QStringLiteral("unexpected: ") + it.key();
    }
    return QString();
}

} // namespace FtpTreeFixture
