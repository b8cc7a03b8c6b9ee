/*
 * Unit tests for FTPFileNameList, the queue of names a session transfers. Names added with
 * AddFileName come back newest first from GetNextFileName. GetFileCount reports the index of the
 * last name, so it is -1 when the list is empty. DeleteFileName drops one exact match. AddFile
 * fills a separate folder-item queue. CheckFileNames reports unusable names in its error text
 * without changing the list.
 */
#include "ftp/ftpfilenamelist.h"

#include "zevtest.h"

class TestFtpFileNameList : public QObject
{
    Q_OBJECT

private slots:
    void freshList()
    {
        FTPFileNameList list;
        // A new list counts -1, and taking from it yields empty strings while the count stays -1.
        QCOMPARE(list.GetFileCount(), -1);
        QCOMPARE(list.GetNextFileName(), QString());
        QCOMPARE(list.GetNextFolderItem(), QString());
        QCOMPARE(list.GetFileCount(), -1);
    }

    void namesComeOutFromTheLast()
    {
        FTPFileNameList list;
        for (const char *name : {"a", "b", "c"})
            list.AddFileName(QString::fromLatin1(name));
        // Three names give 2, one less than the number stored.
        QCOMPARE(list.GetFileCount(), 2);
        QCOMPARE(list.GetNextFileName(), QStringLiteral("c"));
        QCOMPARE(list.GetNextFileName(), QStringLiteral("b"));
        QCOMPARE(list.GetNextFileName(), QStringLiteral("a"));
        QCOMPARE(list.GetNextFileName(), QString());
        QCOMPARE(list.GetFileCount(), -1);
    }

    void emptyAndRepeatedNames()
    {
        FTPFileNameList list;
        // An empty name is still stored and the count becomes 0. The empty string it hands back
        // looks the same as the empty-list result, so only GetFileCount tells the two apart.
        list.AddFileName(QString());
        QCOMPARE(list.GetFileCount(), 0);
        QCOMPARE(list.GetNextFileName(), QString());
        QCOMPARE(list.GetFileCount(), -1);

        // Duplicates are kept and each comes out once.
        list.AddFileName(QStringLiteral("same"));
        list.AddFileName(QStringLiteral("same"));
        QCOMPARE(list.GetNextFileName(), QStringLiteral("same"));
        QCOMPARE(list.GetNextFileName(), QStringLiteral("same"));
        QCOMPARE(list.GetFileCount(), -1);
    }

    void deleteFileNameComparesExactly()
    {
        FTPFileNameList list;
        for (const char *name : {"a", "B", "b", "b"})
            list.AddFileName(QString::fromLatin1(name));
        // Only one of the two lowercase "b" entries goes. "B" differs in case and stays.
        list.DeleteFileName(QStringLiteral("b"));
        QCOMPARE(list.Files, QStringList({"a", "B", "b"}));
        // The comparison is case-sensitive, so "A" matches nothing, and neither does "x". A miss
        // leaves the list untouched.
        list.DeleteFileName(QStringLiteral("A"));
        QCOMPARE(list.Files, QStringList({"a", "B", "b"}));
        list.DeleteFileName(QStringLiteral("x"));
        QCOMPARE(list.Files, QStringList({"a", "B", "b"}));
    }

    void folderItems()
    {
        FTPFileNameList list;
        list.AddFile(QStringLiteral("/tmp/one"));
        // The empty path is stored as an item of its own and comes out first, which leaves one
        // item.
        list.AddFile(QString());
        QCOMPARE(list.GetNextFolderItem(), QString());
        QCOMPARE(list.FileFolderItems.size(), 1);
        QCOMPARE(list.GetNextFolderItem(), QStringLiteral("/tmp/one"));
        QCOMPARE(list.GetNextFolderItem(), QString());
        // Folder items never enter Files.
        QVERIFY(list.Files.isEmpty());
    }

    void checkFileNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("error"); // "" when every name can be used
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("ordinary names") << QStringList({"a.bin", "release notes.txt", ".hidden"}) << "";
        // Each error cell is a fragment the error text must contain. One bad name among good ones
        // is enough to fail the whole check.
        QTest::newRow("a climbing name among good ones") << QStringList({"a", "../../.bashrc", "b"}) << "\"/\"";
        QTest::newRow("a command smuggled in") << QStringList({"a\r\nDELE b"}) << "\\x0d\\x0a";
        QTest::newRow("empty") << QStringList({"a", ""}) << "empty";
        QTest::newRow("dot dot") << QStringList({".."}) << "\"..\"";
        QTest::newRow("backslash") << QStringList({"..\\win.ini"}) << "\"\\\"";
    }

    void checkFileNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        FTPFileNameList list;
        for (const QString &name : names)
            list.AddFileName(name);
        QString errorText;
        // CheckFileNames returns true exactly when the row expects no error.
        QCOMPARE(list.CheckFileNames(&errorText), error.isEmpty());
        if (error.isEmpty())
            QVERIFY(errorText.isEmpty());
        else
            QVERIFY2(errorText.contains(error), qPrintable(errorText));
        // Checking never removes or reorders names.
        QCOMPARE(list.Files, names);
    }
};

ZEV_TEST_MAIN(TestFtpFileNameList)
#include "tst_ftpfilenamelist.moc"
