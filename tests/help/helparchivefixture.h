#pragma once

// What the help archive tests share: archives written member by member
// (with libarchive's writer, which stores whatever name, kind and link it
// is given, or with Python's zipfile for zip members whose bytes a test
// then damages), and a sandbox folder per test that stands in for the
// system's temporary folder, so anything written outside the help folder
// shows up there.

#include "help/helparchive.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <archive_entry.h>

#include <memory>
#include <sys/types.h>

namespace HelpArchiveTest {

// A zip inside a compression filter is read as a stream, not through its
// central directory: a deflated member keeps its sizes after its data
// then, so the archive library reports none before the data.
enum class Format { Tar, TarGz, TarBz2, TarXz, Zip, ZipGz, ZipXz };

struct Member
{
    QByteArray name;
    int type = AE_IFREG;
    QByteArray data;
    QByteArray symlink;  // the target of a symbolic link
    QByteArray hardlink; // the target of a hard link
};

Member file(const QByteArray &name, const QByteArray &data);
Member folder(const QByteArray &name);

// Writes an archive with libarchive's writer.
void writeArchive(const QString &path, Format format, const QList<Member> &members);

// A zip member as Python's zipfile writes it: sizes and checksum in the
// member's own header and in the central directory, where a test can
// change them.
struct ZipMember
{
    QByteArray name;
    QByteArray data;
    bool deflated = false;
};
// The zip's bytes; empty (and the test failed) when Python could not write it.
QByteArray zipBytes(const QList<ZipMember> &members);

// Where the data of the n-th member called name (counted from 0) starts in
// a zip; -1 when there is none.
qsizetype zipDataOffset(const QByteArray &zip, const QByteArray &name, int n = 0);
// Sets the n-th such member's declared size (uncompressed and, when given,
// compressed) in its own header and in the central directory.
void setZipSizes(QByteArray *zip, const QByteArray &name, int n, quint32 size, qint64 compressedSize = -1);

QByteArray readAll(const QString &path);
// Every file, folder and link below root, relative, sorted.
QStringList tree(const QString &root);
mode_t modeOf(const QString &path);

// A sandbox for each test: TMPDIR points into it while the test runs.
class Fixture : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<QTemporaryDir> m_sandbox;
    QString m_tmp;
    QString m_archives;

    void makeSandbox();
    void dropSandbox();

    QString sandboxPath(const QString &name) const;
    QString archivePath(const QString &name) const;
    // Writes bytes as an archive file of that name.
    QString writeArchiveBytes(const QString &name, const QByteArray &bytes) const;

    // What the sandbox holds outside the archives folder and the help folder.
    QStringList outside(const HelpArchive &archive) const;
};

} // namespace HelpArchiveTest

Q_DECLARE_METATYPE(HelpArchiveTest::Format)
