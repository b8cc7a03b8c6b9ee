/*
 * Checks HelpContents, which reads a help folder's uhtoc.xml: the rows it shows at the top and
 * under each chapter, the selection steps that lead from a page's file down to its row, page
 * titles, the page list the search uses, and the files it cannot read. Before each test, init
 * writes one help book into a fresh temporary folder and loads it into m_contents, so most tests
 * query that same book. The other tests write a small uhtoc.xml of their own into a QTemporaryDir.
 * Two helpers turn rows and steps into text lines, so whole lists compare as strings and a failure
 * shows the full list.
 */
#include "help/helpcontents.h"
#include "helpbook.h"
#include "zevtest.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// The list as the window shows it with every chapter expanded: each row as
// depth, text and element path, made from the rows a chapter gives when its
// row is expanded.
QStringList expandAll(const HelpContents &contents)
{
    QStringList lines;
    struct Pending
    {
        ContentsRow row;
        int depth;
    };
    // A depth-first walk on an explicit stack instead of recursion, so a deeply nested book does
    // not deepen the call stack.
    QList<Pending> stack;
    const QList<ContentsRow> top = contents.topLevelRows();
    // Rows are pushed last to first because takeLast pops the most recent push. For Welcome,
    // Getting Started, Reference, Tail, the stack holds Tail, Reference, Getting Started, Welcome,
    // and Welcome comes off first.
    for (auto it = top.crbegin(); it != top.crend(); ++it)
        stack.append({*it, 0});
    while (!stack.isEmpty()) {
        const Pending item = stack.takeLast();
        // Two spaces for each level: a row at depth 2, such as Deepest, starts with four spaces.
        lines.append(QStringLiteral("%1%2 %3").arg(QString(item.depth * 2, QLatin1Char(' ')), item.row.name,
                                                    item.row.path));
        // Only chapters are asked for child rows; any other row is a leaf here.
        if (!item.row.isChapter())
            continue;
        // childRows needs both the chapter's element and its path, since the children's paths are
        // built on the parent's.
        const QList<ContentsRow> children = contents.childRows(item.row.element, item.row.path);
        // Reversed again, so a chapter's children come out in order right after it and before the
        // chapter's next sibling.
        for (auto it = children.crbegin(); it != children.crend(); ++it)
            stack.append({*it, item.depth + 1});
    }
    return lines;
}

// Each step becomes "name path", with " page" appended when the step is the page itself, for
// example "Welcome helpbook/page[1] page".
QStringList stepsText(const QList<SelectionStep> &steps)
{
    QStringList lines;
    for (const SelectionStep &step : steps)
        lines.append(QStringLiteral("%1 %2%3").arg(step.name, step.path, step.isPage ? QStringLiteral(" page") : QString()));
    return lines;
}

} // namespace

