/*
 * Builds small folder trees in temporary folders and checks how FTPLocalTreeList::GetFiles turns
 * each one into a flat, ordered list of entries. Each test creates its tree, calls GetFiles on a
 * top path, and compares Entries, Skipped, TopIsFolder and NumberOfFiles with expected values. The
 * shape helper reduces Entries to short strings so a whole walk can be compared in one line. The
 * cases cover empty and nested folders, a file as the top, missing and pipe tops, links, download
 * leftovers, names a server cannot take, unreadable entries, and a large tree read twice.
 */
#include "ftp/ftplocaltreelist.h"

#include "ftp/ftppaths.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Kind = FTPLocalTreeList::Kind;
using Entry = FTPLocalTreeList::Entry;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFileInfo(path).path() is the parent folder. mkpath also returns true when that folder
    // already exists, so several files can be written into one folder.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    // Comparing the written count with the size catches short writes. For an empty array both
    // counts are 0, and an empty file is still left on disk.
    QCOMPARE(file.write(bytes), bytes.size());
}

// The list in a short form: "+name" opens a folder, "-name" closes it,
// "name:size" is a file.
QStringList shape(const FTPLocalTreeList &list)
{
    QStringList out;
    for (const Entry &entry : list.Entries) {
        switch (entry.kind) {
        case Kind::EnterFolder:
            out << QLatin1Char('+') + entry.name;
            break;
        case Kind::LeaveFolder:
            out << QLatin1Char('-') + entry.name;
            break;
        case Kind::File:
            // File entries show their size, so "e.txt:0" proves that an empty file is listed
            // rather than dropped.
            out << QStringLiteral("%1:%2").arg(entry.name).arg(entry.size);
            break;
        }
    }
    return out;
}

// Keeps only the relative paths, in the order GetFiles stored them. This lets a test check which
// entries were left out without matching the reason texts.
QStringList skippedPaths(const FTPLocalTreeList &list)
{
    QStringList out;
    for (const FTPLocalTreeList::SkippedEntry &skipped : list.Skipped)
        out << skipped.relativePath;
    return out;
}

} // namespace

class TestFtpLocalTreeList : public QObject
{
    Q_OBJECT

private:
    // Resolves links in the temporary folder's path so that expected paths match the real paths
    // GetFiles stores. Without this, a temporary location reached through a link would break every
    // path comparison.
    QString canonicalTemp(const QTemporaryDir &temp) { return QFileInfo(temp.path()).canonicalFilePath(); }

private slots:
    void emptyFolder()
    {
        QTemporaryDir temp;
        const QString top = canonicalTemp(temp) + QStringLiteral("/T");
        QVERIFY(QDir().mkdir(top));
        FTPLocalTreeList list;
        QString errorText;
        QVERIFY2(list.GetFiles(top, &errorText), qPrintable(errorText));
        QVERIFY(list.TopIsFolder);
        // An empty folder still yields a matching enter and leave pair. The fields after the kind
        // are the name, the full path, the path relative to the top, and the size. The top itself
        // has an empty relative path.
        QCOMPARE(list.Entries, QList<Entry>({{Kind::EnterFolder, "T", top, "", 0}, {Kind::LeaveFolder, "T", top, "", 0}}));
        QVERIFY(list.Skipped.isEmpty());
        // The folder markers are not counted, so an empty tree gives 0.
        QCOMPARE(list.NumberOfFiles(), 0);
    }

