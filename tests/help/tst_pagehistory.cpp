/*
 * Checks PageHistory, a newest-first list of opened help pages that the tests expect to end with
 * one empty entry, by scripting visits as short step strings. The run helper turns each step into
 * AddToHistory, markBackAvailable, goBack or goNext calls. The files helper reads the list back as
 * page names, so one table row can state the whole expected state. Pages are real files in a
 * temporary folder written once in initTestCase, because adding a missing file fails. Later tests
 * cover the menu built from menuEntries and the VorUravHistory action that reopens one of its
 * entries.
 */
#include "help/pagehistory.h"
#include "help/voruravhistory.h"
#include "helpbook.h"
#include "zevtest.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

class TestPageHistory : public QObject
{
    Q_OBJECT

    QString pageFile(const QString &name) const { return QDir(m_dir.path()).filePath(name + QStringLiteral(".htm")); }

    // completeBaseName keeps everything before the last dot, so pageFile("A") maps back to "A";
    // titles in these tests are the same names, which lets one expected value check both file and
    // title.
    QString pageName(const QString &file) const { return QFileInfo(file).completeBaseName(); }

    // The page names of the history, newest first, without the empty entry
    // (which must be last).
    QString files(const PageHistory &history) const
    {
        QStringList names;
        // count() includes the trailing empty entry, so the loop stops one short; a fresh history
        // has count 1 and yields an empty string.
        for (int i = 0; i < history.count() - 1; ++i)
            names.append(pageName(history.file(i)));
        // A non-empty last entry adds a marker to the result, so any row comparing files fails
        // instead of losing that page silently.
        if (!history.file(history.count() - 1).isEmpty())
            names.append(QStringLiteral("<no empty entry last>"));
        return names.join(QLatin1Char(' '));
    }

    // Runs steps: "H" the page the window opens on (added without making
    // Back possible), "+X" page X opened from a list or a link, "<" Back and
    // ">" Next, each acting only while its flag allows.
    void run(PageHistory &history, const QString &steps)
    {
        // SkipEmptyParts keeps extra spaces from making an empty step, which would fall to the
        // last branch and try to add an empty path.
        for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("<")) {
                history.goBack();
            } else if (step == QLatin1String(">")) {
                history.goNext();
            } else if (step.startsWith(QLatin1Char('+'))) {
                // A page opened from a list or link is added and then markBackAvailable is called,
                // which lets Back act afterwards; the home-page branch below skips that call.
                QVERIFY(history.AddToHistory(pageFile(step.mid(1)), step.mid(1)));
                history.markBackAvailable();
            } else {
                QVERIFY(history.AddToHistory(pageFile(step), step));
            }
        }
    }