// Most tests query m_contents, the book init wrote and loaded; the rest load a book of their own.
class TestHelpContents : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which removes the previous
        // test's folder.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        // m_folder is the help folder inside m_root; the test rows for ../outside.htm reach a file
        // one level above it.
        m_folder = HelpBook::writeBesideOutsidePage(m_root->path());
        QVERIFY(m_contents.load(m_folder));
    }

    void topLevelRows()
    {
        // Each row becomes name|path|kind|source. The chapters' source is empty, and pages and
        // chapters are numbered separately: page[1], chapter[1], chapter[2], page[2].
        const QList<ContentsRow> rows = m_contents.topLevelRows();
        QStringList lines;
        for (const ContentsRow &row : rows)
            lines.append(QStringList{row.name, row.path, row.kind, row.source}.join(QLatin1Char('|')));
        const QStringList expected{
            QStringLiteral("Welcome|helpbook/page[1]|page|home.htm"),
            QStringLiteral("Getting Started|helpbook/chapter[1]|chapter|"),
            QStringLiteral("Reference|helpbook/chapter[2]|chapter|"),
            QStringLiteral("Tail|helpbook/page[2]|page|tail.htm"),
        };
        QCOMPARE(lines, expected);
        // A row keeps its DOM element, and childRows later takes that element to list the
        // chapter's children.
        QVERIFY(rows.at(1).element.isElement());
        QCOMPARE(rows.at(1).element.attribute(QStringLiteral("name")), QStringLiteral("Getting Started"));
    }

    void expandAllShowsEveryRow()
    {
        // Document order, depth first. The chapter Empty shows with nothing under it, and Capital,
        // an element spelled Page, still has a row.
        const QStringList expected{
            QStringLiteral("Welcome helpbook/page[1]"),
            QStringLiteral("Getting Started helpbook/chapter[1]"),
            QStringLiteral("  Install helpbook/chapter[1]/page[1]"),
            QStringLiteral("  Deeper helpbook/chapter[1]/chapter[1]"),
            QStringLiteral("    Deepest helpbook/chapter[1]/chapter[1]/chapter[1]"),
            QStringLiteral("      Bottom helpbook/chapter[1]/chapter[1]/chapter[1]/page[1]"),
            QStringLiteral("    Shared helpbook/chapter[1]/chapter[1]/page[1]"),
            QStringLiteral("Reference helpbook/chapter[2]"),
            QStringLiteral("  Shared again helpbook/chapter[2]/page[1]"),
            QStringLiteral("  Two words helpbook/chapter[2]/page[2]"),
            QStringLiteral("  Amps & volts helpbook/chapter[2]/page[3]"),
            QStringLiteral("  In/Out helpbook/chapter[2]/page[4]"),
            QStringLiteral("  Capital helpbook/chapter[2]/page[5]"),
            QStringLiteral("  Web site helpbook/chapter[2]/page[6]"),
            QStringLiteral("  Anchor helpbook/chapter[2]/page[7]"),
            QStringLiteral("  Script helpbook/chapter[2]/page[8]"),
            QStringLiteral("  Outside helpbook/chapter[2]/page[9]"),
            QStringLiteral("  Missing helpbook/chapter[2]/page[10]"),
            QStringLiteral("  Empty helpbook/chapter[2]/chapter[1]"),
            QStringLiteral("Tail helpbook/page[2]"),
        };
        QCOMPARE(expandAll(m_contents), expected);
    }

    void childRowsOfAnEmptyChapter()
    {
        // Top row 2 is Reference; its last child is the chapter Empty.
        const QList<ContentsRow> reference = m_contents.childRows(m_contents.topLevelRows().at(2).element,
                                                                  QStringLiteral("helpbook/chapter[2]"));
        const ContentsRow empty = reference.last();
        QCOMPARE(empty.name, QStringLiteral("Empty"));
        QVERIFY(empty.isChapter());
        QVERIFY(m_contents.childRows(empty.element, empty.path).isEmpty());
        // A null element and a path the book does not hold give an empty list, not a failure.
        QVERIFY(m_contents.childRows(QDomElement(), QStringLiteral("helpbook/chapter[9]")).isEmpty());
    }

    void mixedChildrenAreNumberedByKind()
    {
        QTemporaryDir dir;
        // Differently cased CHAPTER and Page still give rows, numbered with the lowercase kinds.
        // The comment, the text and <other/> give no row and take no number, so the second chapter
        // is chapter[2], not chapter[3].
        HelpBook::writeFile(dir.path(), QStringLiteral("uhtoc.xml"),
                            "<helpbook><chapter name='a'/><page name='b' source='b.htm'/><!-- note -->"
                            "text<other/><CHAPTER name='c'/><Page name='d' source='d.htm'/></helpbook>");
        HelpContents contents;
        QVERIFY(contents.load(dir.path()));
        QStringList paths;
        for (const ContentsRow &row : contents.topLevelRows())
            paths.append(row.path);
        QCOMPARE(paths, (QStringList{QStringLiteral("helpbook/chapter[1]"), QStringLiteral("helpbook/page[1]"),
                                     QStringLiteral("helpbook/chapter[2]"), QStringLiteral("helpbook/page[2]")}));
    }

    void selectionSteps_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("steps");
        // Each step is one row to expand or select, from the top chapter down to the page, which
        // is marked " page".
        QTest::newRow("top-level page") << QStringLiteral("home.htm")
                                        << QStringList{QStringLiteral("Welcome helpbook/page[1] page")};
        QTest::newRow("three chapters deep, apostrophe in the path")
            << QStringLiteral("sub/it's here.htm")
            << QStringList{QStringLiteral("Getting Started helpbook/chapter[1]"),
                           QStringLiteral("Deeper helpbook/chapter[1]/chapter[1]"),
                           QStringLiteral("Deepest helpbook/chapter[1]/chapter[1]/chapter[1]"),
                           QStringLiteral("Bottom helpbook/chapter[1]/chapter[1]/chapter[1]/page[1] page")};
        QTest::newRow("page in two chapters: the first in document order")
            << QStringLiteral("shared.htm")
            << QStringList{QStringLiteral("Getting Started helpbook/chapter[1]"),
                           QStringLiteral("Deeper helpbook/chapter[1]/chapter[1]"),
                           QStringLiteral("Shared helpbook/chapter[1]/chapter[1]/page[1] page")};
        // The source is written with %20, and the file on disk holds a real space; the step is
        // still found from the real name.
        QTest::newRow("source with %20, page reached by its real name")
            << QStringLiteral("two words.htm")
            << QStringList{QStringLiteral("Reference helpbook/chapter[2]"),
                           QStringLiteral("Two words helpbook/chapter[2]/page[2] page")};
        QTest::newRow("source with %26") << QStringLiteral("amps&volts.htm")
                                         << QStringList{QStringLiteral("Reference helpbook/chapter[2]"),
                                                        QStringLiteral("Amps & volts helpbook/chapter[2]/page[3] page")};
        QTest::newRow("name holding a slash stays one step")
            << QStringLiteral("inout.htm")
            << QStringList{QStringLiteral("Reference helpbook/chapter[2]"),
                           QStringLiteral("In/Out helpbook/chapter[2]/page[4] page")};
        // The path is taken in its normalized form: sub/../tail.htm finds the row for tail.htm.
        QTest::newRow("reached through a roundabout path") << QStringLiteral("sub/../tail.htm")
                                                           << QStringList{QStringLiteral("Tail helpbook/page[2] page")};
        QTest::newRow("element spelled Page is never selected") << QStringLiteral("capital.htm") << QStringList();
        QTest::newRow("page inside an element that is no chapter") << QStringLiteral("hidden.htm") << QStringList();
        QTest::newRow("page the contents do not list") << QStringLiteral("linked.htm") << QStringList();
        // An empty file name makes filePath give the folder itself, which matches no page.
        QTest::newRow("the help folder itself") << QString() << QStringList();
        QTest::newRow("file outside the help folder") << QStringLiteral("../outside.htm") << QStringList();
    }

    void selectionSteps()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, steps);
        // Each file is named relative to the help folder, and the steps are compared as text
        // lines.
        QCOMPARE(stepsText(m_contents.selectionSteps(QDir(m_folder).filePath(file))), steps);
    }

    void digRowTakesTheFirstEqualName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("row");
        QTest::newRow("chapter") << QStringLiteral("deeper") << 1;
        QTest::newRow("first of two equal names") << QStringLiteral("Twin") << 2;
        QTest::newRow("page") << QStringLiteral("LEAF") << 4;
        QTest::newRow("slash kept") << QStringLiteral("In/Out") << 5;
        QTest::newRow("no such row") << QStringLiteral("Nowhere") << -1;
        QTest::newRow("row of another kind") << QStringLiteral("Odd") << -1;
    }

    void digRowTakesTheFirstEqualName()
    {
        QFETCH(QString, name);
        QFETCH(int, row);
        const QStringList texts{QStringLiteral("Install"), QStringLiteral("Deeper"), QStringLiteral("twin"),
                                QStringLiteral("Twin"), QStringLiteral("Leaf"), QStringLiteral("In/Out"),
                                QStringLiteral("Odd")};
        const QStringList kinds{QStringLiteral("page"), QStringLiteral("chapter"), QStringLiteral("chapter"),
                                QStringLiteral("page"), QStringLiteral("Page"), QStringLiteral("page"),
                                QStringLiteral("topic")};
        // The result is the index of the first row whose text equals the name, ignoring case,
        // among the kinds accepted. "Twin" finds "twin" at 2 before "Twin" at 3. "LEAF" finds
        // "Leaf" at 4, whose kind is spelled Page. "Odd" gives -1 because its kind is topic.
        QCOMPARE(HelpContents::digRow(texts, kinds, name), row);
    }

    void pageTitle_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("listed") << QStringLiteral("install.htm") << QStringLiteral("Install");
        QTest::newRow("listed twice: the first") << QStringLiteral("shared.htm") << QStringLiteral("Shared");
        QTest::newRow("apostrophe") << QStringLiteral("sub/it's here.htm") << QStringLiteral("Bottom");
        QTest::newRow("%20 source") << QStringLiteral("two words.htm") << QStringLiteral("Two words");
        // A page under an element that is not a chapter has no selection steps, yet it still gives
        // its title.
        QTest::newRow("listed outside any chapter") << QStringLiteral("hidden.htm") << QStringLiteral("Hidden");
        QTest::newRow("not listed: file name") << QStringLiteral("linked.htm") << QStringLiteral("linked.htm");
        // Capital has a row in the expanded list, but its title falls back to the file name.
        QTest::newRow("spelled Page: file name") << QStringLiteral("capital.htm") << QStringLiteral("capital.htm");
        QTest::newRow("outside the folder: file name") << QStringLiteral("../outside.htm") << QStringLiteral("outside.htm");
    }

    void pageTitle()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        // A file that no row lists gets its bare file name, even when it lies outside the help
        // folder.
        QCOMPARE(m_contents.pageTitle(QDir(m_folder).filePath(file)), title);
    }

    void pagesForTheSearch()
    {
        QStringList names;
        QStringList files;
        // The pages come in document order, including Hidden under a non-chapter element and
        // Shared twice. Capital, spelled Page, is absent.
        for (const ContentsPage &page : m_contents.pages()) {
            names.append(page.name);
            // "-" stands for a page with no local file (Web site, Anchor, Script, Outside); the
            // others are shown relative to the help folder.
            files.append(page.file.isEmpty() ? QStringLiteral("-") : QDir(m_folder).relativeFilePath(page.file));
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Welcome"), QStringLiteral("Install"), QStringLiteral("Bottom"),
                                     QStringLiteral("Shared"), QStringLiteral("Shared again"), QStringLiteral("Two words"),
                                     QStringLiteral("Amps & volts"), QStringLiteral("In/Out"), QStringLiteral("Web site"),
                                     QStringLiteral("Anchor"), QStringLiteral("Script"), QStringLiteral("Outside"),
                                     QStringLiteral("Missing"), QStringLiteral("Hidden"), QStringLiteral("Tail")}));
        QCOMPARE(files, (QStringList{QStringLiteral("home.htm"), QStringLiteral("install.htm"),
                                     QStringLiteral("sub/it's here.htm"), QStringLiteral("shared.htm"),
                                     QStringLiteral("shared.htm"), QStringLiteral("two words.htm"),
                                     QStringLiteral("amps&volts.htm"), QStringLiteral("inout.htm"), QStringLiteral("-"),
                                     QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                     QStringLiteral("missing.htm"), QStringLiteral("hidden.htm"), QStringLiteral("tail.htm")}));
        // Besides its name and file, the second page carries the key and description the search
        // uses.
        QCOMPARE(m_contents.pages().at(1).key, QStringLiteral("setup"));
        QCOMPARE(m_contents.pages().at(1).desc, QStringLiteral("Putting it on disk"));
    }

    void rootOfAnotherName()
    {
        QTemporaryDir dir;
        HelpBook::writeFile(dir.path(), QStringLiteral("uhtoc.xml"),
                            "<book><chapter name='A'><page name='P' source='p.htm'/></chapter></book>");
        HelpContents contents;
        QVERIFY(contents.load(dir.path()));
        // The root element's name is not checked: a root called book still gives paths that begin
        // with helpbook.
        QCOMPARE(stepsText(contents.selectionSteps(QDir(dir.path()).filePath(QStringLiteral("p.htm")))),
                 (QStringList{QStringLiteral("A helpbook/chapter[1]"), QStringLiteral("P helpbook/chapter[1]/page[1] page")}));
    }

    void deepNesting()
    {
        // 2000 nested chapters with one page at the bottom. Selection yields 2001 steps, one for
        // each chapter and one for the page.
        constexpr int depth = 2000;
        QByteArray xml = "<helpbook>";
        for (int i = 0; i < depth; ++i)
            xml += "<chapter name='c" + QByteArray::number(i) + "'>";
        xml += "<page name='deep' source='deep.htm'/>";
        for (int i = 0; i < depth; ++i)
            xml += "</chapter>";
        xml += "</helpbook>";
        QTemporaryDir dir;
        HelpBook::writeFile(dir.path(), QStringLiteral("uhtoc.xml"), xml);
        HelpContents contents;
        QVERIFY(contents.load(dir.path()));
        const QList<SelectionStep> steps = contents.selectionSteps(QDir(dir.path()).filePath(QStringLiteral("deep.htm")));
        QCOMPARE(steps.size(), depth + 1);
        QCOMPARE(steps.first().name, QStringLiteral("c0"));
        QVERIFY(steps.last().isPage);
        QCOMPARE(contents.pages().size(), 1);
    }

    void unusableFiles_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        const QString invalid = QStringLiteral(
            "VorUrav cannot read the uhtoc.xml file. Please make sure that it is a valid XML file that is "
            "compatible with VorUrav's TOC format.");
        const QString missing = QStringLiteral(
            "VorUrav cannot read the uhtoc.xml file. Please make sure that it is located in the help folder "
            "and that it is compatible with VorUrav.");
        // A missing file and one that is present but unreadable get different messages. The empty
        // row writes a zero-byte file, so it counts as present.
        QTest::newRow("missing") << QByteArray() << false << missing;
        QTest::newRow("empty") << QByteArray() << true << invalid;
        QTest::newRow("cut off") << QByteArray("<helpbook><chapter name='a'>") << true << invalid;
        QTest::newRow("undefined entity") << QByteArray("<helpbook><page name='&bogus;'/></helpbook>") << true << invalid;
        QTest::newRow("two roots") << QByteArray("<helpbook/><helpbook/>") << true << invalid;
        // Ten entities, each repeating the previous one ten times. a0 is 10 characters, a1 is 100,
        // and a9 would expand to 10^10 characters. The load is expected to refuse it as invalid.
        QByteArray bomb = "<!DOCTYPE helpbook [<!ENTITY a0 'aaaaaaaaaa'>";
        for (int i = 1; i < 10; ++i)
            bomb += "<!ENTITY a" + QByteArray::number(i) + " '" + ("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "'>";
        bomb += "]><helpbook><page name='&a9;'/></helpbook>";
        QTest::newRow("entity expansion bomb") << bomb << true << invalid;
        // The apostrophe in it's closes the single-quoted attribute early, so the XML is not well
        // formed.
        QTest::newRow("unquoted apostrophe attribute") << QByteArray("<helpbook><page source='it's.htm'/></helpbook>")
                                                       << true << invalid;
    }

    void unusableFiles()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, present);
        QFETCH(QString, text);
        QTemporaryDir dir;
        // For the missing row nothing is written, so the folder holds no uhtoc.xml.
        if (present)
            HelpBook::writeFile(dir.path(), QStringLiteral("uhtoc.xml"), xml);
        HelpContents contents;
        QVERIFY(!contents.load(dir.path()));
        QVERIFY(!contents.isLoaded());
        QCOMPARE(contents.errorString(), text);
        // Nothing answers from a file that could not be read, and nothing
        // fails either.
        QVERIFY(contents.topLevelRows().isEmpty());
        QVERIFY(contents.pages().isEmpty());
        QVERIFY(contents.selectionSteps(QDir(dir.path()).filePath(QStringLiteral("a.htm"))).isEmpty());
        // With no contents loaded, a page title still falls back to the file name.
        QCOMPARE(contents.pageTitle(QDir(dir.path()).filePath(QStringLiteral("a.htm"))), QStringLiteral("a.htm"));
    }

    void folderNamedLikeTheFile()
    {
        QTemporaryDir dir;
        // A folder named uhtoc.xml counts as Missing, not as an invalid file.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("uhtoc.xml")));
        HelpContents contents;
        QVERIFY(!contents.load(dir.path()));
        QCOMPARE(contents.error(), HelpXml::Error::Missing);
    }

private:
    // Owns the temporary folder that holds the book; init replaces it before each test.
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
    HelpContents m_contents;
};

ZEV_TEST_MAIN(TestHelpContents)
#include "tst_helpcontents.moc"