    // A 3-byte file, an empty file and a folder holding a name with a blank:
    // the empty file is sent too, and each folder's entries come sorted.
    void folderWithFilesAndASubFolder()
    {
        QTemporaryDir temp;
        const QString top = canonicalTemp(temp) + QStringLiteral("/T");
        writeFile(top + QStringLiteral("/e.txt"), QByteArray());
        writeFile(top + QStringLiteral("/a.txt"), "abc");
        writeFile(top + QStringLiteral("/S/b b.bin"), "12345");
        writeFile(top + QStringLiteral("/.hidden"), "h");
        FTPLocalTreeList list;
        QString errorText;
        QVERIFY2(list.GetFiles(top, &errorText), qPrintable(errorText));
        // Within each folder, entries are sorted by name with upper case before lower case. Files
        // and folders share one order: ".hidden", then the folder "S", then "a.txt". A folder's
        // contents appear between its + and - markers.
        QCOMPARE(shape(list), QStringList({"+T", ".hidden:1", "+S", "b b.bin:5", "-S", "a.txt:3", "e.txt:0", "-T"}));
        // The file inside S has a relative path measured from the top, so it starts with "S/". The
        // top's own name is not part of it.
        QCOMPARE(list.Entries.at(3),
                 Entry({Kind::File, "b b.bin", top + QStringLiteral("/S/b b.bin"), "S/b b.bin", 5}));
        QCOMPARE(list.Entries.at(2), Entry({Kind::EnterFolder, "S", top + QStringLiteral("/S"), "S", 0}));
        // Four files are counted, the hidden and the empty one included.
        QCOMPARE(list.NumberOfFiles(), 4);
        QVERIFY(list.Skipped.isEmpty());
    }

    void nestedEmptyFolders()
    {
        QTemporaryDir temp;
        const QString top = canonicalTemp(temp) + QStringLiteral("/A");
        QVERIFY(QDir().mkpath(top + QStringLiteral("/B")));
        FTPLocalTreeList list;
        QString errorText;
        QVERIFY(list.GetFiles(top, &errorText));
        // Folders without files still appear as their own enter and leave pairs, nested in order.
        QCOMPARE(shape(list), QStringList({"+A", "+B", "-B", "-A"}));
    }

    // Names that text marks would have misread are ordinary names.
    void namesLikeMarksAreOrdinary()
    {
        QTemporaryDir temp;
        const QString top = canonicalTemp(temp) + QStringLiteral("/T");
        QVERIFY(QDir().mkpath(top + QStringLiteral("/UP")));
        QVERIFY(QDir().mkpath(top + QStringLiteral("/*up")));
        writeFile(top + QStringLiteral("/*star"), "x");
        writeFile(top + QStringLiteral("/UP/Ignore"), "y");
        FTPLocalTreeList list;
        QString errorText;
        QVERIFY(list.GetFiles(top, &errorText));
        // Names beginning with "*", or spelled "UP" and "Ignore", come through as plain folders
        // and files. The empty folder "*up" still gets its pair. The name sort puts "*" before
        // upper case letters, so "*star" and "*up" come before "UP".
        QCOMPARE(shape(list), QStringList({"+T", "*star:1", "+*up", "-*up", "+UP", "Ignore:1", "-UP", "-T"}));
    }

