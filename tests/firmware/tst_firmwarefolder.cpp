// Firmware file names, version values and comparisons, the server name
// rule, the folder listing and the server address setting.
#include "firmware/firmwarefolder.h"
#include "firmware/firmwareserver.h"

#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestFirmwareFolder : public QObject
{
    Q_OBJECT

private slots:
    void newestVersion_data();
    void newestVersion();
    void displayVersion_data();
    void displayVersion();
    void newerAvailable_data();
    void newerAvailable();
    void serverName_data();
    void serverName();
    void listingNames();
    void newerServerFile_data();
    void newerServerFile();
    void choosableVersion_data();
    void choosableVersion();
    void filesOnlyNotFolders();
    void defaultFolderIsCreated();
    void defaultFolderBlockedByAFile();
    void serverFolderUrl_data();
    void serverFolderUrl();
    void serverFileUrl_data();
    void serverFileUrl();
};

void TestFirmwareFolder::newestVersion_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("index");

    QTest::newRow("empty folder") << QStringList{} << QString() << -1;
    QTest::newRow("other files only") << QStringList{"notes.txt", "zevfwnotes.rtf", "ZEV900FP0135.bin"} << QString() << -1;
    QTest::newRow("one file") << QStringList{"a.txt", "ZEV900FP0134.hex"} << "0134" << 1;
    QTest::newRow("letter case ignored") << QStringList{"zev900fp0135.HEX"} << "0135" << 0;
    QTest::newRow("newest of several") << QStringList{"ZEV900FP0134.hex", "ZEV900FP0140.hex", "ZEV900FP0135.hex"} << "0140" << 1;
    QTest::newRow("equal values: first listed wins") << QStringList{"ZEV900FP134.hex", "ZEV900FP0134.hex"} << "134" << 0;
    QTest::newRow("prefix and extension only") << QStringList{"ZEV900FP.hex"} << QString() << -1;
    QTest::newRow("digits not starting with a number") << QStringList{"ZEV900FPabc.hex"} << QString() << -1;
    QTest::newRow("version 0 never chosen") << QStringList{"ZEV900FP0000.hex"} << QString() << -1;
    QTest::newRow("value read from the start of the digits") << QStringList{"ZEV900FP0136 copy.hex"} << "0136 copy" << 0;
    // Only versions that fit "00.00" are chosen.
    const QString hundreds = QStringLiteral("ZEV900FP") + QString(400, QLatin1Char('9')) + QStringLiteral(".hex");
    QTest::newRow("hundreds of digits never chosen") << QStringList{hundreds, "ZEV900FP0134.hex"} << "0134" << 1;
    QTest::newRow("only hundreds of digits") << QStringList{hundreds} << QString() << -1;
    QTest::newRow("five digits never chosen") << QStringList{"ZEV900FP12345.hex", "ZEV900FP0134.hex"} << "0134" << 1;
    QTest::newRow("exponent never chosen") << QStringList{"ZEV900FP1e9.hex", "ZEV900FP0134.hex"} << "0134" << 1;
    QTest::newRow("9999 is the highest") << QStringList{"ZEV900FP0134.hex", "ZEV900FP9999.hex"} << "9999" << 1;
    QTest::newRow("leading zeros do not count") << QStringList{"ZEV900FP000000000135.hex", "ZEV900FP0134.hex"}
                                                << "000000000135" << 0;
}

void TestFirmwareFolder::newestVersion()
{
    QFETCH(QStringList, names);
    QFETCH(QString, digits);
    QFETCH(int, index);
    int found = -1;
    QCOMPARE(FirmwareFolder::GetNewestVersion(QStringLiteral("ZEV900FP"), names, found), digits);
    QCOMPARE(found, index);
}

void TestFirmwareFolder::displayVersion_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("shown");
    QTest::newRow("four digits") << "0135" << "01.35";
    QTest::newRow("three digits") << "134" << "01.34";
    QTest::newRow("one digit") << "5" << "00.05";
    QTest::newRow("five digits") << "12345" << "123.45";
}

void TestFirmwareFolder::displayVersion()
{
    QFETCH(QString, digits);
    QFETCH(QString, shown);
    QCOMPARE(FirmwareFolder::displayVersion(digits), shown);
}

void TestFirmwareFolder::newerAvailable_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("available");
    QTest::addColumn<bool>("newer");
    QTest::newRow("newer") << "01.34" << "01.35" << true;
    QTest::newRow("equal") << "01.35" << "01.35" << false;
    QTest::newRow("older") << "01.36" << "01.35" << false;
    QTest::newRow("installed unreadable") << "N/A" << "01.35" << false;
    QTest::newRow("installed unreadable, small letters") << "n/a" << "01.35" << false;
    QTest::newRow("installed unknown") << "---" << "01.35" << false;
    QTest::newRow("nothing available") << "01.34" << "Missing" << false;
}

void TestFirmwareFolder::newerAvailable()
{
    QFETCH(QString, installed);
    QFETCH(QString, available);
    QFETCH(bool, newer);
    QCOMPARE(FirmwareFolder::isNewerAvailable(installed, available), newer);
}

