/*
 * Builds the archives and checks shared by the help archive tests. writeArchive drives
 * libarchive's writer member by member and takes each Member's name, kind and link target as
 * given. zipBytes sends zip members through a Python zipfile script over standard input;
 * zipDataOffset and setZipSizes then find and rewrite header fields in those bytes. Fixture keeps
 * one temporary sandbox per test: makeSandbox must run before any path helper or outside(), since
 * they all read m_sandbox, and dropSandbox clears TMPDIR and deletes the folder. tree and modeOf
 * report what landed on disk so tests can compare it.
 */
#include "helparchivefixture.h"

#include "helpbook.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <archive.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace HelpArchiveTest {

Member file(const QByteArray &name, const QByteArray &data)
{
    return {name, AE_IFREG, data, {}, {}};
}

Member folder(const QByteArray &name)
{
    return {name, AE_IFDIR, {}, {}, {}};
}

// Format sets two independent things: the container, which is zip for the three Zip formats and
// restricted pax tar otherwise, and an optional compression filter. Plain Tar and Zip get no
// filter.
void writeArchive(const QString &path, Format format, const QList<Member> &members)
{
    struct archive *writer = archive_write_new();
    if (format == Format::Zip || format == Format::ZipGz || format == Format::ZipXz)
        archive_write_set_format_zip(writer);
    else
        archive_write_set_format_pax_restricted(writer);
    if (format == Format::TarGz || format == Format::ZipGz)
        archive_write_add_filter_gzip(writer);
    else if (format == Format::TarBz2)
        archive_write_add_filter_bzip2(writer);
    else if (format == Format::TarXz || format == Format::ZipXz)
        archive_write_add_filter_xz(writer);
    // Format and filter are both set before the file is opened, because libarchive applies them
    // when it opens the output.
    QVERIFY(archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK);
    for (const Member &member : members) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.constData());
        archive_entry_set_filetype(entry, unsigned(member.type));
        // Folders get 0755 and everything else 0644. The extractor's own modes are checked
        // separately, by the tests.
        archive_entry_set_perm(entry, member.type == AE_IFDIR ? 0755 : 0644);
        // Link targets are set only when given, so a plain file or folder carries none.
        if (!member.symlink.isEmpty())
            archive_entry_set_symlink(entry, member.symlink.constData());
        if (!member.hardlink.isEmpty())
            archive_entry_set_hardlink(entry, member.hardlink.constData());
        // A character device entry is given a device number; no other kind gets one.
        if (member.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        // A zip written as a stream is given no sizes, so that it keeps
        // them after the data alone.
        if (format != Format::ZipGz && format != Format::ZipXz)
            archive_entry_set_size(entry, member.type == AE_IFREG && member.hardlink.isEmpty() ? member.data.size() : 0);
        // A warning is accepted as well as ARCHIVE_OK, so an entry libarchive only warns about is
        // still written. Anything worse fails the test with the writer's own error text.
        QVERIFY2(archive_write_header(writer, entry) >= ARCHIVE_WARN, archive_error_string(writer));
        // Only a regular file that is not a hard link gets a body, which matches the size set
        // above. An empty body skips the write.
        if (member.type == AE_IFREG && member.hardlink.isEmpty() && !member.data.isEmpty())
            QVERIFY(archive_write_data(writer, member.data.constData(), size_t(member.data.size())) == member.data.size());
        archive_entry_free(entry);
    }
    // Closing flushes the filter and writes the archive's trailer, so a failure here means the
    // file on disk is incomplete.
    QVERIFY(archive_write_close(writer) == ARCHIVE_OK);
    archive_write_free(writer);
}