private slots:
    void initTestCase()
    {
        // pageFile builds on m_dir, so if the temporary folder were invalid, every AddToHistory
        // would fail.
        QVERIFY(m_dir.isValid());
        // Every name used in the step strings needs a real file, because AddToHistory refuses
        // paths that do not exist (see missingFileIsNotAdded).
        for (const char *name : {"H", "A", "B", "C"})
            HelpBook::writeFile(m_dir.path(), QString::fromLatin1(name) + QStringLiteral(".htm"), "<body></body>");
        // Twenty pages are more than the history menu lists, for menuListsTheFifteenNewest.
        for (int i = 0; i < 20; ++i)
            HelpBook::writeFile(m_dir.path(), QStringLiteral("P%1.htm").arg(i), "<body></body>");
    }

    void workedExample_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("files");
        // num is the expected HistoryNum, the index of the current entry counting from the newest
        // at 0.
        QTest::addColumn<int>("num");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("next");
        QTest::addColumn<QString>("shown");
        QTest::newRow("opened on H") << "H" << "H" << 0 << false << false << "H";
        QTest::newRow("A from the contents") << "H +A" << "A H" << 0 << true << false << "A";
        QTest::newRow("then B") << "H +A +B" << "B A H" << 0 << true << false << "B";
        QTest::newRow("one step back") << "H +A +B <" << "B A H" << 1 << true << true << "A";
        // Adding while stepped back inserts the new page at the current index instead of dropping
        // newer ones: from B A H at index 1, +C gives B C A H and stays at index 1, so Back
        // reaches A at 2 and Next reaches B at 0.
        QTest::newRow("C from the index") << "H +A +B < +C" << "B C A H" << 1 << true << true << "C";
        QTest::newRow("then back leads to A") << "H +A +B < +C <" << "B C A H" << 2 << true << true << "A";
        QTest::newRow("then forward leads to B") << "H +A +B < +C >" << "B C A H" << 0 << true << false << "B";
        QTest::newRow("one entry: neither step") << "H < >" << "H" << 0 << false << false << "H";
        QTest::newRow("two entries, back") << "H +A <" << "A H" << 1 << false << true << "H";
        QTest::newRow("two entries, back and forward") << "H +A < >" << "A H" << 0 << true << false << "A";
        // Back at the oldest page is refused and leaves the index at 1.
        QTest::newRow("back stops at the oldest page") << "H +A < <" << "A H" << 1 << false << true << "H";
        // Without an entry added the home-page way, Back is expected to leave the only page shown,
        // with both flags cleared.
        QTest::newRow("without a home page, back shows the page again") << "+A <" << "A" << 0 << false << false << "A";
    }

    void workedExample()
    {
        QFETCH(QString, steps);
        QFETCH(QString, files);
        QFETCH(int, num);
        QFETCH(bool, back);
        QFETCH(bool, next);
        QFETCH(QString, shown);
        PageHistory history;
        run(history, steps);
        QCOMPARE(this->files(history), files);
        QCOMPARE(history.HistoryNum(), num);
        QCOMPARE(history.IsBackHistory(), back);
        QCOMPARE(history.IsNextHistory(), next);
        QCOMPARE(pageName(history.currentFile()), shown);
        // title(i) must return the title given to AddToHistory, which run sets to the step's page
        // name.
        QCOMPARE(history.title(history.HistoryNum()), shown);
    }

    void stepsThatCannotActSayNo()
    {
        PageHistory history;
        run(history, QStringLiteral("H"));
        // goBack and goNext report by their return value whether they moved; with only the home
        // page, neither can.
        QVERIFY(!history.goBack());
        QVERIFY(!history.goNext());
        run(history, QStringLiteral("+A"));
        QVERIFY(history.goBack());
        QVERIFY(!history.goBack());
        QVERIFY(history.goNext());
        QVERIFY(!history.goNext());
    }

    void missingFileIsNotAdded()
    {
        PageHistory history;
        // A missing file and an empty path are both refused, leaving only the empty entry, so
        // count stays 1.
        QVERIFY(!history.AddToHistory(pageFile(QStringLiteral("nothing")), QStringLiteral("x")));
        QVERIFY(!history.AddToHistory(QString(), QStringLiteral("x")));
        QCOMPARE(history.count(), 1);
    }

    void menuOfAFreshWindow()
    {
        PageHistory history;
        run(history, QStringLiteral("H"));
        QVERIFY(!history.menuAvailable());
        QVERIFY(history.menuEntries().isEmpty());
    }

    void menuAfterOnePage()
    {
        PageHistory history;
        run(history, QStringLiteral("H +A"));
        QVERIFY(history.menuAvailable());
        const QList<PageHistory::MenuEntry> entries = history.menuEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).title, QStringLiteral("A"));
        // The entry for the current page is the checked one; entries run newest first, like the
        // history.
        QVERIFY(entries.at(0).checked);
        QCOMPARE(entries.at(1).title, QStringLiteral("H"));
        QVERIFY(!entries.at(1).checked);
    }

    void menuListsTheFifteenNewest()
    {
        PageHistory history;
        run(history, QStringLiteral("P0"));
        for (int i = 1; i < 20; ++i)
            run(history, QStringLiteral("+P%1").arg(i));
        QList<PageHistory::MenuEntry> entries = history.menuEntries();
        QCOMPARE(entries.size(), PageHistory::kMenuEntries);
        for (int i = 0; i < entries.size(); ++i) {
            // index is the entry's position in the history; it equals i here because the menu
            // starts at the newest page.
            QCOMPARE(entries.at(i).index, i);
            QCOMPARE(entries.at(i).title, QStringLiteral("P%1").arg(19 - i));
            QCOMPARE(entries.at(i).checked, i == 0);
        }
        // Fifteen Backs move the current page to index 15 (P4). No listed entry is then expected
        // to be checked, so the current page lies past the listed ones, while the list still
        // starts at the newest, P19.
        for (int i = 0; i < 15; ++i)
            QVERIFY(history.goBack());
        QCOMPARE(history.HistoryNum(), 15);
        entries = history.menuEntries();
        QCOMPARE(entries.size(), PageHistory::kMenuEntries);
        for (const PageHistory::MenuEntry &entry : std::as_const(entries))
            QVERIFY(!entry.checked);
        QCOMPARE(entries.first().title, QStringLiteral("P19"));
    }

    void chosenEntryIsAddedAgain()
    {
        PageHistory history;
        run(history, QStringLiteral("H +A +B +C < <"));
        QCOMPARE(pageName(history.currentFile()), QStringLiteral("A"));
        // The menu entry for C is chosen: it opens C with add-to-history.
        run(history, QStringLiteral("+C"));
        // From C B A H at index 2 (A), adding C inserts it at index 2, so C appears twice.
        QCOMPARE(files(history), QStringLiteral("C B C A H"));
        const QList<PageHistory::MenuEntry> entries = history.menuEntries();
        QStringList titles;
        QString checked;
        for (const PageHistory::MenuEntry &entry : entries) {
            titles.append(entry.title);
            if (entry.checked)
                checked += QString::number(entry.index);
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("C"),
                                      QStringLiteral("A"), QStringLiteral("H")}));
        // Only the newly added C at index 2 is checked, not the older C at index 0.
        QCOMPARE(checked, QStringLiteral("2"));
    }

    void deletedPageStaysListedAndOpensNothing()
    {
        QTemporaryDir dir;
        const QString doomed = QDir(dir.path()).filePath(QStringLiteral("doomed.htm"));
        HelpBook::writeFile(dir.path(), QStringLiteral("doomed.htm"), "<body></body>");
        PageHistory history;
        run(history, QStringLiteral("H"));
        QVERIFY(history.AddToHistory(doomed, QStringLiteral("Doomed")));
        history.markBackAvailable();
        // The file is removed after it was added, so the history and its menu still hold its path.
        QVERIFY(QFile::remove(doomed));
        const QList<PageHistory::MenuEntry> entries = history.menuEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().file, doomed);

        VorUravHistory gone(entries.first().title, entries.first().file);
        QSignalSpy goneSpy(&gone, &VorUravHistory::openRequested);
        // Event_Action is expected to be true even for the removed page; trigger is then expected
        // to emit openRequested only for the home page, whose file still exists.
        QVERIFY(gone.Event_Action());
        gone.trigger();
        QCOMPARE(goneSpy.count(), 0);

        VorUravHistory home(entries.last().title, entries.last().file);
        QSignalSpy homeSpy(&home, &VorUravHistory::openRequested);
        home.trigger();
        QCOMPARE(homeSpy.count(), 1);
        // openRequested carries the title first and the file second.
        QCOMPARE(homeSpy.first().at(0).toString(), QStringLiteral("H"));
        QCOMPARE(homeSpy.first().at(1).toString(), pageFile(QStringLiteral("H")));
        QCOMPARE(home.pageTitle(), QStringLiteral("H"));
    }

private:
    QTemporaryDir m_dir;
};

ZEV_TEST_MAIN(TestPageHistory)
#include "tst_pagehistory.moc"
