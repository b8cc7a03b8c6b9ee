/*
 * Tests FTPDirectoryClass, a node of a folder tree that holds one folder's files, links, other
 * entries and subfolder names, plus a cursor that hands out subfolders from the last to the first.
 * ParseDirectoryList reads a listing text into the node at a given index, takes each entry name
 * once, and appends one child node for each new folder. A listing is either taken whole or refused
 * whole with an error text, and a refusal leaves the tree unchanged. GetCurrentDirectoryIndex
 * finds a node by its exact name. The helpers build Unix-style listing lines with fixed columns
 * and join them with a chosen line end.
 */
#include "ftp/ftpdirectory.h"

#include "zevtest.h"

using DirList = QList<FTPDirectoryClass>;

namespace {

// A Unix listing line for an entry of the given type letter.
QString line(char type, const QString &name)
{
    // The name is whatever follows the time column, so it may hold blanks: line('-', "release
    // notes.txt") ends in "12:00 release notes.txt", and the parser keeps the whole tail as one
    // name.
    return QStringLiteral("%1rwxr-xr-x   2 ftp      ftp          4096 Jan 05 12:00 %2").arg(QString(QLatin1Char(type)), name);
}

// The line end is also appended after the last line, so every line is terminated: {"a", "b"} gives
// "a\r\nb\r\n", not "a\r\nb".
QString listing(const QStringList &lines, const QString &lineEnd = QStringLiteral("\r\n"))
{
    return lines.join(lineEnd) + lineEnd;
}

DirList topOnly(const QString &name)
{
    // A tree of one node with an empty parent, which is index 0 for ParseDirectoryList.
    return {FTPDirectoryClass(name, QString())};
}

// Hands out every subfolder the cursor still has.
QStringList drain(FTPDirectoryClass &node)
{
    // GetNextSubDirectoryName returns an empty string once the cursor has run out, and that ends
    // the loop.
    QStringList names;
    for (QString name = node.GetNextSubDirectoryName(); !name.isEmpty(); name = node.GetNextSubDirectoryName())
        names.append(name);
    return names;
}

} // namespace

class TestFtpDirectory : public QObject
{
    Q_OBJECT

private slots:
    // A new node reports -1 for its cursor and both counts, and an empty string from every getter.
    void newNode()
    {
        FTPDirectoryClass node(QStringLiteral("/pub"), QStringLiteral("/"));
        QCOMPARE(node.GetName(), QStringLiteral("/pub"));
        QCOMPARE(node.GetParentDirectoryName(), QStringLiteral("/"));
        QCOMPARE(node.CurrentSubDirectory, -1);
        QCOMPARE(node.GetFileCount(), -1);
        QCOMPARE(node.GetSubDirectoryCount(), -1);
        QCOMPARE(node.GetNextFileName(), QString());
        QCOMPARE(node.TakeNextFileName(), QString());
        QCOMPARE(node.GetNextSubDirectoryName(), QString());
        QCOMPARE(node.GetCurrentSubDirectoryName(), QString());
        QCOMPARE(node.TakeNextLinkName(), QString());
        // Deleting a name the node does not hold changes nothing, so the node still equals a fresh
        // one.
        node.DeleteFile(QStringLiteral("x"));
        node.DeleteSubDirectory(QStringLiteral("x"));
        QCOMPARE(node, FTPDirectoryClass(QStringLiteral("/pub"), QStringLiteral("/")));
    }

    void files()
    {
        FTPDirectoryClass node(QStringLiteral("/pub"), QString());
        node.AddFile(QStringLiteral("one"));
        // The count is the last index, not the size: one file gives 0 and no files give -1.
        QCOMPARE(node.GetFileCount(), 0);
        node.AddFile(QStringLiteral("A"));
        node.AddFile(QStringLiteral("a"));
        node.AddFile(QStringLiteral("A"));
        // GetNextFileName reads the last entry without removing it, so it returns the same "A"
        // twice and Files keeps all four names.
        QCOMPARE(node.GetNextFileName(), QStringLiteral("A"));
        QCOMPARE(node.GetNextFileName(), QStringLiteral("A"));
        // Exact comparison: "a" does not remove "A", and of two equal
        // entries the first goes.
        node.DeleteFile(QStringLiteral("ONE"));
        // "ONE" differs in case from "one", so nothing is removed.
        QCOMPARE(node.Files, QStringList({"one", "A", "a", "A"}));
        node.DeleteFile(QStringLiteral("A"));
        QCOMPARE(node.Files, QStringList({"one", "a", "A"}));
        // TakeNextFileName removes from the end: "A", then "a", then "one", and after that an
        // empty string.
        QCOMPARE(node.TakeNextFileName(), QStringLiteral("A"));
        QCOMPARE(node.TakeNextFileName(), QStringLiteral("a"));
        QCOMPARE(node.TakeNextFileName(), QStringLiteral("one"));
        QCOMPARE(node.TakeNextFileName(), QString());
        // With the list empty the count is back at -1.
        QCOMPARE(node.GetFileCount(), -1);
    }

