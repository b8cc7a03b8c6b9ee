/*
 * Tests HelpArchive's extraction of an archive into a fresh folder under TMPDIR. Each test runs in
 * its own sandbox, made in init and dropped in cleanup. A test writes an archive with the fixture,
 * calls VVInitialize, and checks reports(), extracted(), the help folder's tree and modes, and
 * that nothing appeared outside the folder. The cases cover the formats, members that lead out of
 * the folder or are links, pipes or devices, missing, empty, cut-short and randomly damaged
 * archives, and removal of the folder.
 */
#include "help/helparchive.h"
#include "helparchivefixture.h"
#include "helpbook.h"
#include "zevtest.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace HelpArchiveTest;

namespace {

// sub/ and sub/deeper/ have their own folder entries, but implied/folder/ has none, and
// "./dotted.htm" carries a leading "./". goodTree expects the extraction to make the implied
// folders and to drop the "./". Index 2 is uhtoc.xml, which extractedWhole reads back.
const QList<Member> &goodMembers()
{
    static const QList<Member> members{
        folder("sub/"),
        folder("sub/deeper/"),
        file("uhtoc.xml", "<helpbook><page name='a' source='a.htm'/></helpbook>"),
        file("a.htm", "<body>a</body>"),
        file("sub/deeper/it's here.htm", "<body>deep</body>"),
        file("implied/folder/page.htm", "<body>made on the way</body>"),
        file("./dotted.htm", "<body>dot</body>"),
    };
    return members;
}

// The sorted tree() of a goodMembers extraction. implied/ and implied/folder/ appear although no
// member names them as folders.
const QStringList &goodTree()
{
    static const QStringList items{
        QStringLiteral("a.htm"),        QStringLiteral("dotted.htm"),
        QStringLiteral("implied/"),     QStringLiteral("implied/folder/"),
        QStringLiteral("implied/folder/page.htm"), QStringLiteral("sub/"),
        QStringLiteral("sub/deeper/"),  QStringLiteral("sub/deeper/it's here.htm"),
        QStringLiteral("uhtoc.xml"),
    };
    return items;
}

} // namespace

class TestHelpArchive : public Fixture
{
    Q_OBJECT

private slots:
    void init() { makeSandbox(); }
    void cleanup() { dropSandbox(); }

    // Five rows: every tar format and plain zip. ZipGz and ZipXz are not run here.
    void extractedWhole_data()
    {
        QTest::addColumn<Format>("format");
        QTest::newRow("tar") << Format::Tar;
        QTest::newRow("tar.gz") << Format::TarGz;
        QTest::newRow("tar.bz2") << Format::TarBz2;
        QTest::newRow("tar.xz") << Format::TarXz;
        QTest::newRow("zip") << Format::Zip;
    }

