/*
 * Checks the path helpers in FTPPaths, both against a fixed tree built once in initTestCase and
 * against temporary folders made inside single tests. Name checks, printable names, joining,
 * remote containment and delete-top rules are string functions driven by data rows. The local
 * functions are run against real files, pipes and links on disk, so their refusals can be seen:
 * following links, climbing out of a folder, or writing onto the wrong kind of entry. The shared
 * tree under m_root is only read. Creating and deleting happen in per-test folders, except that
 * deleteLocalFile adds and then removes a file in m_outside.
 */
#include "ftp/ftppaths.h"

#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using FTPPaths::Access;

// Registers the enum with the meta-type system so that QTest::addColumn and QFETCH can carry an
// Access column.
Q_DECLARE_METATYPE(FTPPaths::Access)

namespace {

// Makes no parent folders, so every caller writes into a folder that already exists.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// alike.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat examines the entry itself without following it. This shows whether a link is still
// present, whatever its target is.
bool isLink(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

class TestFtpPaths : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the tree built in initTestCase is removed only after
    // the last slot has run.
    QTemporaryDir m_temp;
    // Kept resolved so that expected results can be compared exactly with the real paths the
    // functions return.
    QString m_root;    // canonical
    QString m_outside; // canonical, beside the root

private slots:
    // root/ a.txt, sub/, pipe, link -> outside/secret, inlink -> a.txt,
    //       dangling -> nowhere, dirlink -> outside/
    // outside/ secret
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // Resolving the temporary path first keeps m_root and m_outside free of links.
        const QString base = QFileInfo(m_temp.path()).canonicalFilePath();
        m_root = base + QStringLiteral("/root");
        m_outside = base + QStringLiteral("/outside");
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(m_outside));
        writeFile(m_root + QStringLiteral("/a.txt"), "inside");
        writeFile(m_outside + QStringLiteral("/secret"), "outside");
        QCOMPARE(::mkfifo(QFile::encodeName(m_root + QStringLiteral("/pipe")).constData(), 0600), 0);
        QVERIFY(QFile::link(m_outside + QStringLiteral("/secret"), m_root + QStringLiteral("/link")));
        QVERIFY(QFile::link(QStringLiteral("a.txt"), m_root + QStringLiteral("/inlink")));
        QVERIFY(QFile::link(m_root + QStringLiteral("/nowhere"), m_root + QStringLiteral("/dangling")));
        QVERIFY(QFile::link(m_outside, m_root + QStringLiteral("/dirlink")));
        // rootlink lies beside root and is a second way into it. Later tests use it to show that a
        // folder given through a link is resolved.
        QVERIFY(QFile::link(m_root, base + QStringLiteral("/rootlink")));
    }

    void checkName_data()
    {
        QTest::addColumn<QString>("name");
        // Each row gives a name, whether CheckName accepts it, and a piece that the reason text
        // must contain when the name is refused.
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("why");

        QTest::newRow("plain") << QStringLiteral("a.txt") << true << QString();
        QTest::newRow("blanks inside and around") << QStringLiteral(" my file ") << true << QString();
        QTest::newRow("hidden") << QStringLiteral(".profile") << true << QString();
        QTest::newRow("three dots") << QStringLiteral("...") << true << QString();
        QTest::newRow("dash first") << QStringLiteral("-rf") << true << QString();
        QTest::newRow("accented") << QStringLiteral("r\u00e9sum\u00e9") << true << QString();
        QTest::newRow("UTF-8 read as Latin-1") << QString::fromLatin1("\xc3\x85\xc2\x9f") << true << QString();
        QTest::newRow("CJK") << QStringLiteral("\u65e5\u672c") << true << QString();
        // A null QString is refused as empty.
        QTest::newRow("empty") << QString() << false << QStringLiteral("empty");
        QTest::newRow("dot") << QStringLiteral(".") << false << QStringLiteral("\".\"");
        QTest::newRow("dot dot") << QStringLiteral("..") << false << QStringLiteral("\"..\"");
        QTest::newRow("slash") << QStringLiteral("a/b") << false << QStringLiteral("\"/\"");
        QTest::newRow("leading slash") << QStringLiteral("/etc") << false << QStringLiteral("\"/\"");
        // The backslash is refused as a character of its own. The reason names the backslash even
        // though the name also starts with dots.
        QTest::newRow("backslash") << QStringLiteral("..\\x") << false << QStringLiteral("\"\\\"");
        QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << false
                             << QStringLiteral("control");
        // A line feed is refused as a control character. The text after it in this row has the
        // shape of a second FTP command.
        QTest::newRow("line feed") << QStringLiteral("a\nDELE x") << false << QStringLiteral("control");
        QTest::newRow("carriage return") << QStringLiteral("a\r") << false << QStringLiteral("control");
        QTest::newRow("tab") << QStringLiteral("a\tb") << false << QStringLiteral("control");
        QTest::newRow("escape") << QStringLiteral("\x1b[2J") << false << QStringLiteral("control");
        // DEL (0x7f) is refused as a control character, like the characters below a space tested
        // above.
        QTest::newRow("delete character") << QStringLiteral("a\x7f") << false << QStringLiteral("control");
    }

    void checkName()
    {
        QFETCH(QString, name);
        QFETCH(bool, usable);
        QFETCH(QString, why);
        // The reason is filled before the call so the test can see that CheckName clears it on
        // success rather than leaving the old text.
        QString reason = QStringLiteral("unchanged");
        QCOMPARE(FTPPaths::CheckName(name, &reason), usable);
        if (usable)
            QVERIFY(reason.isEmpty());
        else
            QVERIFY2(reason.contains(why), qPrintable(reason));
        // Called again without the reason pointer, which must give the same verdict.
        QCOMPARE(FTPPaths::CheckName(name), usable);
    }

    void printableName()
    {
        QCOMPARE(FTPPaths::PrintableName(QStringLiteral("a b")), QStringLiteral("\"a b\""));
        // Each control character becomes \x followed by two lower-case hex digits, so CR, LF and
        // ESC show as \x0d, \x0a and \x1b. The whole result is wrapped in double quotes.
        QCOMPARE(FTPPaths::PrintableName(QStringLiteral("a\r\nb\x1b")), QStringLiteral("\"a\\x0d\\x0ab\\x1b\""));
        QCOMPARE(FTPPaths::PrintableName(QString(QChar(0))), QStringLiteral("\"\\x00\""));
        // A 100000-character name is cut to fewer than 300 characters and ends with "..." before
        // the closing quote.
        const QString shown = FTPPaths::PrintableName(QString(100000, QLatin1Char('x')));
        QVERIFY(shown.size() < 300);
        QVERIFY(shown.endsWith(QStringLiteral("...\"")));
    }

    void joinPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("root") << "/" << "pub" << "/pub";
        QTest::newRow("folder") << "/pub" << "a b" << "/pub/a b";
        // A folder that already ends in a slash gets no second slash. An empty folder leaves the
        // name as it is.
        QTest::newRow("folder with closing slash") << "/pub/" << "a" << "/pub/a";
        QTest::newRow("no folder") << "" << "a" << "a";
    }

    void joinPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(FTPPaths::JoinPath(folder, name), path);
    }

    void isRemotePathUnder_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("under");
        QTest::newRow("child") << "/pub/a" << "/pub/a/b" << true;
        QTest::newRow("deep") << "/pub/a" << "/pub/a/b/c d/e" << true;
        QTest::newRow("itself") << "/pub/a" << "/pub/a" << true;
        QTest::newRow("top with closing slash") << "/pub/a/" << "/pub/a/b" << true;
        // Doubled slashes in the top are treated as one. Dot and dot-dot segments in the path are
        // not resolved; they make the answer false.
        QTest::newRow("doubled slash") << "/pub//a" << "/pub/a/x" << true;
        QTest::newRow("below the root") << "/" << "/x" << true;
        // Containment is by whole segment: /pub/ab begins with the text /pub/a but is not under
        // it.
        QTest::newRow("same prefix, other folder") << "/pub/a" << "/pub/ab" << false;
        QTest::newRow("parent") << "/pub/a" << "/pub" << false;
        QTest::newRow("dot dot inside") << "/pub/a" << "/pub/a/../b" << false;
        QTest::newRow("dot inside") << "/pub/a" << "/pub/a/./b" << false;
        // A relative path, or a relative top, gives false even when the text matches.
        QTest::newRow("relative path") << "/pub/a" << "pub/a/b" << false;
        QTest::newRow("relative top") << "pub/a" << "pub/a/b" << false;
        // Letter case counts.
        QTest::newRow("other letter case") << "/pub/a" << "/PUB/a/x" << false;
    }

    void isRemotePathUnder()
    {
        QFETCH(QString, top);
        QFETCH(QString, path);
        QFETCH(bool, under);
        QCOMPARE(FTPPaths::IsRemotePathUnder(top, path), under);
    }

    void deleteTopProblem_data()
    {
        QTest::addColumn<QString>("top");
        // Each row gives a remote top and a piece of the refusal text. The piece is empty when
        // deleting that top is allowed.
        QTest::addColumn<QString>("problem"); // "" when the top may be deleted
        QTest::newRow("folder") << "/pub/x" << "";
        QTest::newRow("folder with closing slash") << "/pub/x/" << "";
        QTest::newRow("blank in the name") << "/pub/my folder" << "";
        QTest::newRow("empty") << "" << "No remote folder";
        // A top made only of blanks is treated like an empty one.
        QTest::newRow("blanks only") << "   " << "No remote folder";
        QTest::newRow("root") << "/" << "root folder";
        // The root is refused however many slashes spell it.
        QTest::newRow("root spelled twice") << "//" << "root folder";
        // Paths with "." or ".." segments are refused for that reason alone. Both of these rows
        // would lead to the root.
        QTest::newRow("root through a dot") << "/./" << "\".\" or \"..\"";
        QTest::newRow("climbing back to the root") << "/pub/.." << "\".\" or \"..\"";
        QTest::newRow("relative") << "pub/x" << "absolute path";
        QTest::newRow("line feed") << "/pub\nDELE x" << "control character";
    }

    void deleteTopProblem()
    {
        QFETCH(QString, top);
        QFETCH(QString, problem);
        const QString actual = FTPPaths::DeleteTopProblem(top);
        if (problem.isEmpty())
            QCOMPARE(actual, QString());
        else
            QVERIFY2(actual.contains(problem), qPrintable(actual));
    }

    void pathSplitting_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("upOne");
        // GetDirFromPath keeps everything up to and including the last slash, and GetFileFromPath
        // keeps everything after it. UpOneLocalDirectory gives the dir for a path not ending in a
        // slash, and the parent folder for one that does.
        QTest::newRow("file path") << "/home/u/dl/x.bin" << "/home/u/dl/" << "x.bin" << "/home/u/dl/";
        QTest::newRow("folder path") << "/home/u/dl/" << "/home/u/dl/" << "" << "/home/u/";
        QTest::newRow("sub folder") << "/home/u/dl/sub/" << "/home/u/dl/sub/" << "" << "/home/u/dl/";
        QTest::newRow("sub folder without slash") << "/home/u/dl/sub" << "/home/u/dl/" << "sub" << "/home/u/dl/";
        QTest::newRow("one level") << "/a/" << "/a/" << "" << "/";
        // There is nothing above the root, or above a relative folder with one segment, so upOne
        // is empty in both rows.
        QTest::newRow("root") << "/" << "/" << "" << "";
        QTest::newRow("relative folder") << "a/" << "a/" << "" << "";
        // A bare name has no slash, so dir and upOne are empty and the whole text is the file.
        QTest::newRow("bare name") << "x.bin" << "" << "x.bin" << "";
        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("remote path") << "/pub/a/b" << "/pub/a/" << "b" << "/pub/a/";
    }

    void pathSplitting()
    {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QFETCH(QString, file);
        QFETCH(QString, upOne);
        QCOMPARE(FTPPaths::GetDirFromPath(path), dir);
        QCOMPARE(FTPPaths::GetFileFromPath(path), file);
        QCOMPARE(FTPPaths::UpOneLocalDirectory(path), upOne);
    }

    void localPathForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Access>("access");
        // Names are looked up inside m_root. The error column holds a piece that the refusal text
        // must contain.
        QTest::addColumn<QString>("result"); // below the root; "" for a refusal
        QTest::addColumn<QString>("error");

        QTest::newRow("write over a file") << "a.txt" << Access::Write << "a.txt" << "";
        QTest::newRow("write a new file") << "new file.bin" << Access::Write << "new file.bin" << "";
        // For writing, any link at the name is refused, even one that points inside the root or to
        // nothing. Writes never go through a link.
        QTest::newRow("write through a link out") << "link" << Access::Write << "" << "symbolic link";
        QTest::newRow("write through a link in") << "inlink" << Access::Write << "" << "symbolic link";
        QTest::newRow("write through a dangling link") << "dangling" << Access::Write << "" << "symbolic link";
        // Writing needs either no entry at all or a regular file at the name. A folder or a pipe
        // is reported as in the way.
        QTest::newRow("write onto a folder") << "sub" << Access::Write << "" << "in the way";
        QTest::newRow("write onto a pipe") << "pipe" << Access::Write << "" << "in the way";
        // A name containing a slash is refused by the name check.
        QTest::newRow("write a climbing name") << "../a.txt" << Access::Write << "" << "\"/\"";
        QTest::newRow("write an empty name") << "" << Access::Write << "" << "empty";
        QTest::newRow("write a dot dot") << ".." << Access::Write << "" << "\"..\"";

        QTest::newRow("read a file") << "a.txt" << Access::Read << "a.txt" << "";
        // For reading, a link inside the root is followed, and the result is the resolved path:
        // inlink gives root/a.txt.
        QTest::newRow("read through a link in") << "inlink" << Access::Read << "a.txt" << "";
        QTest::newRow("read through a link out") << "link" << Access::Read << "" << "outside";
        QTest::newRow("read through a link to a folder out") << "dirlink" << Access::Read << "" << "outside";
        // A dangling link is refused with the same outside reason as links that lead out of the
        // root.
        QTest::newRow("read a dangling link") << "dangling" << Access::Read << "" << "outside";
        QTest::newRow("read a folder") << "sub" << Access::Read << "" << "not a plain file";
        QTest::newRow("read a pipe") << "pipe" << Access::Read << "" << "not a plain file";
        // Reading a missing name fails with its own message, whereas for writing a missing name is
        // simply a new file.
        QTest::newRow("read a missing file") << "missing" << Access::Read << "" << "Cannot Find File";
        QTest::newRow("read a control character") << "a\n.txt" << Access::Read << "" << "control character";
    }

    void localPathForName()
    {
        QFETCH(QString, name);
        QFETCH(Access, access);
        QFETCH(QString, result);
        QFETCH(QString, error);
        QString errorText;
        // An empty result column means the call must return a null QString. Otherwise the expected
        // path is the root plus the relative result.
        const QString expected = result.isEmpty() ? QString() : m_root + QLatin1Char('/') + result;
        QCOMPARE(FTPPaths::LocalPathForName(m_root, name, access, &errorText), expected);
        if (error.isEmpty())
            QVERIFY2(errorText.isEmpty(), qPrintable(errorText));
        else
            QVERIFY2(errorText.contains(error), qPrintable(errorText));
    }

    void localPathForNameTakesTheFolderByItsCanonicalPath()
    {
        // viaLink reaches the root through rootlink. The results name m_root itself, so the folder
        // is resolved before the name is joined to it.
        const QString viaLink = QFileInfo(m_root).path() + QStringLiteral("/rootlink/");
        QString errorText;
        QCOMPARE(FTPPaths::LocalPathForName(viaLink, QStringLiteral("a.txt"), Access::Write, &errorText),
                 m_root + QStringLiteral("/a.txt"));
        QCOMPARE(FTPPaths::LocalPathForName(viaLink, QStringLiteral("inlink"), Access::Read, &errorText),
                 m_root + QStringLiteral("/a.txt"));
        // A folder that does not exist, an empty folder path, and a path that is a file all give a
        // null result.
        QCOMPARE(FTPPaths::LocalPathForName(m_root + QStringLiteral("/nothing"), QStringLiteral("a.txt"),
                                            Access::Write, &errorText),
                 QString());
        QVERIFY2(errorText.contains(QStringLiteral("does not exist")), qPrintable(errorText));
        QCOMPARE(FTPPaths::LocalPathForName(QString(), QStringLiteral("a.txt"), Access::Write, &errorText), QString());
        QCOMPARE(FTPPaths::LocalPathForName(m_root + QStringLiteral("/a.txt"), QStringLiteral("x"), Access::Write,
                                            &errorText),
                 QString());
    }

    void makeLocalFolder()
    {
        QTemporaryDir temp;
        const QString parent = QFileInfo(temp.path()).canonicalFilePath();
        QString errorText;

        const QString made = FTPPaths::MakeLocalFolder(parent, QStringLiteral("new folder"), &errorText);
        QCOMPARE(made, parent + QStringLiteral("/new folder"));
        QVERIFY(QFileInfo(made).isDir());
        // Making a folder that already exists returns the same path instead of failing.
        QCOMPARE(FTPPaths::MakeLocalFolder(parent, QStringLiteral("new folder"), &errorText), made);

        const QString away = parent + QStringLiteral("/away");
        QVERIFY(QDir().mkdir(away));
        QVERIFY(QFile::link(away, parent + QStringLiteral("/linked")));
        // A link at the name is refused even when it points at a real folder, and nothing is
        // created inside that folder.
        QCOMPARE(FTPPaths::MakeLocalFolder(parent, QStringLiteral("linked"), &errorText), QString());
        QVERIFY2(errorText.contains(QStringLiteral("symbolic link")), qPrintable(errorText));
        QVERIFY(QDir(away).isEmpty());

        QVERIFY(QFile::link(parent + QStringLiteral("/none"), parent + QStringLiteral("/dangling")));
        QCOMPARE(FTPPaths::MakeLocalFolder(parent, QStringLiteral("dangling"), &errorText), QString());
        // A dangling link is refused without creating the folder it points to.
        QVERIFY(!QFileInfo::exists(parent + QStringLiteral("/none")));

        writeFile(parent + QStringLiteral("/plain"), "x");
        QCOMPARE(FTPPaths::MakeLocalFolder(parent, QStringLiteral("plain"), &errorText), QString());
        QVERIFY2(errorText.contains(QStringLiteral("in the way")), qPrintable(errorText));

        QCOMPARE(FTPPaths::MakeLocalFolder(parent, QStringLiteral(".."), &errorText), QString());
        // A name with a slash fails without making a folder for its first part.
        QCOMPARE(FTPPaths::MakeLocalFolder(parent, QStringLiteral("a/b"), &errorText), QString());
        QVERIFY(!QFileInfo::exists(parent + QStringLiteral("/a")));
        QCOMPARE(FTPPaths::MakeLocalFolder(parent + QStringLiteral("/missing"), QStringLiteral("x"), &errorText),
                 QString());
    }

    void isLocalPathInside_data()
    {
        QTest::addColumn<QString>("path"); // below the test folder; ROOT stands for the root
        QTest::addColumn<bool>("inside");
        QTest::newRow("the root itself") << "root" << true;
        QTest::newRow("a file") << "root/a.txt" << true;
        QTest::newRow("a new file") << "root/new" << true;
        QTest::newRow("new folders below") << "root/sub/new/deeper/f" << true;
        // Dot-dot segments are resolved before judging, so a path that leaves the root and comes
        // back in is still inside.
        QTest::newRow("back in through a dot dot") << "root/sub/../a.txt" << true;
        QTest::newRow("a link in") << "root/inlink" << true;
        QTest::newRow("out through a dot dot") << "root/../outside/secret" << false;
        // Resolving works even through a folder that does not exist: missing/../.. still leads out
        // to the test folder, and from there to outside.
        QTest::newRow("out through a missing dot dot") << "root/missing/../../outside" << false;
        // Links are followed, so a link pointing out, a new name under such a link, and a dangling
        // link all count as outside.
        QTest::newRow("a link out") << "root/link" << false;
        QTest::newRow("below a link out") << "root/dirlink/new" << false;
        QTest::newRow("a dangling link") << "root/dangling" << false;
        // rootx begins with the text of root but is a separate folder.
        QTest::newRow("a neighbour with the same beginning") << "rootx/f" << false;
        QTest::newRow("beside") << "outside/secret" << false;
    }

    void isLocalPathInside()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        const QString base = QFileInfo(m_root).path();
        QCOMPARE(FTPPaths::IsLocalPathInside(m_root, base + QLatin1Char('/') + path), inside);
        // The same rows are checked again with the root given through rootlink, and must give
        // identical answers.
        QCOMPARE(FTPPaths::IsLocalPathInside(base + QStringLiteral("/rootlink"), base + QLatin1Char('/') + path),
                 inside);
    }

    void deleteLocalFile()
    {
        QTemporaryDir temp;
        const QString folder = QFileInfo(temp.path()).canonicalFilePath();
        const QString target = m_outside + QStringLiteral("/kept");
        writeFile(target, "keep me");
        writeFile(folder + QStringLiteral("/f"), "x");
        QVERIFY(QFile::link(target, folder + QStringLiteral("/l")));
        QVERIFY(QDir().mkdir(folder + QStringLiteral("/d")));
        QString errorText;

        QVERIFY(FTPPaths::DeleteLocalFile(folder, QStringLiteral("f"), &errorText));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/f")));

        // Deleting a link removes only the link. The file it pointed at in m_outside keeps its
        // contents.
        QVERIFY(FTPPaths::DeleteLocalFile(folder, QStringLiteral("l"), &errorText));
        QVERIFY(!isLink(folder + QStringLiteral("/l")));
        QCOMPARE(readFile(target), QByteArray("keep me"));

        // Deleting a name that does not exist counts as success.
        QVERIFY(FTPPaths::DeleteLocalFile(folder, QStringLiteral("missing"), &errorText));

        // A folder is not deleted by this call, and the error text reports it as a folder.
        QVERIFY(!FTPPaths::DeleteLocalFile(folder, QStringLiteral("d"), &errorText));
        QVERIFY2(errorText.contains(QStringLiteral("folder")), qPrintable(errorText));
        QVERIFY(QFileInfo(folder + QStringLiteral("/d")).isDir());

        // A climbing name is refused, so the file beside the folder survives.
        QVERIFY(!FTPPaths::DeleteLocalFile(folder, QStringLiteral("../kept"), &errorText));
        QVERIFY(QFileInfo::exists(target));

        // The one-path overload deletes the named file directly. Here it also removes the file
        // this test placed in m_outside.
        QVERIFY(FTPPaths::DeleteLocalFile(target, &errorText));
        QVERIFY(!QFileInfo::exists(target));
    }

    void deleteLocalFileReportsARefusal()
    {
        if (::geteuid() == 0)
            QSKIP("the superuser may delete in a read-only folder");
        QTemporaryDir temp;
        const QString folder = temp.path() + QStringLiteral("/locked");
        QVERIFY(QDir().mkdir(folder));
        writeFile(folder + QStringLiteral("/f"), "x");
        // Without write permission on the folder, its entries cannot be removed, so the delete
        // must fail.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        QString errorText;
        QVERIFY(!FTPPaths::DeleteLocalFile(folder, QStringLiteral("f"), &errorText));
        QVERIFY2(errorText.contains(QStringLiteral("Cannot delete")), qPrintable(errorText));
        // Write permission is given back so that QTemporaryDir can remove the folder.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
};

ZEV_TEST_MAIN(TestFtpPaths)
#include "tst_ftppaths.moc"
