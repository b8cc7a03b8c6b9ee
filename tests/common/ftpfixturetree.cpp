/*
 * Writes the fixed folder tree that the FTP servers serve. It also supplies the expected contents
 * through the same functions that wrote them, so tests can compare what they download. create()
 * stops at the first folder or file it cannot make and leaves in place whatever it already made.
 */
#include "ftpfixturetree.h"

#include <QDir>
#include <QFile>

namespace FtpFixtureTree {

namespace {

bool writeFile(const QString &path, const QByteArray &data, QString *errorText)
{
    QFile file(path);
    // A short write counts as a failure, just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        if (errorText)
            *errorText = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool makeFolder(const QDir &root, const QString &path, QString *errorText)
{
    // mkpath also succeeds when the folder already exists, and it makes any missing parents along
    // the way.
    if (root.mkpath(path))
        return true;
    if (errorText)
        *errorText = QStringLiteral("cannot make ") + root.filePath(path);
    return false;
}

} // namespace

QString readOnlyFolder()
{
    return QStringLiteral("pub");
}

QByteArray pattern(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 251) & 0xFF);
    return data;
}

QByteArray releaseNotes()
{
    return QByteArrayLiteral("Release notes of the test tree.\r\n");
}

QByteArray deepText()
{
    return QByteArrayLiteral("three levels down\n");
}

bool create(const QString &root, QString *errorText)
{
    const QDir dir(root);
    // The chain of || stops at the first failure, and the reason is left in *errorText by the
    // helper that failed.
    if (!makeFolder(dir, QStringLiteral("pub/nested/inner"), errorText)
        || !makeFolder(dir, QStringLiteral("pub/nested/empty folder"), errorText)
        || !makeFolder(dir, QStringLiteral("incoming"), errorText)
        || !writeFile(dir.filePath(QStringLiteral("pub/release notes.txt")), releaseNotes(), errorText)
        || !writeFile(dir.filePath(QStringLiteral("pub/empty.bin")), QByteArray(), errorText)
        || !writeFile(dir.filePath(QStringLiteral("pub/data70001.bin")), pattern(70001), errorText)
        || !writeFile(dir.filePath(QStringLiteral("pub/nested/inner/deep.txt")), deepText(), errorText))
        return false;
    // The link target is relative, so it resolves inside pub wherever the root sits; the link
    // itself is made only after its target file exists.
    if (!QFile::link(QStringLiteral("data70001.bin"), dir.filePath(QStringLiteral("pub/data-link")))) {
        if (errorText)
            *errorText = QStringLiteral("cannot make the symbolic link in ") + dir.filePath(QStringLiteral("pub"));
        return false;
    }
    return true;
}

} // namespace FtpFixtureTree
