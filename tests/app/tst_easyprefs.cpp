#include "app/easyprefs.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>

namespace {

const QString kName = QStringLiteral(".ZEVUtilPrefs");

QString prefPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + kName;
}

void writeFile(const QByteArray &contents)
{
    QFile file(prefPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

QByteArray readFile()
{
    QFile file(prefPath());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

} // namespace

class TestEasyPrefs : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        EasyPrefs::Reset();
        QFile::remove(prefPath());
    }

    void missingFileIsCreatedEmptyAndDefaultsApply()
    {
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
        QTest::newRow("name in other case") << QByteArray("winleft\n120\n") << "winLEFT" << "120" << qint64(120) << false;
        QTest::newRow("fraction cut toward zero") << QByteArray("Tab\n2.9\n") << "Tab" << "2.9" << qint64(2) << false;
        QTest::newRow("negative fraction") << QByteArray("x\n-3.7\n") << "x" << "-3.7" << qint64(-3) << false;
        QTest::newRow("word as number") << QByteArray("Tab\ntwo\n") << "Tab" << "two" << qint64(0) << false;
        QTest::newRow("TRUE in capitals") << QByteArray("Verbose\nTRUE\n") << "Verbose" << "TRUE" << qint64(0) << true;
        QTest::newRow("1 is not true") << QByteArray("Verbose\n1\n") << "Verbose" << "1" << qint64(1) << false;
        QTest::newRow("empty value is not the default") << QByteArray("FolderPath\n\nTab\n1\n") << "FolderPath" << "" << qint64(0) << false;
        QTest::newRow("last name without value") << QByteArray("Tab\n1\nFirst") << "First" << "" << qint64(0) << false;
        QTest::newRow("first of two equal names") << QByteArray("Tab\n1\nTAB\n2\n") << "tab" << "1" << qint64(1) << false;
        QTest::newRow("missing key") << QByteArray("Tab\n1\n") << "First" << "dflt" << qint64(77) << true;
        QTest::newRow("empty line shifts pairs") << QByteArray("Tab\n1\n\nFirst\n1\n") << "First" << "dflt" << qint64(77) << true;
        QTest::newRow("CR LF line ends") << QByteArray("Tab\r\n4\r\n") << "Tab" << "4" << qint64(4) << false;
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
        writeFile("Tab\n1\nFirst");
        EasyPrefs::InitPrefFile(kName);
        QVERIFY(EasyPrefs::WritePrefsFile());
        QCOMPARE(readFile(), QByteArray("Tab\n1\nFirst\n\n"));
    }

    void valueWithLineEndCannotSplitAPair()
    {
        EasyPrefs::InitPrefFile(kName);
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
        QCOMPARE(readFile(), QByteArray("Tab\n1\n"));
    }

    void failedWriteLeavesOldFileIntact()
    {
        const QByteArray old("Macro1Button\nKeep me\nTab\n1\n");
        writeFile(old);
        EasyPrefs::InitPrefFile(kName);
        for (int i = 0; i < 200; ++i)
            EasyPrefs::SetPrefString(QStringLiteral("Key%1").arg(i), QString(40, QLatin1Char('x')));

        // A file size limit makes the write fail part-way, as a full disk
        // would, whatever the permissions of the user running the test.
        struct rlimit saved {};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 64;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString error;
        const bool written = EasyPrefs::WritePrefsFile(&error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(), old);
        const QStringList leftovers = QDir(QFileInfo(prefPath()).path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(leftovers, QStringList{kName});
    }
};

ZEV_TEST_MAIN(TestEasyPrefs)
#include "tst_easyprefs.moc"