void TestFirmwareFolder::serverName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "ZEV900FP0135.hex" << true;
    QTest::newRow("other letter cases") << "zev900fp0136.HEX" << true;
    QTest::newRow("one digit") << "ZEV900FP7.hex" << true;
    QTest::newRow("no digits") << "ZEV900FP.hex" << false;
    QTest::newRow("blank in the digits") << "ZEV900FP01 35.hex" << false;
    QTest::newRow("shell command after the name") << "ZEV900FP0135.hex;touch pwned" << false;
    QTest::newRow("command substitution") << "$(touch pwned)ZEV900FP0999.hex" << false;
    QTest::newRow("parent folder") << "../ZEV900FP0999.hex" << false;
    QTest::newRow("absolute path") << "/etc/ZEV900FP0999.hex" << false;
    QTest::newRow("curl range glob") << "ZEV900FP[0-9].hex" << false;
    QTest::newRow("curl list glob") << "ZEV900FP{1,2}.hex" << false;
    QTest::newRow("percent escape") << "ZEV900FP%2e%2e.hex" << false;
    QTest::newRow("second extension") << "ZEV900FP0135.hex.txt" << false;
    QTest::newRow("sign") << "ZEV900FP-135.hex" << false;
    QTest::newRow("hexadecimal digits") << "ZEV900FP0x10.hex" << false;
    QTest::newRow("digits of another script") << QString::fromUtf8("ZEV900FP\u0663.hex") << false;
    QTest::newRow("untrimmed carriage return") << "ZEV900FP0135.hex\r" << false;
}

void TestFirmwareFolder::serverName()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(FirmwareFolder::isServerFirmwareName(name, QStringLiteral("ZEV900FP"), QStringLiteral(".hex")), accepted);
}

void TestFirmwareFolder::listingNames()
{
    const QByteArray listing("ZEV900FP0134.hex\r\n\r\n  zevfwnotes.rtf  \r\nZEV900FP0135.hex\nlast");
    QCOMPARE(FirmwareFolder::listingNames(listing),
             (QStringList{"ZEV900FP0134.hex", "zevfwnotes.rtf", "ZEV900FP0135.hex", "last"}));
    QVERIFY(FirmwareFolder::listingNames(QByteArray()).isEmpty());
}

void TestFirmwareFolder::newerServerFile_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("nothing local") << QStringList{"ZEV900FP0001.hex"} << QString() << "ZEV900FP0001.hex";
    QTest::newRow("newer by number, not by text") << QStringList{"ZEV900FP0135.hex"} << "134" << "ZEV900FP0135.hex";
    QTest::newRow("equal version") << QStringList{"ZEV900FP0135.hex"} << "0135" << QString();
    QTest::newRow("older version") << QStringList{"ZEV900FP0134.hex"} << "0135" << QString();
    QTest::newRow("empty listing") << QStringList{} << "0135" << QString();
    QTest::newRow("CR LF line ends trimmed") << QStringList{"ZEV900FP0136.hex\r", " zevfwnotes.rtf\r"} << "0135" << "ZEV900FP0136.hex";
    QTest::newRow("other letter cases") << QStringList{"zev900fp0136.HEX"} << "0135" << "zev900fp0136.HEX";
    QTest::newRow("newest of several") << QStringList{"ZEV900FP0136.hex", "ZEV900FP0140.hex", "ZEV900FP0138.hex"} << "0135" << "ZEV900FP0140.hex";
    QTest::newRow("equal versions: first listed wins") << QStringList{"ZEV900FP140.hex", "ZEV900FP0140.hex"} << "0135" << "ZEV900FP140.hex";
    QTest::newRow("hostile names never chosen")
        << QStringList{"ZEV900FP0999.hex;touch pwned", "../ZEV900FP0999.hex", "ZEV900FP[0-9].hex", "ZEV900FP{1,2}.hex",
                       "$(touch pwned)ZEV900FP0999.hex", "ZEV900FP0136.hex"}
        << "0135" << "ZEV900FP0136.hex";
    QTest::newRow("only hostile names") << QStringList{"ZEV900FP0999.hex;ls", "../ZEV900FP0999.hex"} << QString() << QString();
    const QString hundreds = QStringLiteral("ZEV900FP") + QString(400, QLatin1Char('9')) + QStringLiteral(".hex");
    QTest::newRow("hundreds of digits never chosen") << QStringList{hundreds, "ZEV900FP0136.hex"} << "0135"
                                                     << "ZEV900FP0136.hex";
    QTest::newRow("only hundreds of digits") << QStringList{hundreds} << "0135" << QString();
    QTest::newRow("five digits never chosen") << QStringList{"ZEV900FP10000.hex"} << "0135" << QString();
    QTest::newRow("9999 is the highest") << QStringList{"ZEV900FP9999.hex"} << "0135" << "ZEV900FP9999.hex";
}