// The members are joined into one input stream, which the embedded script reads back record by
// record until end of input. For example, a stored member "a.htm" with body "hi" becomes
// "a.htm\n0\n2\nhi". The stated length ends each body, so a body may hold newlines; a name may
// not.
QByteArray zipBytes(const QList<ZipMember> &members)
{
    // Each member on standard input: its name, 8 (deflated) or 0 (stored)
    // and its length on a line each, then its bytes.
    static const char script[] = R"(import io, sys, warnings, zipfile
warnings.simplefilter('ignore')
data = sys.stdin.buffer
out = io.BytesIO()
with zipfile.ZipFile(out, 'w') as archive:
    while True:
        name = data.readline()
        if not name:
            break
        method = int(data.readline())
        body = data.read(int(data.readline()))
        archive.writestr(zipfile.ZipInfo(name.rstrip(b'\n').decode('utf-8')), body, compress_type=method)
sys.stdout.buffer.write(out.getvalue())
)";
    QByteArray input;
    for (const ZipMember &member : members) {
        input += member.name + '\n' + QByteArray::number(member.deflated ? 8 : 0) + '\n'
            + QByteArray::number(member.data.size()) + '\n' + member.data;
    }
    QProcess python;
    // The interpreter is started by absolute path and the script is passed with -c, so no script
    // file is needed.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    if (!python.waitForStarted(10000)) {
        QTest::qFail("python3 did not start", __FILE__, __LINE__);
        return {};
    }
    python.write(input);
    // Closing the write channel gives the script its end of input. Without it, readline would
    // never return empty and the wait below would time out.
    python.closeWriteChannel();
    // A timeout or a non-zero exit fails the test with Python's error output and returns an empty
    // array.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        QTest::qFail(python.readAllStandardError().constData(), __FILE__, __LINE__);
        return {};
    }
    return python.readAllStandardOutput();
}

namespace {

// Reads a two-byte little-endian field. Each byte goes through quint8 first, so a byte above 0x7F
// is not sign-extended. For example, bytes 0x05 0x01 give 0x0105, which is 261. The caller must
// make sure at + 1 is inside bytes.
quint16 le16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

// Writes value low byte first into four bytes that must already exist in the array. For example,
// 0x01020304 becomes 04 03 02 01.
void putLe32(QByteArray *bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Where the n-th record with signature whose name (at nameAt, its length
// at lengthAt) is name starts; -1 when there is none.
qsizetype findRecord(const QByteArray &zip, const QByteArray &signature, qsizetype lengthAt, qsizetype nameAt,
                     const QByteArray &name, int n)
{
    // The search resumes 4 bytes on, past the signature just found, so no record is counted twice.
    // A signature that turns up inside member data is skipped unless the length and name that
    // follow it also match.
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
        // The bounds check runs first, so reading the length and comparing the name never go past
        // the end of the buffer.
        if (at + nameAt + name.size() > zip.size() || le16(zip, at + lengthAt) != name.size()
            || zip.mid(at + nameAt, name.size()) != name)
            continue;
        // n counts down over matching records only. With n = 1, the first record with this name is
        // skipped and the second is returned.
        if (n-- == 0)
            return at;
    }
    return -1;
}

const QByteArray kLocalHeader("PK\x03\x04", 4);
const QByteArray kCentralHeader("PK\x01\x02", 4);

} // namespace

qsizetype zipDataOffset(const QByteArray &zip, const QByteArray &name, int n)
{
    // In a member's own header, the name length is at offset 26, the extra-field length at 28 and
    // the name at 30. Data follows the name and the extra field. For example, "a.htm" (5 bytes)
    // with no extra field, in a header at offset 0, gives 0 + 30 + 5 + 0 = 35.
    const qsizetype header = findRecord(zip, kLocalHeader, 26, 30, name, n);
    return header < 0 ? -1 : header + 30 + name.size() + le16(zip, header + 28);
}

void setZipSizes(QByteArray *zip, const QByteArray &name, int n, quint32 size, qint64 compressedSize)
{
    // The n-th own header and the n-th central record with this name are taken to be the same
    // member. This holds when the central directory lists members in the order they were written.
    const qsizetype local = findRecord(*zip, kLocalHeader, 26, 30, name, n);
    const qsizetype central = findRecord(*zip, kCentralHeader, 28, 46, name, n);
    QVERIFY(local >= 0 && central >= 0);
    // The uncompressed size sits at offset 22 of the own header and at 24 of the central record;
    // the compressed size sits at 18 and 20. A negative compressedSize leaves both compressed
    // fields as they were.
    putLe32(zip, local + 22, size);
    putLe32(zip, central + 24, size);
    if (compressedSize >= 0) {
        putLe32(zip, local + 18, quint32(compressedSize));
        putLe32(zip, central + 20, quint32(compressedSize));
    }
}

QByteArray readAll(const QString &path)
{
    QFile input(path);
    // An unreadable file yields a marker text rather than an empty array, so a missing file never
    // compares equal to an expected empty one.
    return input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray("<unreadable>");
}

// Walks root recursively, hidden and system entries included, and tags each entry. A symbolic link
// gets " ->" and is not descended into, since the iterator does not follow links. A folder gets
// "/". For example, a folder sub holding a.htm gives "sub/" and "sub/a.htm".
QStringList tree(const QString &root)
{
    QStringList items;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString item = QDir(root).relativeFilePath(it.filePath());
        if (info.isSymLink())
            item += QStringLiteral(" ->");
        else if (info.isDir())
            item += QLatin1Char('/');
        items.append(item);
    }
    // Sorting makes the result independent of the order in which the file system returns entries.
    items.sort();
    return items;
}