    void extractedWhole()
    {
        QFETCH(Format, format);
        writeArchive(archivePath(QStringLiteral("help.vv")), format, goodMembers());
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(archivePath(QStringLiteral("help.vv"))));
        QCOMPARE(archive.reports(), QStringList());
        const QString help = archive.helpFolder();
        // The help folder must lie in the sandbox's tmp and its name must start with ZEVHelp-. The
        // canonical path is used so that a temporary root reached through a link still compares
        // equal.
        QVERIFY(help.startsWith(QDir(m_tmp).canonicalPath() + QStringLiteral("/ZEVHelp-")));
        QCOMPARE(tree(help), goodTree());
        QCOMPARE(readAll(QDir(help).filePath(QStringLiteral("sub/deeper/it's here.htm"))), QByteArray("<body>deep</body>"));
        QCOMPARE(readAll(QDir(help).filePath(QStringLiteral("uhtoc.xml"))), goodMembers().at(2).data);
        // Private: the folder and its folders owner-only, the files
        // owner-read-write.
        QCOMPARE(modeOf(help), mode_t(0700));
        QCOMPARE(modeOf(QDir(help).filePath(QStringLiteral("sub/deeper"))), mode_t(0700));
        QCOMPARE(modeOf(QDir(help).filePath(QStringLiteral("implied/folder"))), mode_t(0700));
        // For files, only the group and other bits are checked, and they must all be clear; the
        // owner's bits are not pinned.
        QVERIFY((modeOf(QDir(help).filePath(QStringLiteral("a.htm"))) & 077) == 0);
        QCOMPARE(outside(archive), QStringList());
    }

    // Eleven tar kinds and three zip kinds. Each row is named by its format and kind, for example
    // "tar symlink".
    void hostileMembersRefused_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("kind");
        const QStringList tarKinds{QStringLiteral("dot-dot"),      QStringLiteral("dot-dot deep"),
                                   QStringLiteral("absolute"),     QStringLiteral("backslash"),
                                   QStringLiteral("symlink"),      QStringLiteral("symlink then through it"),
                                   QStringLiteral("hard link"),    QStringLiteral("hard link then write"),
                                   QStringLiteral("fifo"),         QStringLiteral("character device"),
                                   QStringLiteral("dot-dot folder")};
        for (const QString &kind : tarKinds)
            QTest::newRow(qPrintable(QStringLiteral("tar ") + kind)) << Format::Tar << kind;
        for (const QString &kind : {QStringLiteral("dot-dot"), QStringLiteral("absolute"), QStringLiteral("symlink")})
            QTest::newRow(qPrintable(QStringLiteral("zip ") + kind)) << Format::Zip << kind;
    }

    void hostileMembersRefused()
    {
        QFETCH(Format, format);
        QFETCH(QString, kind);
        const QByteArray sandbox = QFile::encodeName(m_sandbox->path());
        QList<Member> hostile;
        // How many copies of the report line are expected. Every kind sets this to one.
        int refused = 1;
        if (kind == QLatin1String("dot-dot"))
            hostile = {file("../evil.htm", "evil")};
        else if (kind == QLatin1String("dot-dot deep"))
            hostile = {file("sub/../../../evil.htm", "evil")};
        else if (kind == QLatin1String("absolute"))
            hostile = {file(sandbox + "/evil.htm", "evil")};
        else if (kind == QLatin1String("backslash"))
            hostile = {file("..\\..\\evil.htm", "evil")};
        else if (kind == QLatin1String("symlink"))
            hostile = {{"link", AE_IFLNK, {}, sandbox, {}}};
        else if (kind == QLatin1String("symlink then through it"))
            hostile = {{"link", AE_IFLNK, {}, sandbox, {}}, file("link/evil.htm", "evil")}, refused = 1;
        else if (kind == QLatin1String("hard link"))
            hostile = {{"hard", AE_IFREG, {}, {}, sandbox + "/victim.txt"}};
        else if (kind == QLatin1String("hard link then write"))
            hostile = {{"hard", AE_IFREG, {}, {}, sandbox + "/victim.txt"}, file("hard", "overwritten")}, refused = 1;
        else if (kind == QLatin1String("fifo"))
            hostile = {{"pipe", AE_IFIFO, {}, {}, {}}};
        else if (kind == QLatin1String("character device"))
            hostile = {{"null", AE_IFCHR, {}, {}, {}}};
        else if (kind == QLatin1String("dot-dot folder"))
            hostile = {folder("../evil/")};
        // The hostile members go in starting at index 1, after the sub/ folder and before the
        // other good members. goodTree can only come out whole if extraction carries on past a
        // refused member.
        QList<Member> members = goodMembers();
        for (int i = 0; i < hostile.size(); ++i)
            members.insert(1 + i, hostile.at(i));
        writeArchive(archivePath(QStringLiteral("hostile.vv")), format, members);

        HelpArchive archive;
        QVERIFY(archive.VVInitialize(archivePath(QStringLiteral("hostile.vv"))));
        // QStringList(refused, text) holds refused copies of the text, which here is one.
        QCOMPARE(archive.reports(),
                 QStringList(refused, QStringLiteral("One or more VirtualVolume files could not be copied to the "
                                                     "temporary help folder.")));
        // Nothing outside the help folder, the victim untouched, and no link
        // anywhere in the help folder.
        QCOMPARE(outside(archive), QStringList());
        QCOMPARE(readAll(sandboxPath(QStringLiteral("victim.txt"))), QByteArray("untouched"));
        QStringList expected = goodTree();
        // In these two cases the later member is expected as an ordinary file: link/ as a real
        // folder and hard as a real file, with no link left behind.
        if (kind == QLatin1String("symlink then through it"))
            expected = QStringList(goodTree()) << QStringLiteral("link/") << QStringLiteral("link/evil.htm");
        if (kind == QLatin1String("hard link then write"))
            expected = QStringList(goodTree()) << QStringLiteral("hard");
        expected.sort();
        QCOMPARE(tree(archive.helpFolder()), expected);
    }

    void missingArchive()
    {
        HelpArchive archive;
        // A missing archive must make VVInitialize fail, give the folder report, and still leave
        // an existing but empty help folder.
        QVERIFY(!archive.VVInitialize(archivePath(QStringLiteral("none.vv"))));
        QCOMPARE(archive.reports(),
                 QStringList{QStringLiteral("A temporary help folder for extracting the VirtualVolume files could not be created.")});
        QVERIFY(QFileInfo(archive.helpFolder()).isDir());
        QCOMPARE(tree(archive.helpFolder()), QStringList());
    }

    void notAnArchive()
    {
        // 3000 bytes of 'x' that no archive format accepts. Exactly one report is expected and
        // nothing is extracted.
        HelpBook::writeFile(m_archives, QStringLiteral("text.vv"), QByteArray(3000, 'x'));
        HelpArchive archive;
        QVERIFY(!archive.VVInitialize(archivePath(QStringLiteral("text.vv"))));
        QCOMPARE(archive.reports().size(), 1);
        QCOMPARE(tree(archive.helpFolder()), QStringList());
    }

    void emptyArchive()
    {
        // An archive with no members counts as success, with no report and an empty folder.
        writeArchive(archivePath(QStringLiteral("empty.vv")), Format::TarGz, {});
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(archivePath(QStringLiteral("empty.vv"))));
        QCOMPARE(archive.reports(), QStringList());
        QCOMPARE(tree(archive.helpFolder()), QStringList());
    }

    void memberCutShort()
    {
        const QByteArray big(100000, 'b');
        writeArchive(archivePath(QStringLiteral("full.vv")), Format::Tar,
                     {file("first.htm", "first"), file("big.htm", big), file("last.htm", "last")});
        QByteArray bytes = readAll(archivePath(QStringLiteral("full.vv")));
        // indexOf(big) finds where big.htm's data starts. Keeping 50000 bytes past that point
        // leaves first.htm whole, big.htm partial and last.htm absent. Only first.htm may remain,
        // both on disk and in extracted(), so a partial member must not stay behind.
        HelpBook::writeFile(m_archives, QStringLiteral("cut.vv"), bytes.left(bytes.indexOf(big) + 50000));
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(archivePath(QStringLiteral("cut.vv"))));
        QCOMPARE(archive.reports().size(), 1);
        QCOMPARE(tree(archive.helpFolder()), QStringList{QStringLiteral("first.htm")});
        QCOMPARE(archive.extracted(), QStringList{QStringLiteral("first.htm")});
    }

    // A name the archive holds twice: a later copy that is cut short leaves
    // the earlier whole copy on disk and in the list; a later whole copy
    // replaces it and is listed once.
    void memberHeldTwice_data()
    {
        QTest::addColumn<bool>("secondCutShort");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("second copy cut short") << true << QByteArray("first copy");
        QTest::newRow("second copy whole") << false << QByteArray(100000, 'b');
    }

    void memberHeldTwice()
    {
        QFETCH(bool, secondCutShort);
        QFETCH(QByteArray, content);
        const QByteArray big(100000, 'b');
        // The two copies of sub/a.htm have b.htm between them, so the list order shows whether the
        // later copy moved the name.
        writeArchive(archivePath(QStringLiteral("twice.vv")), Format::Tar,
                     {file("sub/a.htm", "first copy"), file("b.htm", "b"), file("sub/a.htm", big)});
        QByteArray bytes = readAll(archivePath(QStringLiteral("twice.vv")));
        if (secondCutShort)
            bytes = bytes.left(bytes.indexOf(big) + 50000);
        HelpBook::writeFile(m_archives, QStringLiteral("twice.vv"), bytes);
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(archivePath(QStringLiteral("twice.vv"))));
        QCOMPARE(archive.reports().size(), secondCutShort ? 1 : 0);
        QCOMPARE(readAll(QDir(archive.helpFolder()).filePath(QStringLiteral("sub/a.htm"))), content);
        // In both rows sub/a.htm is listed once, in the place of its first copy.
        QCOMPARE(archive.extracted(), (QStringList{QStringLiteral("sub/a.htm"), QStringLiteral("b.htm")}));
        QCOMPARE(tree(archive.helpFolder()),
                 (QStringList{QStringLiteral("b.htm"), QStringLiteral("sub/"), QStringLiteral("sub/a.htm")}));
    }

    // Archives of a few names, written several times over and cut off at
    // any point: what extracted() lists is exactly what is on disk.
    void listAndDiskInStep()
    {
        // The fixed seed makes the 60 rounds repeatable.
        QRandomGenerator random(1234);
        const QList<QByteArray> names{"a.htm", "b.htm", "sub/a.htm", "sub/c.htm"};
        for (int round = 0; round < 60; ++round) {
            QList<Member> members;
            for (int i = 0; i < 6; ++i) {
                const QByteArray name = names.at(int(random.bounded(qsizetype(names.size()))));
                // Bodies are 1 to 39999 bytes, filled with the letter 'a' + i, so each of the six
                // members can be told apart.
                members.append(file(name, QByteArray(int(random.bounded(1, 40000)), char('a' + i))));
            }
            writeArchive(archivePath(QStringLiteral("many.vv")), Format::Tar, members);
            const QByteArray bytes = readAll(archivePath(QStringLiteral("many.vv")));
            HelpBook::writeFile(m_archives, QStringLiteral("many.vv"),
                                bytes.left(int(random.bounded(qsizetype(bytes.size()) + 1))));
            HelpArchive archive;
            // The result is ignored; only agreement between the list and the disk is checked.
            archive.VVInitialize(archivePath(QStringLiteral("many.vv")));
            QStringList onDisk;
            // Folders are dropped, since extracted() is compared as a list of files.
            for (const QString &item : tree(archive.helpFolder())) {
                if (!item.endsWith(QLatin1Char('/')))
                    onDisk.append(item);
            }
            QStringList listed = archive.extracted();
            listed.sort();
            QCOMPARE(listed, onDisk);
        }
    }

    // Alternates between good.tgz on even i and good.zip on odd i. Every third round cuts the file
    // at a random point; the other rounds overwrite 1 + i % 5 random bytes, so i = 4 changes 5
    // bytes. Whatever VVInitialize returns, nothing may appear outside the help folder and no link
    // may appear inside it.
    void damagedArchives()
    {
        writeArchive(archivePath(QStringLiteral("good.tgz")), Format::TarGz, goodMembers());
        writeArchive(archivePath(QStringLiteral("good.zip")), Format::Zip, goodMembers());
        QRandomGenerator random(4711);
        for (int i = 0; i < 120; ++i) {
            QByteArray bytes = readAll(archivePath(i % 2 ? QStringLiteral("good.zip") : QStringLiteral("good.tgz")));
            if (i % 3 == 0) {
                bytes.truncate(int(random.bounded(qsizetype(bytes.size()))));
            } else {
                for (int flips = 0; flips < 1 + i % 5; ++flips)
                    bytes[int(random.bounded(qsizetype(bytes.size())))] = char(random.bounded(256));
            }
            HelpBook::writeFile(m_archives, QStringLiteral("damaged.vv"), bytes);
            HelpArchive archive;
            archive.VVInitialize(archivePath(QStringLiteral("damaged.vv")));
            QCOMPARE(outside(archive), QStringList());
            for (const QString &item : tree(archive.helpFolder()))
                QVERIFY2(!item.endsWith(QStringLiteral(" ->")), qPrintable(item));
        }
        QCOMPARE(readAll(sandboxPath(QStringLiteral("victim.txt"))), QByteArray("untouched"));
    }

    void folderNamesAreUniqueAndRemoved()
    {
        writeArchive(archivePath(QStringLiteral("help.vv")), Format::Tar, goodMembers());
        QString first;
        {
            HelpArchive a;
            HelpArchive b;
            QVERIFY(a.VVInitialize(archivePath(QStringLiteral("help.vv"))));
            QVERIFY(b.VVInitialize(archivePath(QStringLiteral("help.vv"))));
            QVERIFY(a.helpFolder() != b.helpFolder());
            first = a.helpFolder();
            const QString second = b.helpFolder();
            b.remove();
            QVERIFY(!QFileInfo::exists(second));
            QVERIFY(b.helpFolder().isEmpty());
            QVERIFY(QFileInfo(first).isDir());
        }
        QVERIFY(!QFileInfo::exists(first));
        QCOMPARE(tree(m_tmp), QStringList());
    }

    void namesOutsideTheEncodingAreRemovedToo()
    {
        // The names hold bytes above 0x7F, written by libarchive exactly as given. Extraction and
        // removal must both cope with such entries.
        writeArchive(archivePath(QStringLiteral("latin1.vv")), Format::Tar,
                     {folder("caf\xe9/"), file("caf\xe9/men\xfc.htm", "menu")});
        HelpArchive archive;
        QVERIFY(archive.VVInitialize(archivePath(QStringLiteral("latin1.vv"))));
        QCOMPARE(archive.reports(), QStringList());
        QCOMPARE(archive.extracted().size(), 2);
        archive.remove();
        // Only an empty folder can be removed, whatever its entries are called.
        QVERIFY(QDir().rmdir(m_tmp));
    }

    void bareNameLiesBesideTheProgram()
    {
        // A bare file name is resolved against the program's own folder; an absolute path comes
        // back unchanged.
        QCOMPARE(HelpArchive::besideProgram(QStringLiteral("VorUravGuide.vv")),
                 QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VorUravGuide.vv")));
        QCOMPARE(HelpArchive::besideProgram(QStringLiteral("/srv/guide.vv")), QStringLiteral("/srv/guide.vv"));
    }
};

ZEV_TEST_MAIN(TestHelpArchive)
#include "tst_helparchive.moc"