void TestFirmwareFolder::choosableVersion_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("choosable");
    QTest::newRow("0134") << "0134" << true;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("9999") << "9999" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("10000") << "10000" << false;
    QTest::newRow("9999.5 shows as 100.00") << "9999.5" << false;
    QTest::newRow("9999.4 shows as 99.99") << "9999.4" << true;
    QTest::newRow("400 digits") << QString(400, QLatin1Char('9')) << false;
    QTest::newRow("exponent") << "1e400" << false;
    QTest::newRow("negative") << "-5" << false;
}

void TestFirmwareFolder::choosableVersion()
{
    QFETCH(QString, digits);
    QFETCH(bool, choosable);
    QCOMPARE(FirmwareFolder::isChoosableVersion(digits), choosable);
    if (choosable)
        QCOMPARE(FirmwareFolder::displayVersion(digits).size(), 5);
}

void TestFirmwareFolder::newerServerFile()
{
    QFETCH(QStringList, names);
    QFETCH(QString, local);
    QFETCH(QString, chosen);
    QCOMPARE(FirmwareFolder::newerServerFile(names, QStringLiteral("ZEV900FP"), QStringLiteral(".hex"), local), chosen);
}

void TestFirmwareFolder::filesOnlyNotFolders()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ZEV900FP0999.hex")));
    QFile file(dir.filePath(QStringLiteral("ZEV900FP0134.hex")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QStringList names = FirmwareFolder::fileNames(dir.path() + QLatin1Char('/'));
    QCOMPARE(names, QStringList{"ZEV900FP0134.hex"});
    int index = -1;
    QCOMPARE(FirmwareFolder::GetNewestVersion(FirmwareFolder::prefix(), names, index), QStringLiteral("0134"));
}

void TestFirmwareFolder::defaultFolderIsCreated()
{
    const QString base = QDir(ZevTest::homeDir()).filePath(QStringLiteral("Quorvane"));
    QDir(base).removeRecursively();
    QString path;
    QString error;
    QVERIFY2(FirmwareFolder::makeDefaultFolder(&path, &error), qPrintable(error));
    QCOMPARE(path, base + QStringLiteral("/ZEV_Firmware/"));
    QCOMPARE(FirmwareFolder::defaultFolderPath(), path);
    QVERIFY(FirmwareFolder::isFolder(path));
    // A second call finds it there.
    QVERIFY(FirmwareFolder::makeDefaultFolder(&path, &error));
}

void TestFirmwareFolder::defaultFolderBlockedByAFile()
{
    const QString base = QDir(ZevTest::homeDir()).filePath(QStringLiteral("Quorvane"));
    QDir(base).removeRecursively();
    QFile blocker(base);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString path = QStringLiteral("unchanged");
    QString error;
    QVERIFY(!FirmwareFolder::makeDefaultFolder(&path, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(path, QStringLiteral("unchanged"));
    QVERIFY(QFile::remove(base));
}

void TestFirmwareFolder::serverFolderUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("folder");
    QTest::newRow("host and port") << "ftp://127.0.0.1:2121" << "ftp://127.0.0.1:2121/ZEV/firmware/";
    QTest::newRow("host with slash") << "ftp://ftp.example.invalid/" << "ftp://ftp.example.invalid/ZEV/firmware/";
    QTest::newRow("under a folder") << "ftp://host.invalid/mirror/" << "ftp://host.invalid/mirror/ZEV/firmware/";
    QTest::newRow("blanks around") << "  ftp://host.invalid  " << "ftp://host.invalid/ZEV/firmware/";
    QTest::newRow("scheme in capitals") << "FTP://host.invalid" << "ftp://host.invalid/ZEV/firmware/";
    QTest::newRow("other scheme") << "http://host.invalid" << QString();
    QTest::newRow("no scheme") << "host.invalid" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("user information") << "ftp://user:secret@host.invalid" << QString();
    QTest::newRow("query") << "ftp://host.invalid/?x=1" << QString();
}

void TestFirmwareFolder::serverFolderUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, folder);
    QString error;
    const QUrl url = FirmwareServer::folderUrl(address, &error);
    QCOMPARE(url.toString(QUrl::FullyEncoded), folder);
    QCOMPARE(error.isEmpty(), !folder.isEmpty());
}

void TestFirmwareFolder::serverFileUrl_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::newRow("firmware file") << "ZEV900FP0135.hex" << "ftp://127.0.0.1:2121/ZEV/firmware/ZEV900FP0135.hex";
    QTest::newRow("characters of URLs encoded") << "a b#?%.hex" << "ftp://127.0.0.1:2121/ZEV/firmware/a%20b%23%3F%25.hex";
    QTest::newRow("slash refused") << "../x.hex" << QString();
    QTest::newRow("parent refused") << ".." << QString();
    QTest::newRow("empty refused") << "" << QString();
}

void TestFirmwareFolder::serverFileUrl()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    const QUrl folder = FirmwareServer::folderUrl(QStringLiteral("ftp://127.0.0.1:2121"));
    QCOMPARE(FirmwareServer::fileUrl(folder, name).toString(QUrl::FullyEncoded), url);
}

ZEV_TEST_MAIN(TestFirmwareFolder)
#include "tst_firmwarefolder.moc"