// lstat reads the entry itself, not a link's target. The mask keeps only the permission, setuid,
// setgid and sticky bits, so a folder with rwx for its owner alone gives 0700. A path that cannot
// be read gives 0.
mode_t modeOf(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// The tmp and archives folders are made before TMPDIR points at tmp, so the code under test finds
// an existing temporary folder. victim.txt sits outside the help folder, and tests check that its
// content stays "untouched".
void Fixture::makeSandbox()
{
    m_sandbox = std::make_unique<QTemporaryDir>();
    QVERIFY(m_sandbox->isValid());
    m_tmp = sandboxPath(QStringLiteral("tmp"));
    m_archives = sandboxPath(QStringLiteral("archives"));
    QVERIFY(QDir().mkpath(m_tmp));
    QVERIFY(QDir().mkpath(m_archives));
    HelpBook::writeFile(m_sandbox->path(), QStringLiteral("victim.txt"), "untouched");
    qputenv("TMPDIR", QFile::encodeName(m_tmp));
}

void Fixture::dropSandbox()
{
    // TMPDIR is cleared before the sandbox is deleted, so nothing later uses a temporary folder
    // that no longer exists.
    qunsetenv("TMPDIR");
    m_sandbox.reset();
}

QString Fixture::sandboxPath(const QString &name) const
{
    return QDir(m_sandbox->path()).filePath(name);
}

QString Fixture::archivePath(const QString &name) const
{
    return QDir(m_archives).filePath(name);
}

QString Fixture::writeArchiveBytes(const QString &name, const QByteArray &bytes) const
{
    HelpBook::writeFile(m_archives, name, bytes);
    return archivePath(name);
}

// Lists the whole sandbox, then drops what the fixture put there itself: everything under
// archives/ and bin/, the tmp/ folder entry, victim.txt, and everything under the help folder.
// What is left is anything the extraction wrote elsewhere. Another folder left inside tmp/ also
// stays in the list.
QStringList Fixture::outside(const HelpArchive &archive) const
{
    QStringList items = tree(m_sandbox->path());
    const QString help = QDir(m_sandbox->path()).relativeFilePath(archive.helpFolder());
    items.removeIf([&](const QString &item) {
        return item.startsWith(QStringLiteral("archives/")) || item.startsWith(QStringLiteral("bin/"))
            || item == QStringLiteral("tmp/") || item == QStringLiteral("victim.txt")
            || (!help.isEmpty() && item.startsWith(help));
    });
    return items;
}

} // namespace HelpArchiveTest