    // Adding subfolders leaves the cursor on the last index. GetCurrentSubDirectoryName reads
    // there without moving it, and each GetNextSubDirectoryName hands out the entry at the cursor
    // and then steps it down.
    void subDirectoriesFromTheLast()
    {
        FTPDirectoryClass node(QStringLiteral("/"), QString());
        for (const char *name : {"/a", "/b", "/c"})
            node.AddSubDirectory(QString::fromLatin1(name));
        QCOMPARE(node.GetSubDirectoryCount(), 2);
        QCOMPARE(node.GetCurrentSubDirectoryName(), QStringLiteral("/c"));
        QCOMPARE(node.GetCurrentSubDirectoryName(), QStringLiteral("/c"));
        QCOMPARE(drain(node), QStringList({"/c", "/b", "/a"}));
        QCOMPARE(node.GetNextSubDirectoryName(), QString());
        // Handing out index 0 leaves the cursor at -1.
        QCOMPARE(node.CurrentSubDirectory, -1);
    }

    // Four subfolders /a to /d, so the cursor starts at 3. A deletion only shifts the list and
    // never moves the cursor.
    void deleteSubDirectoryKeepsTheCursor_data()
    {
        QTest::addColumn<int>("taken");   // names handed out before the deletion
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<int>("cursor");  // after the deletion
        QTest::addColumn<QStringList>("rest"); // handed out after it
        // The cursor stays at 3 with only indexes 0 to 2 left. The next read falls back to the
        // last entry, "/c", and continues from there.
        QTest::newRow("fresh, the last") << 0 << "/d" << 3 << QStringList({"/c", "/b", "/a"});
        QTest::newRow("fresh, one in the middle") << 0 << "/b" << 3 << QStringList({"/d", "/c", "/a"});
        QTest::newRow("fresh, the first") << 0 << "/a" << 3 << QStringList({"/d", "/c", "/b"});
        // How the walks use it: the entry just handed out goes.
        QTest::newRow("one taken, that one") << 1 << "/d" << 2 << QStringList({"/c", "/b", "/a"});
        // "/d" and "/c" have been handed out, so the cursor is 1. Removing "/c" at index 2 leaves
        // /a, /b, /d, and index 1 is still "/b".
        QTest::newRow("two taken, the last of them") << 2 << "/c" << 1 << QStringList({"/b", "/a"});
        // The index stays, so the entry that moves onto it comes next.
        QTest::newRow("one taken, the one at the cursor") << 1 << "/c" << 2 << QStringList({"/d", "/b", "/a"});
        // Removing "/a" shifts /b, /c, /d down to indexes 0 to 2. Cursor 2 now lands on "/d", so
        // "/d", "/c", "/b" follow.
        QTest::newRow("one taken, the first") << 1 << "/a" << 2 << QStringList({"/d", "/c", "/b"});
        // A cursor at -1 stays there, so nothing more is handed out.
        QTest::newRow("all taken, the first") << 4 << "/a" << -1 << QStringList();
        QTest::newRow("all taken, the last") << 4 << "/d" << -1 << QStringList();
        QTest::newRow("a name not there") << 1 << "/D" << 2 << QStringList({"/c", "/b", "/a"});
    }

    void deleteSubDirectoryKeepsTheCursor()
    {
        QFETCH(int, taken);
        QFETCH(QString, deleted);
        QFETCH(int, cursor);
        QFETCH(QStringList, rest);
        FTPDirectoryClass node(QStringLiteral("/"), QString());
        for (const char *name : {"/a", "/b", "/c", "/d"})
            node.AddSubDirectory(QString::fromLatin1(name));
        for (int i = 0; i < taken; ++i)
            node.GetNextSubDirectoryName();
        node.DeleteSubDirectory(deleted);
        // CurrentSubDirectory is a qsizetype, and QCOMPARE needs both sides to have the same type.
        QCOMPARE(node.CurrentSubDirectory, qsizetype(cursor));
        QCOMPARE(drain(node), rest);
    }

