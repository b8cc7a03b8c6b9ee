// The help archive's members that must not be kept: a damaged or cut-short
// copy, bytes that differ from the size the member declares, a size past
// what a help file may be (declared, or found while the member is copied
// out), a member the disk did not keep; the folders flushed once their
// members are in; and archives in a compression that libarchive would hand
// to an outside program.
#include "help/helparchive.h"
#include "help/helplimits.h"
#include "diskfaults.h"
#include "helparchivefixture.h"
#include "helpbook.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>

using namespace HelpArchiveTest;

namespace {

// The report of a member past the bound of a page.
QString pageTooLarge()
{
    return QStringLiteral("larger than %1 MiB, the most a help file of its kind may be").arg(HelpLimits::kPageBytes >> 20);
}

// Whether libarchive, reading the archive as the help does, reports a size
// for the n-th member called name (counted from 0) before its data.
bool declaresSize(const QString &path, const QByteArray &name, int n)
{
    struct archive *reader = archive_read_new();
    archive_read_support_format_all(reader);
    archive_read_support_filter_all(reader);
    bool sized = true;
    if (archive_read_open_filename(reader, QFile::encodeName(path).constData(), 64 * 1024) == ARCHIVE_OK) {
        struct archive_entry *entry = nullptr;
        while (archive_read_next_header(reader, &entry) >= ARCHIVE_WARN) {
            if (name == archive_entry_pathname(entry) && n-- == 0) {
                sized = archive_entry_size_is_set(entry);
                break;
            }
            archive_read_data_skip(reader);
        }
    }
    archive_read_free(reader);
    return sized;
}

QString reportFor(const QString &member, const QString &reason)
{
    return QString(HelpArchive::kFileNotCopied) + QLatin1Char('\n') + member + QStringLiteral(": ") + reason;
}

// The files below a folder, without the folders.
QStringList filesIn(const QString &root)
{
    QStringList items = tree(root);
    items.removeIf([](const QString &item) { return item.endsWith(QLatin1Char('/')); });
    return items;
}

} // namespace

class TestHelpArchiveFaults : public Fixture
{
    Q_OBJECT

    QString m_bin; // stand-ins for outside programs, first on the PATH
    QByteArray m_path;

    // A stand-in for an outside program that notes that it ran.
    void writeStandIn(const QString &name)
    {
        HelpBook::writeFile(m_bin, name,
                            QByteArray("#!/bin/sh\necho \"$@\" >> '") + QFile::encodeName(QDir(m_bin).filePath(name))
                                + ".ran'\ncat > /dev/null\n");
        QVERIFY(QFile::setPermissions(QDir(m_bin).filePath(name),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    QStringList standInsRun() const
    {
        QStringList ran = QDir(m_bin).entryList({QStringLiteral("*.ran")}, QDir::Files);
        ran.sort();
        return ran;
    }

private slots:
    void init()
    {
        makeSandbox();
        m_bin = sandboxPath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(m_bin));
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_bin) + ':' + m_path);
    }

    void cleanup()
    {
        qputenv("PATH", m_path);
        dropSandbox();
    }

    // A later copy of a name whose bytes are not whole never replaces the
    // earlier copy, leaves no staging file, and is reported by its name;
    // a member without an earlier copy is not written at all.
    void damagedMembers_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("refused");
        const QByteArray first("first copy");
        const QStringList both{QStringLiteral("a.htm"), QStringLiteral("b.htm")};
        const QStringList a{QStringLiteral("a.htm")};

        QByteArray zip = zipBytes({{"a.htm", first}, {"b.htm", "b"}, {"a.htm", "second copy"}});
        zip[zipDataOffset(zip, "a.htm", 1)] = 'S';
        QTest::newRow("duplicate with a wrong checksum") << zip << first << both << a;

        const QByteArray text = QByteArray("the second copy, long enough to be deflated. ").repeated(40);
        zip = zipBytes({{"a.htm", first}, {"b.htm", "b"}, {"a.htm", text, true}});
        setZipSizes(&zip, "a.htm", 1, quint32(text.size() - 1));
        QTest::newRow("duplicate longer than it declares") << zip << first << both << a;

        zip = zipBytes({{"a.htm", first}, {"b.htm", "b"}, {"a.htm", text, true}});
        setZipSizes(&zip, "a.htm", 1, quint32(text.size() + 1));
        QTest::newRow("duplicate shorter than it declares") << zip << first << both << a;

        zip = zipBytes({{"a.htm", first}, {"b.htm", "b"}, {"a.htm", ""}});
        setZipSizes(&zip, "a.htm", 1, 10);
        QTest::newRow("duplicate declaring bytes it does not hold") << zip << first << both << a;

