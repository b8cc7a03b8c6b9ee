/*
 * Checks the EasyPrefs store, which keeps settings as a name line followed by a value line in one
 * file in the generic config folder. The store is used through static calls: InitPrefFile loads
 * the file and creates an empty one when none exists, the Get calls answer with their default when
 * a name is missing, the Set calls change only memory, and WritePrefsFile puts the result on disk;
 * Reset comes before each fresh InitPrefFile. init resets the store and clears whatever stands at
 * the file's place, so every test starts with no file. The tests cover the reading rules, what
 * writing keeps, byte-exact round trips, refusal of files that cannot be used, speed with large
 * files and a write that fails part-way.
 */
#include "app/easyprefs.h"
#include "withoutaccessoverride.h"
#include "zevtest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The leading dot makes it a hidden file, which is why the leftover check at the end lists hidden
// entries.
const QString kName = QStringLiteral(".ZEVUtilPrefs");

QString prefPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + kName;
}

// Truncates first, so a shorter file never keeps the tail of the last one; a failed QVERIFY here
// leaves only this helper, not the test.
void writeFile(const QByteArray &contents)
{
    QFile file(prefPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// A file that cannot be opened reads as "<missing>", which no expected contents equal, so a
// vanished file cannot pass as an empty one.
QByteArray readFile()
{
    QFile file(prefPath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Whatever stands at the file's place: a file, a link, a folder, a FIFO.
void removePrefs()
{
    // Only a real folder is removed with its contents; a link, even one to a folder, is only
    // unlinked, so nothing a link points at is deleted. When nothing is there, unlink fails and
    // that is ignored.
    const QFileInfo info(prefPath());
    if (info.isDir() && !info.isSymLink())
        QDir(prefPath()).removeRecursively();
    else
        ::unlink(QFile::encodeName(prefPath()).constData());
}

} // namespace

class TestEasyPrefs : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        EasyPrefs::Reset();
        removePrefs();
    }
    void cleanup()
    {
        removePrefs();
    }

    void missingFileIsCreatedEmptyAndDefaultsApply()
    {
        // With no file, InitPrefFile leaves an empty one behind and every Get returns its default.
        EasyPrefs::InitPrefFile(kName);
        QVERIFY(QFile::exists(prefPath()));
        QCOMPARE(readFile(), QByteArray());
        QCOMPARE(EasyPrefs::GetPrefString(QStringLiteral("PortField"), QStringLiteral("/dev/ttyUSB0")),
                 QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(EasyPrefs::GetPrefNumber(QStringLiteral("Tab"), 0), 0);
        QCOMPARE(EasyPrefs::GetPrefBoolean(QStringLiteral("Verbose"), true), true);
    }

    // One row per odd file the store must read as the rules say.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("asText");
        QTest::addColumn<qint64>("asNumber");
        QTest::addColumn<bool>("asBoolean");
        // Defaults used for a missing key: text "dflt", number 77, Boolean true.
        QTest::newRow("plain pair") << QByteArray("Tab\n3\n") << "Tab" << "3" << qint64(3) << false;
        // Names match regardless of case: "winLEFT" finds "winleft".
        QTest::newRow("name in other case") << QByteArray("winleft\n120\n") << "winLEFT" << "120" << qint64(120) << false;
        // Numbers are cut toward zero, 2.9 giving 2 and -3.7 giving -3, while the text stays as
        // written.
        QTest::newRow("fraction cut toward zero") << QByteArray("Tab\n2.9\n") << "Tab" << "2.9" << qint64(2) << false;
        QTest::newRow("negative fraction") << QByteArray("x\n-3.7\n") << "x" << "-3.7" << qint64(-3) << false;
        // A value that is no number gives 0, not the default 77.
        QTest::newRow("word as number") << QByteArray("Tab\ntwo\n") << "Tab" << "two" << qint64(0) << false;
        // TRUE in capitals counts as true, while "1" reads as false although it reads as the
        // number 1.
        QTest::newRow("TRUE in capitals") << QByteArray("Verbose\nTRUE\n") << "Verbose" << "TRUE" << qint64(0) << true;
        QTest::newRow("1 is not true") << QByteArray("Verbose\n1\n") << "Verbose" << "1" << qint64(1) << false;
        // An empty value is still a value: text "" and number 0 rather than the defaults.
        QTest::newRow("empty value is not the default") << QByteArray("FolderPath\n\nTab\n1\n") << "FolderPath" << "" << qint64(0) << false;
        QTest::newRow("last name without value") << QByteArray("Tab\n1\nFirst") << "First" << "" << qint64(0) << false;
        QTest::newRow("first of two equal names") << QByteArray("Tab\n1\nTAB\n2\n") << "tab" << "1" << qint64(1) << false;
        QTest::newRow("missing key") << QByteArray("Tab\n1\n") << "First" << "dflt" << qint64(77) << true;
        // Lines pair up by position, so the empty third line becomes a name with "First" as its
        // value, and the last "1" a name without value; "First" is never a name and the defaults
        // come back.
        QTest::newRow("empty line shifts pairs") << QByteArray("Tab\n1\n\nFirst\n1\n") << "First" << "dflt" << qint64(77) << true;
        QTest::newRow("CR LF line ends") << QByteArray("Tab\r\n4\r\n") << "Tab" << "4" << qint64(4) << false;
        // An "&h" prefix marks a hexadecimal number: "&h10" gives 16.
        QTest::newRow("hexadecimal number") << QByteArray("n\n&h10\n") << "n" << "&h10" << qint64(16) << false;
    }
    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        writeFile(file);
        EasyPrefs::InitPrefFile(kName);
        QTEST(EasyPrefs::GetPrefString(key, QStringLiteral("dflt")), "asText");
        QTEST(EasyPrefs::GetPrefNumber(key, 77), "asNumber");
        QTEST(EasyPrefs::GetPrefBoolean(key, true), "asBoolean");
    }

    void writeKeepsOrderCaseUnknownKeysAndDuplicates()
    {
        // Expected after writing: "Future" stays in place though no call knows it, "winleft" keeps
        // its own spelling and gets -20, the first of Tab and TAB gets 4 while TAB keeps 9, and
        // the two new names follow at the end in the order set, the empty string as an empty line.
        writeFile("Future\nkept\nwinleft\n10\nTab\n1\nTAB\n9\n");
        EasyPrefs::InitPrefFile(kName);
        EasyPrefs::SetPrefNumber(QStringLiteral("winLEFT"), -20);
        EasyPrefs::SetPrefNumber(QStringLiteral("Tab"), 4);
        EasyPrefs::SetPrefBoolean(QStringLiteral("Verbose"), true);
        EasyPrefs::SetPrefString(QStringLiteral("PortName"), QString());
        QVERIFY(EasyPrefs::WritePrefsFile());
        QCOMPARE(readFile(), QByteArray("Future\nkept\nwinleft\n-20\nTab\n4\nTAB\n9\nVerbose\ntrue\nPortName\n\n"));
    }

    void oddLastNameIsWrittenWithEmptyValue()
    {
        // The name on the last line has no value line; writing gives it an empty one, so the pairs
        // stay whole.
        writeFile("Tab\n1\nFirst");
        EasyPrefs::InitPrefFile(kName);
        QVERIFY(EasyPrefs::WritePrefsFile());
        QCOMPARE(readFile(), QByteArray("Tab\n1\nFirst\n\n"));
    }

    void valueWithLineEndCannotSplitAPair()
    {
        EasyPrefs::InitPrefFile(kName);
        // The value holds a newline; reading Tab back as 2 shows the newline did not become an
        // extra line shifting the pairs after it.
        EasyPrefs::SetPrefString(QStringLiteral("Macro1Command"), QStringLiteral("^OS1;\n^OS;"));
        EasyPrefs::SetPrefString(QStringLiteral("Tab"), QStringLiteral("2"));
        QVERIFY(EasyPrefs::WritePrefsFile());
        EasyPrefs::Reset();
        EasyPrefs::InitPrefFile(kName);
        QCOMPARE(EasyPrefs::GetPrefNumber(QStringLiteral("Tab"), 0), 2);
    }

    void nothingReachesDiskBeforeWrite()
    {
        writeFile("Tab\n1\n");
        EasyPrefs::InitPrefFile(kName);
        EasyPrefs::SetPrefNumber(QStringLiteral("Tab"), 3);
        // The file still holds the old value, since Set reaches disk only through WritePrefsFile.
        QCOMPARE(readFile(), QByteArray("Tab\n1\n"));
    }

    // Every name and value the program can hold comes back byte for byte,
    // written and read again, on its own and among ordinary pairs.
    void roundTripsByteForByte_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("alone");
        // CRs in every position, blanks, characters outside ASCII, control characters and a string
        // that looks like a known name; each non-empty one also serves as a name below.
        const QList<QPair<const char *, QString>> values = {
            {"plain", QStringLiteral("^OS1;^OS;")},
            {"empty", QString()},
            {"one trailing CR", QStringLiteral("abc\r")},
            {"two trailing CRs", QStringLiteral("abc\r\r")},
            {"lone CR", QStringLiteral("\r")},
            {"CR inside", QStringLiteral("a\rb")},
            {"leading CR", QStringLiteral("\rabc")},
            {"tabs and blanks", QStringLiteral("\t a \t")},
            {"UTF-8", QStringLiteral("Größe µ € 😀")},
            {"control characters", QStringLiteral("\x01\x02\x1b[0m\x7f")},
            {"looks like a name", QStringLiteral("winLEFT")},
        };
        // Each value is tried alone and between two ordinary pairs: 11 values give 22 value rows,
        // and the 10 non-empty ones another 20 rows as names with the value "v\r", 42 in all.
        for (const auto &row : values) {
            for (bool alone : {true, false}) {
                const QString where = alone ? QStringLiteral(" alone") : QStringLiteral(" among others");
                QTest::newRow(qPrintable(QStringLiteral("value: ") + QLatin1String(row.first) + where))
                    << QStringLiteral("Macro1Command") << row.second << alone;
                if (!row.second.isEmpty())
                    QTest::newRow(qPrintable(QStringLiteral("name: ") + QLatin1String(row.first) + where))
                        << row.second << QStringLiteral("v\r") << alone;
            }
        }
    }
    void roundTripsByteForByte()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, alone);
        QVERIFY(EasyPrefs::InitPrefFile(kName));
        // Tab before and PortName after put the tested pair between ordinary pairs, where a stray
        // line would shift them and show in the checks below.
        if (!alone)
            EasyPrefs::SetPrefNumber(QStringLiteral("Tab"), 3);
        EasyPrefs::SetPrefString(name, value);
        if (!alone)
            EasyPrefs::SetPrefString(QStringLiteral("PortName"), QStringLiteral("ttyS0"));
        QVERIFY(EasyPrefs::WritePrefsFile());
        const QByteArray first = readFile();

        EasyPrefs::Reset();
        QVERIFY(EasyPrefs::InitPrefFile(kName));
        // The default "<default>" differs from every tested value, so a name that is not found
        // cannot pass.
        QCOMPARE(EasyPrefs::GetPrefString(name, QStringLiteral("<default>")), value);
        if (!alone) {
            QCOMPARE(EasyPrefs::GetPrefNumber(QStringLiteral("Tab"), 0), 3);
            QCOMPARE(EasyPrefs::GetPrefString(QStringLiteral("PortName"), QString()), QStringLiteral("ttyS0"));
        }
        // A second run changes nothing either.
        QVERIFY(EasyPrefs::WritePrefsFile());
        // Writing what was read back gives the same bytes as the first write.
        QCOMPARE(readFile(), first);
    }

    // A file with CR LF line ends (edited elsewhere) still reads as pairs,
    // and a single value ending in CR in an LF file keeps its CR.
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("value");
        // In a file whose lines end in CR LF, each line loses that CR, also when the last line has
        // no line end.
        QTest::newRow("CR LF throughout") << QByteArray("A\r\nx\r\nB\r\ny\r\n") << "y";
        QTest::newRow("CR LF, last line unended") << QByteArray("A\r\nx\r\nB\r\ny") << "y";
        // A value with a CR of its own keeps that one CR: "y\r\r\n" reads as "y\r".
        QTest::newRow("CR LF, value with its own CR") << QByteArray("A\r\nx\r\nB\r\ny\r\r\n") << "y\r";
        // Here A and x end in a bare LF, so the file is not read as CR LF and y keeps its CR.
        QTest::newRow("LF, one value ends in CR") << QByteArray("A\nx\nB\ny\r\n") << "y\r";
        QTest::newRow("LF, value of two CRs") << QByteArray("A\nx\nB\n\r\r\n") << "\r\r";
    }
    void lineEnds()
    {
        QFETCH(QByteArray, file);
        writeFile(file);
        QVERIFY(EasyPrefs::InitPrefFile(kName));
        QCOMPARE(EasyPrefs::GetPrefString(QStringLiteral("A"), QString()), QStringLiteral("x"));
        QTEST(EasyPrefs::GetPrefString(QStringLiteral("B"), QString()), "value");
    }

    void nulInAValueCannotSpoilTheFile()
    {
        QVERIFY(EasyPrefs::InitPrefFile(kName));
        // A NUL inside a value is written as a blank: "a", NUL, "b" comes back as "a b", and the
        // file can still be read.
        EasyPrefs::SetPrefString(QStringLiteral("Macro1Command"), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"));
        QVERIFY(EasyPrefs::WritePrefsFile());
        EasyPrefs::Reset();
        QVERIFY(EasyPrefs::InitPrefFile(kName));
        QCOMPARE(EasyPrefs::GetPrefString(QStringLiteral("Macro1Command"), QString()), QStringLiteral("a b"));
    }

    // A file that is there but cannot be used is reported, loads nothing
    // and is never written over.
    void unusableFileIsRefusedAndKept_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("reason");
        // The length 25 keeps the bytes up to and including the NUL, the 25th byte counted from 1:
        // 4 for "Tab\n", 2 for "1\n", 14 for "Macro1Command\n" and 4 for "^OS;".
        QTest::newRow("NUL byte") << QByteArray("Tab\n1\nMacro1Command\n^OS;\0x\n", 25) << "NUL byte (byte 25)";
        // These rows hold bytes that are not valid UTF-8, in the ways their names give.
        QTest::newRow("Latin-1 byte") << QByteArray("Macro1Button\nGr\xf6\xdf" "e\n") << "not UTF-8";
        QTest::newRow("overlong form") << QByteArray("Tab\n\xc0\xaf\n") << "not UTF-8";
        QTest::newRow("encoded surrogate") << QByteArray("Tab\n\xed\xa0\x80\n") << "not UTF-8";
        QTest::newRow("character cut off at the end") << QByteArray("Tab\n1\nx\n\xe2\x82") << "not UTF-8";
        // One byte more than kMaxFileSize; exactly1MBIsRead shows that the limit itself is still
        // accepted.
        QTest::newRow("one byte over 1 MB") << QByteArray(EasyPrefs::kMaxFileSize + 1, 'a') << "larger than 1 MB";
    }
    void unusableFileIsRefusedAndKept()
    {
        QFETCH(QByteArray, contents);
        writeFile(contents);
        QString error;
        // Refusal shows as the false return, with a message naming both the reason and the file's
        // path.
        QVERIFY(!EasyPrefs::InitPrefFile(kName, &error));
        QFETCH(QString, reason);
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(error.contains(prefPath()), qPrintable(error));
        QVERIFY(EasyPrefs::fileRefused());
        // Nothing from the file is loaded, so the default 7 comes back.
        QCOMPARE(EasyPrefs::GetPrefNumber(QStringLiteral("Tab"), 7), 7);
        EasyPrefs::SetPrefNumber(QStringLiteral("Tab"), 2);
        // Writing over a refused file still reports success, yet every byte stays as it was and
        // the value set just before never reaches disk.
        QVERIFY(EasyPrefs::WritePrefsFile());
        QCOMPARE(readFile(), contents);
    }

    void exactly1MBIsRead()
    {
        // 13 bytes of pairs, then a filler value of x's sized so that with its newline the file is
        // exactly kMaxFileSize bytes.
        QByteArray contents("Tab\n4\nFiller\n");
        contents += QByteArray(EasyPrefs::kMaxFileSize - contents.size() - 1, 'x') + '\n';
        QCOMPARE(contents.size(), EasyPrefs::kMaxFileSize);
        writeFile(contents);
        QVERIFY(EasyPrefs::InitPrefFile(kName));
        QCOMPARE(EasyPrefs::GetPrefNumber(QStringLiteral("Tab"), 0), 4);
    }

    // Things that stand where the file should be and are no file.
    void notAFileIsRefusedAndKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder" << "is a folder";
        QTest::newRow("link to nothing") << "dangling" << "which does not exist";
        QTest::newRow("FIFO") << "fifo" << "not an ordinary file";
        QTest::newRow("link to a FIFO") << "linkedfifo" << "not an ordinary file";
        QTest::newRow("unreadable") << "unreadable" << "cannot be opened";
        // Opens, but every read fails (also for the superuser).
        QTest::newRow("read error") << "readerror" << "cannot be read";
    }
    void notAFileIsRefusedAndKept()
    {
        QFETCH(QString, kind);
        const QByteArray path = QFile::encodeName(prefPath());
        // The folder of target is never made, so a link to it dangles; like fifo, it lies in the
        // test's home.
        const QByteArray target = QFile::encodeName(ZevTest::homeDir() + QStringLiteral("/nowhere/prefs"));
        // Every target is the test's own: should the refusal ever break, a
        // write through the link lands in the test's folder, never on a
        // file or device of the machine.
        const QByteArray fifo = QFile::encodeName(ZevTest::homeDir() + QStringLiteral("/elsewhere/fifo"));
        // Engaged only for the unreadable row and kept until the end of the test.
        std::optional<WithoutAccessOverride> noOverride;
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(prefPath() + QStringLiteral("/inside")));
        } else if (kind == QLatin1String("dangling")) {
            QCOMPARE(::symlink(target.constData(), path.constData()), 0);
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == QLatin1String("linkedfifo")) {
            // An old FIFO left by an earlier run is removed first, since mkfifo fails on a path
            // that exists.
            QVERIFY(QDir().mkpath(QFileInfo(QFile::decodeName(fifo)).path()));
            ::unlink(fifo.constData());
            QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
            QCOMPARE(::symlink(fifo.constData(), path.constData()), 0);
        } else if (kind == QLatin1String("readerror")) {
            QCOMPARE(::symlink("/proc/self/mem", path.constData()), 0);
        } else {
            writeFile("Tab\n1\n");
            // Write permission alone leaves a file that exists but cannot be opened for reading.
            QVERIFY(QFile::setPermissions(prefPath(), QFile::WriteOwner));
            // The superuser reads every file unless it gives up that right.
            noOverride.emplace();
            QVERIFY(noOverride->isValid());
        }
        QString error;
        // Opening a FIFO for reading waits for a writer, so the time limit catches a store that
        // opens the path before checking what stands there.
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!EasyPrefs::InitPrefFile(kName, &error));
        QVERIFY(clock.elapsed() < 2000);
        QFETCH(QString, reason);
        QVERIFY2(error.contains(reason), qPrintable(error));
        // After the refusal, setting and writing still succeed, and the checks below show they
        // changed nothing.
        EasyPrefs::SetPrefNumber(QStringLiteral("Tab"), 2);
        QVERIFY(EasyPrefs::WritePrefsFile());

        // Still the same thing in the same place.
        const QFileInfo after(prefPath());
        if (kind == QLatin1String("folder")) {
            QVERIFY(after.isDir());
            QVERIFY(QFileInfo::exists(prefPath() + QStringLiteral("/inside")));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(after.isSymLink());
            QCOMPARE(QFile::encodeName(after.symLinkTarget()), target);
            QVERIFY(!QFileInfo::exists(QFile::decodeName(target)));
        } else if (kind == QLatin1String("fifo")) {
            // lstat looks at the path itself rather than through a link, so a FIFO replaced by a
            // file fails here.
            struct stat st {};
            QCOMPARE(::lstat(path.constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        } else if (kind == QLatin1String("linkedfifo")) {
            QVERIFY(after.isSymLink());
            QCOMPARE(QFile::encodeName(after.symLinkTarget()), fifo);
            struct stat st {};
            QCOMPARE(::lstat(fifo.constData(), &st), 0);
            QVERIFY(S_ISFIFO(st.st_mode));
        } else if (kind == QLatin1String("readerror")) {
            QVERIFY(after.isSymLink());
            QVERIFY(after.symLinkTarget().startsWith(QStringLiteral("/proc/")));
        } else {
            // Read permission is given back first, or readFile would report "<missing>".
            QVERIFY(QFile::setPermissions(prefPath(), QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(readFile(), QByteArray("Tab\n1\n"));
        }
    }

    // A link to a good file is read and written through.
    void linkToAFileIsFollowed()
    {
        // The real file lies in the test's home, which cleanup does not clear, so it is removed at
        // the end.
        const QString real = ZevTest::homeDir() + QStringLiteral("/real-prefs");
        {
            QFile file(real);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("Tab\n1\n");
        }
        // The link takes the file's place, so every call reaches the file only through it.
        QCOMPARE(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(prefPath()).constData()), 0);
        QVERIFY(EasyPrefs::InitPrefFile(kName));
        QCOMPARE(EasyPrefs::GetPrefNumber(QStringLiteral("Tab"), 0), 1);
        EasyPrefs::SetPrefNumber(QStringLiteral("Tab"), 2);
        QVERIFY(EasyPrefs::WritePrefsFile());
        // The link stays and the file it names holds the new settings.
        QVERIFY(QFileInfo(prefPath()).isSymLink());
        QFile file(real);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Tab\n2\n"));
        // cleanup removes only the link, so the file it names is removed here.
        QFile::remove(real);
    }

    // A huge file is refused by its size, before a byte of it is read.
    void hugeFileIsRefusedQuickly()
    {
        {
            QFile file(prefPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // 100 MiB, a hundred times the limit; within the second allowed below, the store has
            // to refuse it from its size.
            QVERIFY(file.resize(100LL * 1024 * 1024));
        }
        QString error;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!EasyPrefs::InitPrefFile(kName, &error));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(error.contains(QStringLiteral("larger than 1 MB")));
        // Writing succeeds but leaves the file at its full size.
        QVERIFY(EasyPrefs::WritePrefsFile());
        QCOMPARE(QFileInfo(prefPath()).size(), 100LL * 1024 * 1024);
    }

    // Names are found through a table, not by walking the list: a file of
    // the largest size with many names is read and searched at once, and
    // the first of equal names still wins.
    void manyNamesAreFoundQuickly()
    {
        // 60000 pairs of "NameN" and "N" stay under the size limit; NAME5 at the end repeats Name5
        // in other case, with "later" as its value.
        QByteArray contents;
        const int count = 60000;
        for (int i = 0; i < count; ++i)
            contents += "Name" + QByteArray::number(i) + '\n' + QByteArray::number(i) + '\n';
        contents += "NAME5\nlater\n";
        QVERIFY(contents.size() < EasyPrefs::kMaxFileSize);
        writeFile(contents);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(EasyPrefs::InitPrefFile(kName));
        for (int i = 0; i < count; ++i) {
            // Lower-case names find the capitalised ones, 60000 lookups in all.
            if (EasyPrefs::GetPrefNumber(QStringLiteral("name%1").arg(i), -1) != i)
                QFAIL(qPrintable(QStringLiteral("name%1").arg(i)));
        }
        // 40000 new names added after loading count toward the same 5-second budget.
        for (int i = 0; i < 40000; ++i)
            EasyPrefs::SetPrefNumber(QStringLiteral("New%1").arg(i), i);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The first of equal names wins: name5 is still "5", not "later".
        QCOMPARE(EasyPrefs::GetPrefString(QStringLiteral("name5"), QString()), QStringLiteral("5"));
        EasyPrefs::SetPrefString(QStringLiteral("name5"), QStringLiteral("five"));
        QVERIFY(EasyPrefs::WritePrefsFile());
        const QByteArray written = readFile();
        // Writing updates Name5 in place and leaves the later NAME5 as it was read.
        QVERIFY(written.contains("\nName5\nfive\n"));
        QVERIFY(written.contains("\nNAME5\nlater\n"));
    }

    void failedWriteLeavesOldFileIntact()
    {
        const QByteArray old("Macro1Button\nKeep me\nTab\n1\n");
        writeFile(old);
        EasyPrefs::InitPrefFile(kName);
        // 200 values of 40 bytes make the new file far larger than the 64-byte limit set below,
        // while the old file is only 27 bytes.
        for (int i = 0; i < 200; ++i)
            EasyPrefs::SetPrefString(QStringLiteral("Key%1").arg(i), QString(40, QLatin1Char('x')));

        // A file size limit makes the write fail part-way, as a full disk
        // would, whatever the permissions of the user running the test.
        struct rlimit saved {};
        // The current limit is saved so it can be put back after the write.
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // With SIGXFSZ ignored, passing the limit makes the write return an error instead of
        // ending the process.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 64;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString error;
        const bool written = EasyPrefs::WritePrefsFile(&error);
        // Limit and handler are restored before any check, since a failing QVERIFY returns at once
        // and would leave them in force for later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        // The old file survives whole after the failed write.
        QCOMPARE(readFile(), old);
        // Hidden is needed because the name starts with a dot; any temporary file left beside it
        // would show as a second entry.
        const QStringList leftovers = QDir(QFileInfo(prefPath()).path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(leftovers, QStringList{kName});
    }
};

ZEV_TEST_MAIN(TestEasyPrefs)
#include "tst_easyprefs.moc"