    // Runs topIsAFile once with a three-byte file and once with an empty one.
    void topIsAFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("with bytes") << QByteArray("abc");
        QTest::newRow("empty") << QByteArray();
    }

    void topIsAFile()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir temp;
        const QString path = canonicalTemp(temp) + QStringLiteral("/one file.bin");
        writeFile(path, contents);
        FTPLocalTreeList list;
        QString errorText;
        QVERIFY(list.GetFiles(path, &errorText));
        QVERIFY(!list.TopIsFolder);
        // A file as the top gives a single File entry and no folder markers. Its relative path is
        // just its name, and its size follows the data row: 3 or 0.
        QCOMPARE(list.Entries, QList<Entry>({{Kind::File, "one file.bin", path, "one file.bin", contents.size()}}));
    }

    void topMissing()
    {
        QTemporaryDir temp;
        // The path is not resolved here because it never exists, and the error text must echo
        // exactly the path that was passed in.
        const QString path = temp.path() + QStringLiteral("/missing");
        FTPLocalTreeList list;
        // A stale entry is added first to show that a failed GetFiles clears Entries rather than
        // leaving an earlier result behind.
        list.Entries.append(Entry());
        QString errorText;
        QVERIFY(!list.GetFiles(path, &errorText));
        QCOMPARE(errorText, QStringLiteral("Cannot find this path: ") + path);
        QVERIFY(list.Entries.isEmpty());
        // An empty path fails with the same message prefix. The test does not depend on what
        // follows that prefix.
        QVERIFY(!list.GetFiles(QString(), &errorText));
        QVERIFY(errorText.startsWith(QStringLiteral("Cannot find this path: ")));
    }

    void topIsAPipe()
    {
        QTemporaryDir temp;
        const QString path = temp.path() + QStringLiteral("/pipe");
        // mkfifo makes a named pipe, which exists but is neither a regular file nor a folder, so
        // GetFiles must refuse it as the top.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        FTPLocalTreeList list;
        QString errorText;
        QVERIFY(!list.GetFiles(path, &errorText));
        QVERIFY2(errorText.contains(QStringLiteral("neither a folder nor a file")), qPrintable(errorText));
    }

    // The top may be reached through a link (the caller named it); the list
    // then holds the real paths.
    void topThroughALink()
    {
        QTemporaryDir temp;
        const QString base = canonicalTemp(temp);
        writeFile(base + QStringLiteral("/real/f"), "x");
        QVERIFY(QFile::link(base + QStringLiteral("/real"), base + QStringLiteral("/link")));
        FTPLocalTreeList list;
        QString errorText;
        QVERIFY(list.GetFiles(base + QStringLiteral("/link"), &errorText));
        // The entries carry the link target's name "real", not "link", and the file below it is
        // reached through the real folder.
        QCOMPARE(shape(list), QStringList({"+real", "f:1", "-real"}));
        QCOMPARE(list.Entries.at(1).path, base + QStringLiteral("/real/f"));
    }

    // Links below the top lead nowhere: not to files inside, not out of the
    // tree, not round in a loop. Pipes are no files. Each is reported.
    void linksLoopsAndPipesAreLeftOut()
    {
        QTemporaryDir temp;
        const QString base = canonicalTemp(temp);
        const QString top = base + QStringLiteral("/T");
        writeFile(top + QStringLiteral("/file"), "inside");
        writeFile(base + QStringLiteral("/outside/secret"), "outside");
        QVERIFY(QDir().mkpath(top + QStringLiteral("/sub")));
        // A relative link target is resolved from the link's own folder, so "to file" points at
        // T/file and sub/loop points back at T.
        QVERIFY(QFile::link(QStringLiteral("file"), top + QStringLiteral("/to file")));
        QVERIFY(QFile::link(base + QStringLiteral("/outside"), top + QStringLiteral("/to outside")));
        QVERIFY(QFile::link(QStringLiteral(".."), top + QStringLiteral("/sub/loop")));
        QVERIFY(QFile::link(top, top + QStringLiteral("/sub/top")));
        QVERIFY(QFile::link(QStringLiteral("nowhere"), top + QStringLiteral("/dangling")));
        QCOMPARE(::mkfifo(QFile::encodeName(top + QStringLiteral("/sub/pipe")).constData(), 0600), 0);

        FTPLocalTreeList list;
        QString errorText;
        QVERIFY2(list.GetFiles(top, &errorText), qPrintable(errorText));
        // Only the real file and the real folder remain. The links and the pipe leave no entries,
        // while sub keeps its pair even though everything in it was skipped.
        QCOMPARE(shape(list), QStringList({"+T", "file:6", "+sub", "-sub", "-T"}));
        // Skipped follows the walk order: names are sorted within each folder, and sub's three
        // items appear where sub sorts, between "dangling" and "to file".
        QCOMPARE(skippedPaths(list), QStringList({"dangling", "sub/loop", "sub/pipe", "sub/top", "to file",
                                                  "to outside"}));
        for (const FTPLocalTreeList::SkippedEntry &skipped : list.Skipped) {
            const QString why = skipped.relativePath == QLatin1String("sub/pipe") ? QStringLiteral("pipe")
                                                                                 : QStringLiteral("symbolic link");
            QVERIFY2(skipped.why.contains(why), qPrintable(skipped.text()));
        }
        // text() builds a sentence that starts with "Not sent:", then the quoted relative path,
        // then the reason.
        QVERIFY(list.Skipped.at(0).text().startsWith(QStringLiteral("Not sent: \"dangling\", because")));
        // Every listed path must lie inside the top as FTPPaths::IsLocalPathInside judges it, so
        // no link could have led the walk outside.
        for (const Entry &entry : list.Entries)
            QVERIFY2(FTPPaths::IsLocalPathInside(top, entry.path), qPrintable(entry.path));
    }

    // The files of downloads under way, or left by a program that died,
    // and the program's fetch folders hold half files: they are never
    // sent. Names that only look like theirs are ordinary files.
    void downloadLeftoversAreLeftOut()
    {
        QTemporaryDir temp;
        const QString top = canonicalTemp(temp) + QStringLiteral("/T");
        // This name is skipped while the two ".ftpdownload-" names below it are kept. So the rule
        // looks at more than the common beginning of the name.
        writeFile(top + QStringLiteral("/.ftpdownload-k3v9x0qa"), "half");
        // The folder .zevftp-aB3xY9 is skipped as a whole, so the file inside it is never visited.
        // The same name with ".old" added is an ordinary folder, and its file is sent.
        writeFile(top + QStringLiteral("/sub/.zevftp-aB3xY9/ZEV900FP0135.hex"), "half");
        writeFile(top + QStringLiteral("/.ftpdownload-notes"), "whole");
        writeFile(top + QStringLiteral("/.ftpdownload-abcdefgh.txt"), "whole");
        writeFile(top + QStringLiteral("/sub/.zevftp-aB3xY9.old/ZEV900FP0134.hex"), "whole");

        FTPLocalTreeList list;
        QString errorText;
        QVERIFY2(list.GetFiles(top, &errorText), qPrintable(errorText));
        QCOMPARE(shape(list), QStringList({"+T", ".ftpdownload-abcdefgh.txt:5", ".ftpdownload-notes:5", "+sub",
                                           "+.zevftp-aB3xY9.old", "ZEV900FP0134.hex:5", "-.zevftp-aB3xY9.old", "-sub",
                                           "-T"}));
        // A skipped folder is reported once, under its own relative path, not once for each file
        // inside it.
        QCOMPARE(skippedPaths(list), QStringList({".ftpdownload-k3v9x0qa", "sub/.zevftp-aB3xY9"}));
        QCOMPARE(list.Skipped.at(0).text(),
                 QStringLiteral("Not sent: \".ftpdownload-k3v9x0qa\", because it is the temporary file or folder of "
                                "a download."));
    }

    void namesAServerCannotBeSent()
    {
        QTemporaryDir temp;
        const QString top = canonicalTemp(temp) + QStringLiteral("/T");
        writeFile(top + QStringLiteral("/ok"), "x");
        writeFile(top + QStringLiteral("/line\nfeed"), "x");
        writeFile(top + QStringLiteral("/back\\slash"), "x");
        writeFile(top + QStringLiteral("/bad\rfolder/inner"), "x");
        // A name that is not UTF-8 cannot be named again once read as text.
        const QByteArray latin1Name = QFile::encodeName(top) + "/caf\xe9";
        // The file is created through open() on the raw byte path so that the name on disk is
        // exactly these bytes.
        const int fd = ::open(latin1Name.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);

        FTPLocalTreeList list;
        QString errorText;
        const bool ok = list.GetFiles(top, &errorText);
        // QTemporaryDir cannot remove a name it cannot read as text.
        QCOMPARE(::unlink(latin1Name.constData()), 0);
        QVERIFY2(ok, qPrintable(errorText));
        QCOMPARE(shape(list), QStringList({"+T", "ok:1", "-T"}));
        // The four skips are the line feed name, the backslash name, the folder with a carriage
        // return, and the byte name. The file inside the bad folder is not reported on its own,
        // and only "ok" is listed.
        QCOMPARE(list.Skipped.size(), 4);
        for (const FTPLocalTreeList::SkippedEntry &skipped : list.Skipped) {
            // The report texts contain no raw line feed or carriage return, so each report stays
            // on one line even though the names contain them.
            QVERIFY2(!skipped.text().contains(QLatin1Char('\n')) && !skipped.text().contains(QLatin1Char('\r')),
                     qPrintable(skipped.text()));
        }
    }

    // The folder row locks sub, so listing it fails. The file row locks sub/f, so only reading
    // that file fails. Each row also gives the piece of error text it expects.
    void unreadableEntriesStopTheList_data()
    {
        QTest::addColumn<QString>("locked"); // below the top
        QTest::addColumn<QString>("error");
        QTest::newRow("folder") << "sub" << "Cannot read the local folder";
        QTest::newRow("file") << "sub/f" << "Cannot read the local file";
    }

    void unreadableEntriesStopTheList()
    {
        QFETCH(QString, locked);
        QFETCH(QString, error);
        if (::geteuid() == 0)
            QSKIP("the superuser reads every file and folder");
        QTemporaryDir temp;
        const QString top = canonicalTemp(temp) + QStringLiteral("/T");
        writeFile(top + QStringLiteral("/a"), "x");
        writeFile(top + QStringLiteral("/sub/f"), "x");
        const QString lockedPath = top + QLatin1Char('/') + locked;
        // An empty permission set removes read, write and execute for everyone on the locked
        // entry.
        QVERIFY(QFile::setPermissions(lockedPath, QFileDevice::Permissions()));
        FTPLocalTreeList list;
        QString errorText;
        const bool ok = list.GetFiles(top, &errorText);
        // Permissions are restored before any check, so that even after a failure QTemporaryDir
        // can still remove the tree.
        QVERIFY(QFile::setPermissions(lockedPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!ok);
        // The error names the full path of the locked entry, not its relative path.
        QVERIFY2(errorText.contains(error) && errorText.contains(lockedPath), qPrintable(errorText));
        // Nothing is kept on failure. Entries gathered before the locked one, such as the file "a"
        // that sorts ahead of "sub", are dropped too.
        QVERIFY(list.Entries.isEmpty());
        QVERIFY(list.Skipped.isEmpty());
    }

    // A thousand files in fifty folders: read the same way every time, and
    // a second reading replaces the first.
    void largeTree()
    {
        QTemporaryDir temp;
        const QString top = canonicalTemp(temp) + QStringLiteral("/big");
        for (int folder = 0; folder < 50; ++folder) {
            for (int file = 0; file < 20; ++file)
                writeFile(QStringLiteral("%1/d%2/f%3").arg(top).arg(folder, 2, 10, QLatin1Char('0')).arg(file),
                          QByteArray(file, 'x'));
        }
        FTPLocalTreeList list;
        QString errorText;
        QVERIFY(list.GetFiles(top, &errorText));
        QCOMPARE(list.NumberOfFiles(), 1000);
        // Each file gives one entry. Each of the 51 folders (the top plus 50 below it) gives an
        // enter and a leave entry. That makes 1000 + 102 = 1102 entries.
        QCOMPARE(list.Entries.size(), 1000 + 2 * 51);
        // Entry 0 is the top's own enter, so entry 1 is the first subfolder. The second-last entry
        // is the leave of d49, the last subfolder.
        QCOMPARE(list.Entries.at(1).name, QStringLiteral("d00"));
        QCOMPARE(list.Entries.at(list.Entries.size() - 2).name, QStringLiteral("d49"));
        // The copy is compared after a second GetFiles on the same object. This shows the list is
        // replaced rather than appended to, and comes out in the same order.
        const QList<Entry> first = list.Entries;
        QVERIFY(list.GetFiles(top, &errorText));
        QCOMPARE(list.Entries, first);
    }
};

ZEV_TEST_MAIN(TestFtpLocalTreeList)
#include "tst_ftplocaltreelist.moc"