    // A cursor past the end reads the last entry: 99 with two entries reads index 1, "/b". With no
    // entries, any cursor gives empty strings.
    void aCursorSetPastTheEndReadsTheLastEntry()
    {
        FTPDirectoryClass node(QStringLiteral("/"), QString());
        node.AddSubDirectory(QStringLiteral("/a"));
        node.AddSubDirectory(QStringLiteral("/b"));
        node.CurrentSubDirectory = 99;
        QCOMPARE(node.GetCurrentSubDirectoryName(), QStringLiteral("/b"));
        QCOMPARE(drain(node), QStringList({"/b", "/a"}));
        node.SubDirectories.clear();
        node.CurrentSubDirectory = 5;
        QCOMPARE(node.GetNextSubDirectoryName(), QString());
        QCOMPARE(node.GetCurrentSubDirectoryName(), QString());
    }

    // The lookup compares Name exactly. Case counts, a trailing slash or a missing leading slash
    // does not match, and the first of two equal names wins, so "/pub/b" gives 1, not 2.
    void getCurrentDirectoryIndex()
    {
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex({}, QStringLiteral("/")), -1);
        DirList dirList = {FTPDirectoryClass(QStringLiteral("/pub/a"), QString()),
                           FTPDirectoryClass(QStringLiteral("/pub/b"), QStringLiteral("/pub/a")),
                           FTPDirectoryClass(QStringLiteral("/pub/b"), QStringLiteral("/pub/a")),
                           FTPDirectoryClass(QStringLiteral("/PUB/A"), QStringLiteral("/pub/a"))};
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("/pub/a")), 0);
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("/PUB/A")), 3);
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("/Pub/A")), -1);
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("/pub/b")), 1);
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("/pub/a/")), -1);
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("pub/a")), -1);
    }

    // ".", "..", a block total, two files and a folder, with every kind of
    // line end.
    void listingOfAFolder_data()
    {
        QTest::addColumn<QString>("lineEnd");
        QTest::newRow("CR LF") << QStringLiteral("\r\n");
        QTest::newRow("LF") << QStringLiteral("\n");
        QTest::newRow("CR") << QStringLiteral("\r");
    }

    // The "total" line and the "." and ".." entries add nothing. Files keep their listing order.
    // Each folder becomes the working directory plus "/" plus its name, and gets a child node
    // whose parent is the working directory.
    void listingOfAFolder()
    {
        QFETCH(QString, lineEnd);
        DirList dirList = topOnly(QStringLiteral("/pub"));
        const QString text = listing({QStringLiteral("total 12"), line('d', "."), line('d', ".."),
                                      line('-', "release notes.txt"), line('d', "my folder"), line('-', "b")},
                                     lineEnd);
        QString errorText;
        QVERIFY2(FTPDirectoryClass::ParseDirectoryList(dirList, 0, QStringLiteral("/pub"), text, &errorText),
                 qPrintable(errorText));
        QCOMPARE(dirList.size(), 2);
        QCOMPARE(dirList[0].Files, QStringList({"release notes.txt", "b"}));
        QCOMPARE(dirList[0].SubDirectories, QStringList({"/pub/my folder"}));
        // One subfolder means the cursor starts at its last index, 0.
        QCOMPARE(dirList[0].CurrentSubDirectory, 0);
        QCOMPARE(dirList[1], FTPDirectoryClass(QStringLiteral("/pub/my folder"), QStringLiteral("/pub")));
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("/pub/my folder")), 1);
    }

    // At the root the join gives "/pub", not "//pub". Children are appended in listing order after
    // the existing nodes.
    void listingAtTheRoot()
    {
        DirList dirList = topOnly(QStringLiteral("/"));
        const QString text = listing({line('d', "pub"), line('d', "incoming"), line('-', "README")});
        QString errorText;
        QVERIFY2(FTPDirectoryClass::ParseDirectoryList(dirList, 0, QStringLiteral("/"), text, &errorText),
                 qPrintable(errorText));
        QCOMPARE(dirList[0].SubDirectories, QStringList({"/pub", "/incoming"}));
        QCOMPARE(dirList.size(), 3);
        QCOMPARE(dirList[1].Name, QStringLiteral("/pub"));
        QCOMPARE(dirList[1].ParentDirectory, QStringLiteral("/"));
        QCOMPARE(dirList[2].Name, QStringLiteral("/incoming"));
        // The server reports "/pub" after CWD /pub: the lookup finds the node.
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("/pub")), 1);

        // The sub-folder's own listing goes into its node.
        QVERIFY2(FTPDirectoryClass::ParseDirectoryList(dirList, 1, QStringLiteral("/pub"),
                                                       listing({line('d', "deep"), line('-', "f")}), &errorText),
                 qPrintable(errorText));
        // The second parse only appends "/pub/deep" as index 3 and fills node 1. Node 0 keeps what
        // the first parse gave it.
        QCOMPARE(dirList.size(), 4);
        QCOMPARE(dirList[1].Files, QStringList({"f"}));
        QCOMPARE(dirList[1].SubDirectories, QStringList({"/pub/deep"}));
        QCOMPARE(dirList[3], FTPDirectoryClass(QStringLiteral("/pub/deep"), QStringLiteral("/pub")));
        QCOMPARE(dirList[0].Files, QStringList({"README"}));
    }

    // A working directory that ends in a slash gets no second slash, so "x" becomes "/pub/x".
    void workingDirectoryWithAClosingSlash()
    {
        DirList dirList = topOnly(QStringLiteral("/pub/"));
        QString errorText;
        QVERIFY(FTPDirectoryClass::ParseDirectoryList(dirList, 0, QStringLiteral("/pub/"),
                                                      listing({line('d', "x")}), &errorText));
        QCOMPARE(dirList[1].Name, QStringLiteral("/pub/x"));
    }

    // For an 'l' line only the part before " -> " is kept, and even a link to "." or ".." makes no
    // folder node. The 'p', 's' and 'c' lines go to Others, and the device line with "4, 64"
    // instead of a size still yields "tty".
    void linksAndSpecialFilesAreKeptApart()
    {
        DirList dirList = topOnly(QStringLiteral("/pub"));
        const QString text = listing({line('l', "latest -> ."), line('l', "up -> .."), line('p', "fifo"),
                                      line('s', "sock"), QStringLiteral("crw-rw---- 1 root tty 4, 64 Dec 1 09:00 tty"),
                                      line('-', "file")});
        QString errorText;
        QVERIFY2(FTPDirectoryClass::ParseDirectoryList(dirList, 0, QStringLiteral("/pub"), text, &errorText),
                 qPrintable(errorText));
        QCOMPARE(dirList.size(), 1);
        QCOMPARE(dirList[0].SubDirectories, QStringList());
        QCOMPARE(dirList[0].Links, QStringList({"latest", "up"}));
        QCOMPARE(dirList[0].Others, QStringList({"fifo", "sock", "tty"}));
        QCOMPARE(dirList[0].Files, QStringList({"file"}));
        // Links are taken from the end as well, so "up" comes before "latest".
        QCOMPARE(dirList[0].TakeNextLinkName(), QStringLiteral("up"));
    }

    // Names that differ only in case are separate entries: two files, and two folder nodes at
    // indexes 1 and 2.
    void caseVariantsAreTwoEntries()
    {
        DirList dirList = topOnly(QStringLiteral("/t"));
        QString errorText;
        QVERIFY(FTPDirectoryClass::ParseDirectoryList(
            dirList, 0, QStringLiteral("/t"), listing({line('-', "A"), line('-', "a"), line('d', "D"), line('d', "d")}),
            &errorText));
        // The last file in the listing is taken first.
        QCOMPARE(dirList[0].TakeNextFileName(), QStringLiteral("a"));
        QCOMPARE(dirList[0].TakeNextFileName(), QStringLiteral("A"));
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("/t/D")), 1);
        QCOMPARE(FTPDirectoryClass::GetCurrentDirectoryIndex(dirList, QStringLiteral("/t/d")), 2);
    }

    void entriesNamedTwiceAreTakenOnce()
    {
        // A folder named twice is one node and one subfolder to walk; a
        // file, a link or a pipe named twice is one entry.
        DirList dirList = topOnly(QStringLiteral("/pub"));
        const QString text = listing({line('d', "sub"), line('-', "f"), line('l', "up -> .."), line('p', "fifo"),
                                      line('d', "other"), line('d', "sub"), line('-', "f"), line('l', "up -> .."),
                                      line('p', "fifo")});
        QString errorText;
        QVERIFY2(FTPDirectoryClass::ParseDirectoryList(dirList, 0, QStringLiteral("/pub"), text, &errorText),
                 qPrintable(errorText));
        // The root plus one node each for "sub" and "other". The repeated "sub" adds none.
        QCOMPARE(dirList.size(), 3);
        QCOMPARE(dirList[0].SubDirectories, QStringList({"/pub/sub", "/pub/other"}));
        QCOMPARE(dirList[0].Files, QStringList({"f"}));
        QCOMPARE(dirList[0].Links, QStringList({"up"}));
        QCOMPARE(dirList[0].Others, QStringList({"fifo"}));
        QCOMPARE(dirList[1].Name, QStringLiteral("/pub/sub"));
        QCOMPARE(dirList[2].Name, QStringLiteral("/pub/other"));
        // The cursor walk goes from the last folder back to the first.
        QCOMPARE(drain(dirList[0]), QStringList({"/pub/other", "/pub/sub"}));
    }

    // The same name "x" is given as a folder, a file and a link in three different orders, next to
    // a plain file "f".
    void entryNamedAsSeveralKindsIsTakenOnce_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("links");
        const QString f = line('-', QStringLiteral("f"));
        const QString folder = line('d', QStringLiteral("x"));
        const QString file = line('-', QStringLiteral("x"));
        const QString link = line('l', QStringLiteral("x -> .."));
        QTest::newRow("a folder, then a file and a link")
            << QStringList{folder, f, file, link} << QStringList{"/pub/x"} << QStringList{"f"} << QStringList();
        // Once "x" is a file, the later folder and link lines for it are dropped, and "f" follows
        // it in Files.
        QTest::newRow("a file, then a folder and a link")
            << QStringList{file, folder, f, link} << QStringList() << QStringList{"x", "f"} << QStringList();
        QTest::newRow("a link, then a folder and a file")
            << QStringList{link, folder, file, f} << QStringList() << QStringList{"f"} << QStringList{"x"};
    }

    void entryNamedAsSeveralKindsIsTakenOnce()
    {
        // One name is one entry of the folder, whatever kinds a listing
        // gives it: it is taken as the kind named first.
        QFETCH(QStringList, lines);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(QStringList, links);
        DirList dirList = topOnly(QStringLiteral("/pub"));
        QString errorText;
        QVERIFY2(FTPDirectoryClass::ParseDirectoryList(dirList, 0, QStringLiteral("/pub"), listing(lines), &errorText),
                 qPrintable(errorText));
        QCOMPARE(dirList[0].SubDirectories, folders);
        QCOMPARE(dirList[0].Files, files);
        QCOMPARE(dirList[0].Links, links);
        // Each folder entry adds exactly one node after the top node.
        QCOMPARE(dirList.size(), 1 + folders.size());
    }

    // In this layout a line is a date, a time, then either "<DIR>" or a size, then the name, which
    // may hold blanks.
    void microsoftListing()
    {
        DirList dirList = topOnly(QStringLiteral("/"));
        const QString text = listing({QStringLiteral("01-05-21  12:00PM       <DIR>          Old Stuff"),
                                      QStringLiteral("03-15-19  09:30AM              1234567 release notes.txt")});
        QString errorText;
        QVERIFY2(FTPDirectoryClass::ParseDirectoryList(dirList, 0, QStringLiteral("/"), text, &errorText),
                 qPrintable(errorText));
        QCOMPARE(dirList[0].SubDirectories, QStringList({"/Old Stuff"}));
        QCOMPARE(dirList[0].Files, QStringList({"release notes.txt"}));
    }

    // Each of these texts is accepted but holds no entry to add.
    void listingsWithoutEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << QString();
        QTest::newRow("one line end") << QStringLiteral("\r\n");
        QTest::newRow("a block total") << QStringLiteral("total 0\r\n");
        QTest::newRow("dot folders only") << listing({line('d', "."), line('d', "..")});
        // A free-text line next to a "." entry is accepted and adds nothing.
        QTest::newRow("remarks beside entries") << listing({QStringLiteral("Welcome to the archive"), line('d', ".")});
    }

    void listingsWithoutEntries()
    {
        QFETCH(QString, text);
        DirList dirList = topOnly(QStringLiteral("/pub"));
        // The tree is copied so the test can check that an accepted empty listing leaves it
        // exactly as it was.
        const DirList before = dirList;
        QString errorText;
        QVERIFY2(FTPDirectoryClass::ParseDirectoryList(dirList, 0, QStringLiteral("/pub"), text, &errorText),
                 qPrintable(errorText));
        QCOMPARE(dirList, before);
    }

    // Each of these listings is refused whole: nothing of it reaches the tree,
    // not even the good lines before the bad one.
    void refusedListings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Two valid lines come before each bad one, so the test can show that nothing of a refused
        // listing is kept. The error column is a piece of text the message must contain.
        const QString good = line('-', "good") + QStringLiteral("\r\n") + line('d', "goodfolder") + QStringLiteral("\r\n");
        QTest::newRow("folder with a slash") << good + line('d', "a/b") << "\"/\"";
        // Any name with a "/" is refused, whatever it points at.
        QTest::newRow("file climbing up") << good + line('-', "../../etc/passwd") << "\"/\"";
        QTest::newRow("file named dot dot") << good + line('-', "..") << "\"..\"";
        QTest::newRow("file named dot") << good + line('-', ".") << "\".\"";
        QTest::newRow("link climbing up") << good + line('l', "../x -> y") << "\"/\"";
        QTest::newRow("backslash") << good + line('d', "..\\..\\x") << "\"\\\"";
        QTest::newRow("control character") << good + line('-', "a\x1b[2Jb") << "control character";
        QTest::newRow("NUL") << good + line('-', QStringLiteral("a") + QChar(0)) << "control character";
        // The line ends right after the time, so it has no name.
        QTest::newRow("empty name") << good + QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5 12:00") << "empty";
        // The line stops after the date, before any time or name.
        QTest::newRow("unreadable Unix line") << good + QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5") << "cannot be read";
        QTest::newRow("line beginning with a blank") << good + QLatin1Char(' ') + line('d', "x") << "cannot be read";
        QTest::newRow("unknown type letter") << good + line('x', "x") << "cannot be read";
        QTest::newRow("unreadable Microsoft line") << good + QStringLiteral("01-05-21  12:00PM  <FOO> x")
                                                  << "cannot be read";
        // A layout that is neither of the known ones is refused without any good lines before it,
        // and the message contains "form".
        QTest::newRow("a layout not known")
            << QStringLiteral("+i8388621.48594,m825718503,r,s280,\tdjb.html\r\n+i8388621.50690,m824255907,/,\t514\r\n")
            << "form";
    }

    // The node is given a file of its own before parsing, so the equality check shows that a
    // refused parse neither cleared nor appended anything.
    void refusedListings()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        DirList dirList = topOnly(QStringLiteral("/pub"));
        dirList[0].AddFile(QStringLiteral("earlier"));
        const DirList before = dirList;
        QString errorText;
        QVERIFY(!FTPDirectoryClass::ParseDirectoryList(dirList, 0, QStringLiteral("/pub"), text, &errorText));
        QVERIFY2(errorText.contains(error), qPrintable(errorText));
        QCOMPARE(dirList, before);
        // The message shows control characters escaped.
        QVERIFY(!errorText.contains(QChar(0x1b)));
        QVERIFY(!errorText.contains(QChar(0)));
    }

    // Each row gives the number of nodes, the index passed to the parse and the working directory.
    // Each row is refused before any line is read.
    void badIndexesAndWorkingDirectories_data()
    {
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("workingDirectory");
        QTest::newRow("no node at all") << 0 << 0 << "/pub";
        QTest::newRow("index -1, a failed lookup") << 2 << -1 << "/pub";
        QTest::newRow("index at the end") << 2 << 2 << "/pub";
        QTest::newRow("index far past the end") << 2 << 99 << "/pub";
        QTest::newRow("relative working directory") << 1 << 0 << "pub";
        QTest::newRow("no working directory, a 257 without quotes") << 1 << 0 << "";
    }

    // The nodes are named "/pub/0", "/pub/1" and so on. A listing that would be valid on its own
    // must still be refused with a non-empty message and an unchanged tree.
    void badIndexesAndWorkingDirectories()
    {
        QFETCH(int, nodes);
        QFETCH(int, index);
        QFETCH(QString, workingDirectory);
        DirList dirList;
        for (int i = 0; i < nodes; ++i)
            dirList.append(FTPDirectoryClass(QStringLiteral("/pub/%1").arg(i), QString()));
        const DirList before = dirList;
        QString errorText;
        QVERIFY(!FTPDirectoryClass::ParseDirectoryList(dirList, index, workingDirectory,
                                                       listing({line('d', "x"), line('-', "f")}), &errorText));
        QVERIFY(!errorText.isEmpty());
        QCOMPARE(dirList, before);
    }
};

ZEV_TEST_MAIN(TestFtpDirectory)
#include "tst_ftpdirectory.moc"