        zip = zipBytes({{"b.htm", "b"}, {"a.htm", ""}});
        setZipSizes(&zip, "a.htm", 0, 10);
        QTest::newRow("declared bytes missing") << zip << QByteArray("<unreadable>") << QStringList{"b.htm"} << a;

        zip = zipBytes({{"b.htm", "b"}, {"a.htm", "x"}});
        setZipSizes(&zip, "a.htm", 0, 0xFFFFFFF0u);
        QTest::newRow("4 GiB declared") << zip << QByteArray("<unreadable>") << QStringList{"b.htm"} << a;

        zip = zipBytes({{"a.htm", first}, {"b.htm", "b"}, {"a.htm", "x"}});
        setZipSizes(&zip, "a.htm", 1, 0xFFFFFFF0u);
        QTest::newRow("duplicate declaring 4 GiB") << zip << first << both << a;
    }

    void damagedMembers()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QByteArray, kept);
        QFETCH(QStringList, files);
        QFETCH(QStringList, refused);
        QElapsedTimer timer;
        timer.start();
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(writeArchiveBytes(QStringLiteral("damaged.vv"), zip)));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
        QCOMPARE(readAll(QDir(archive.helpFolder()).filePath(QStringLiteral("a.htm"))), kept);
        QCOMPARE(filesIn(archive.helpFolder()), files);
        QStringList listed = archive.extracted();
        listed.sort();
        QCOMPARE(listed, files);
        QCOMPARE(archive.reports().size(), refused.size());
        for (int i = 0; i < refused.size(); ++i) {
            QVERIFY2(archive.reports().at(i).startsWith(QString(HelpArchive::kFileNotCopied) + QLatin1Char('\n')
                                                        + refused.at(i) + QStringLiteral(": ")),
                     qPrintable(archive.reports().at(i)));
        }
        QCOMPARE(outside(archive), QStringList());
    }

    // A tar member that declares 4 GiB is refused before anything of it
    // is written or read; the archive's other members are unpacked.
    void tarMemberDeclaringFourGiB()
    {
        writeArchive(archivePath(QStringLiteral("small.tar")), Format::Tar,
                     {file("a.htm", "a"), file("big.htm", "x"), file("c.htm", "c")});
        QByteArray tar = readAll(archivePath(QStringLiteral("small.tar")));
        // The size field of big.htm's ustar header: 12 octal digits at 124;
        // its checksum at 148 is made again over the changed header.
        const qsizetype header = tar.indexOf(QByteArray("big.htm\0", 8));
        QVERIFY(header >= 0 && header % 512 == 0);
        tar.replace(header + 124, 12, QByteArray("40000000000") + '\0');
        tar.replace(header + 148, 8, QByteArray(8, ' '));
        uint sum = 0;
        for (int i = 0; i < 512; ++i)
            sum += quint8(tar[header + i]);
        tar.replace(header + 148, 8, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0' + ' ');
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(writeArchiveBytes(QStringLiteral("big.vv"), tar)));
        QCOMPARE(archive.extracted(), QStringList{QStringLiteral("a.htm")});
        QCOMPARE(filesIn(archive.helpFolder()), QStringList{QStringLiteral("a.htm")});
        QVERIFY(!archive.reports().isEmpty());
        QVERIFY2(archive.reports().first().startsWith(reportFor(QStringLiteral("big.htm"), QString())),
                 qPrintable(archive.reports().first()));
    }

    // A page may be as large as a help page can be (HelpLimits), a picture
    // larger; past its bound a member is refused.
    void sizeBounds_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        QTest::newRow("page at the bound") << QByteArray("page.htm") << HelpLimits::kPageBytes << true;
        QTest::newRow("page past the bound") << QByteArray("page.htm") << HelpLimits::kPageBytes + 1 << false;
        QTest::newRow("contents past the bound") << QByteArray("uhtoc.xml") << HelpLimits::kPageBytes + 1 << false;
        QTest::newRow("picture past a page's bound") << QByteArray("photo.png") << HelpLimits::kPageBytes + 1 << true;
        QTest::newRow("window picture past a page's bound") << QByteArray("navback.bmp") << HelpLimits::kPageBytes + 1
                                                            << true;
        QTest::newRow("picture past its bound") << QByteArray("photo.png") << HelpLimits::kPictureBytes + 1 << false;
    }

    void sizeBounds()
    {
        QFETCH(QByteArray, name);
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        const QByteArray zip = zipBytes({{name, QByteArray(int(size), 'x'), true}, {"after.htm", "after"}});
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(writeArchiveBytes(QStringLiteral("sized.vv"), zip)));
        QStringList expected{QStringLiteral("after.htm")};
        if (kept)
            expected.prepend(QString::fromLatin1(name));
        expected.sort();
        QCOMPARE(filesIn(archive.helpFolder()), expected);
        if (kept) {
            QCOMPARE(QFileInfo(QDir(archive.helpFolder()).filePath(QString::fromLatin1(name))).size(), size);
            QCOMPARE(archive.reports(), QStringList());
        } else {
            QCOMPARE(archive.reports().size(), 1);
            QVERIFY2(archive.reports().first().startsWith(reportFor(QString::fromLatin1(name), QString())),
                     qPrintable(archive.reports().first()));
        }
    }

    // A member that declares no size is held to the bound while it is
    // copied out: past it, it is refused with the size report, leaves no
    // staging file and keeps the earlier copy.
    void undeclaredSizeHeldToTheBound_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        QTest::newRow("zip in gzip, past the bound") << Format::ZipGz << HelpLimits::kPageBytes + 1 << false;
        QTest::newRow("zip in xz, past the bound") << Format::ZipXz << HelpLimits::kPageBytes + 1 << false;
        QTest::newRow("zip in gzip, at the bound") << Format::ZipGz << HelpLimits::kPageBytes << true;
    }

    void undeclaredSizeHeldToTheBound()
    {
        QFETCH(Format, format);
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        const QByteArray page(int(size), 'x');
        const QString path = archivePath(QStringLiteral("streamed.vv"));
        writeArchive(path, format, {file("page.htm", "first copy"), file("page.htm", page), file("after.htm", "after")});
        QVERIFY2(!declaresSize(path, "page.htm", 1), "the archive library reports the member's size");
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(path));
        QCOMPARE(readAll(QDir(archive.helpFolder()).filePath(QStringLiteral("page.htm"))),
                 kept ? page : QByteArray("first copy"));
        QCOMPARE(filesIn(archive.helpFolder()), QStringList({"after.htm", "page.htm"}));
        QCOMPARE(archive.reports(), kept ? QStringList() : QStringList{reportFor(QStringLiteral("page.htm"), pageTooLarge())});
    }

    // A member that declares a size past the bound is refused before
    // anything of it is written: on a disk that takes no byte, the report
    // still gives the size, not the disk's reason.
    void declaredSizeRefusedBeforeWriting_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("tar") << Format::Tar;
        QTest::newRow("zip") << Format::Zip;
    }

    void declaredSizeRefusedBeforeWriting()
    {
        QFETCH(Format, format);
        QString notLoaded;
        QVERIFY2(DiskFaults::ready(&notLoaded), qPrintable(notLoaded));
        const QString path = archivePath(QStringLiteral("large.vv"));
        writeArchive(path, format, {file("page.htm", QByteArray(int(HelpLimits::kPageBytes + 1), 'x'))});
        QVERIFY(declaresSize(path, "page.htm", 0));
        HelpArchive archive;
        {
            DiskFaults full(m_sandbox->path(), QByteArray(), QByteArray("ENOSPC@0"));
            QVERIFY(archive.VVInitialize(path));
        }
        QCOMPARE(archive.reports(), QStringList{reportFor(QStringLiteral("page.htm"), pageTooLarge())});
        QCOMPARE(tree(archive.helpFolder()), QStringList());
    }

    // Once the members are in place, each folder that took one (and each
    // above it) is flushed once, so that the new names are on the disk
    // too; a folder the disk did not keep is reported, and the members
    // stay in place. "EIO,below/1/1" fails the first flush of a folder
    // below the test's folder: the help folder's own.
    void foldersFlushed_data()
    {
        QTest::addColumn<QByteArray>("folderFlush");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("the disk keeps them") << QByteArray() << QStringList();
        QTest::newRow("folder flush fails")
            << QByteArray("EIO,below/1/1")
            << QStringList{QStringLiteral("The help files are unpacked, but the temporary help folder could not be "
                                          "flushed to the disk: ")
                           + QString::fromLocal8Bit(std::strerror(EIO))};
    }

    void foldersFlushed()
    {
        QFETCH(QByteArray, folderFlush);
        QFETCH(QStringList, reports);
        QString notLoaded;
        QVERIFY2(DiskFaults::ready(&notLoaded), qPrintable(notLoaded));
        writeArchive(archivePath(QStringLiteral("folders.vv")), Format::Tar,
                     {file("a.htm", "a"), file("sub/b.htm", "b"), file("sub/c.htm", "c"), file("x/y/d.htm", "d")});
        HelpArchive archive;
        long flushes = 0;
        {
            DiskFaults faults(m_sandbox->path(), QByteArray());
            DiskFaultSetting failing(DiskFaultSetting::Kind::FolderFlush, folderFlush);
            QVERIFY(archive.VVInitialize(archivePath(QStringLiteral("folders.vv"))));
            flushes = faults.foldersBelowFlushes();
        }
        // The help folder, "sub", "x" and "x/y".
        QCOMPARE(flushes, 4L);
        QCOMPARE(archive.reports(), reports);
        QCOMPARE(filesIn(archive.helpFolder()), QStringList({"a.htm", "sub/b.htm", "sub/c.htm", "x/y/d.htm"}));
    }

    // Each member is flushed before it is put in place; a flush that fails
    // refuses the member with the system's reason, leaves no staging file
    // and keeps the earlier copy. The disk's faults come from the library
    // ctest preloads (DiskFaults): "<error>/<n>/1" fails the n-th flush.
    void flushFailures_data()
    {
        QTest::addColumn<QByteArray>("flush");
        QTest::addColumn<int>("error");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("refused");
        const QStringList both{QStringLiteral("a.htm"), QStringLiteral("b.htm")};
        QTest::newRow("none fails") << QByteArray() << 0 << QByteArray("second copy") << both << QString();
        QTest::newRow("later copy, disk full") << QByteArray("ENOSPC/3/1") << ENOSPC << QByteArray("first copy") << both
                                               << QStringLiteral("a.htm");
        QTest::newRow("later copy, write-back lost") << QByteArray("EIO/3/1") << EIO << QByteArray("first copy")
                                                     << both << QStringLiteral("a.htm");
        QTest::newRow("first copy, disk full") << QByteArray("ENOSPC/1/1") << ENOSPC << QByteArray("second copy")
                                               << both << QStringLiteral("a.htm");
        QTest::newRow("only copy, disk full") << QByteArray("ENOSPC/2/1") << ENOSPC << QByteArray("second copy")
                                              << QStringList{"a.htm"} << QStringLiteral("b.htm");
    }

    void flushFailures()
    {
        QFETCH(QByteArray, flush);
        QFETCH(int, error);
        QFETCH(QByteArray, kept);
        QFETCH(QStringList, files);
        QFETCH(QString, refused);
        QString notLoaded;
        QVERIFY2(DiskFaults::ready(&notLoaded), qPrintable(notLoaded));
        writeArchive(archivePath(QStringLiteral("twice.vv")), Format::Tar,
                     {file("a.htm", "first copy"), file("b.htm", "b"), file("a.htm", "second copy")});
        DiskFaults faults(m_sandbox->path(), flush);
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(archivePath(QStringLiteral("twice.vv"))));
        QCOMPARE(faults.flushes(), 3L);
        QCOMPARE(readAll(QDir(archive.helpFolder()).filePath(QStringLiteral("a.htm"))), kept);
        QCOMPARE(filesIn(archive.helpFolder()), files);
        if (refused.isEmpty())
            QCOMPARE(archive.reports(), QStringList());
        else
            QCOMPARE(archive.reports(), QStringList{reportFor(refused, QString::fromLocal8Bit(std::strerror(error)))});
    }

    // A file that starts with the magic bytes of a compression libarchive
    // has no library for is not an archive here: the program of that name
    // on the PATH is never run on it.
    void otherCompressorsAreNotRun_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("magic");
        QTest::newRow("lrzip") << "lrzip" << QByteArray("LRZI\x00\x06", 6);
        QTest::newRow("lzop") << "lzop" << QByteArray("\x89LZO\x00\r\n\x1a\n", 9);
        QTest::newRow("grzip") << "grzip" << QByteArray("GRZipII\x00\x02\x04:)", 12);
    }

    void otherCompressorsAreNotRun()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, magic);
        writeStandIn(program);
        QByteArray bytes = magic;
        for (int i = 0; i < 200; ++i)
            bytes += char(i * 37);
        HelpArchive archive;
        QVERIFY(!archive.VVInitialize(writeArchiveBytes(QStringLiteral("packed.vv"), bytes)));
        QCOMPARE(archive.reports(), QStringList{QString(HelpArchive::kFolderNotCreated)});
        QCOMPARE(tree(archive.helpFolder()), QStringList());
        QCOMPARE(standInsRun(), QStringList());
    }

    // The compressions the help archive reads, it decompresses itself.
    void ownDecompressors_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("tar.gz") << Format::TarGz;
        QTest::newRow("tar.bz2") << Format::TarBz2;
        QTest::newRow("tar.xz") << Format::TarXz;
    }

    void ownDecompressors()
    {
        QFETCH(Format, format);
        for (const QString &program : {QStringLiteral("gzip"), QStringLiteral("bzip2"), QStringLiteral("xz")})
            writeStandIn(program);
        writeArchive(archivePath(QStringLiteral("help.vv")), format, {file("a.htm", "a")});
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(archivePath(QStringLiteral("help.vv"))));
        QCOMPARE(archive.reports(), QStringList());
        QCOMPARE(readAll(QDir(archive.helpFolder()).filePath(QStringLiteral("a.htm"))), QByteArray("a"));
        QCOMPARE(standInsRun(), QStringList());
    }
};

ZEV_TEST_MAIN(TestHelpArchiveFaults)
#include "tst_helparchivefaults.moc"
