// Reading a help file whole within its bound: a file past the bound is
// refused before it is read, and what is read is counted, so that a file
// whose size says less than it holds (one that grows while it is read, or
// a file system that reports it empty) is refused too once it passes the
// bound. The size a file reports comes from the preloaded fault library.
#include "help/helplimits.h"

#include "diskfaults.h"
#include "zevtest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

class TestHelpLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(DiskFaults::ready(&error), qPrintable(error));
    }

    void readFile_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("saysEmpty");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the bound") << HelpLimits::kPageBytes << false << true;
        QTest::newRow("past the bound") << HelpLimits::kPageBytes + 1 << false << false;
        QTest::newRow("says it is empty, holds a page") << qint64(5000) << true << true;
        QTest::newRow("says it is empty, holds more than the bound") << 2 * HelpLimits::kPageBytes << true << false;
    }

    void readFile()
    {
        QFETCH(qint64, size);
        QFETCH(bool, saysEmpty);
        QFETCH(bool, read);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("page.htm"));
        QByteArray contents(int(size), 'x');
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(contents), size);
        }
        QByteArray bytes("untouched");
        QString error;
        bool done = false;
        long bytesRead = 0;
        {
            DiskFaults faults(folder.path(), QByteArray());
            DiskFaultSetting size0(DiskFaultSetting::Kind::Size, saysEmpty ? QByteArray("size0") : QByteArray());
            done = HelpLimits::readFile(path, HelpLimits::kPageBytes, &bytes, &error);
            bytesRead = faults.bytesRead();
        }
        QCOMPARE(done, read);
        if (read) {
            QCOMPARE(bytes, contents);
            return;
        }
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(bytes, QByteArray("untouched"));
        // A file that says its size is not read at all; one that does not
        // is read no further than the bound, not to its end.
        if (saysEmpty)
            QVERIFY2(bytesRead > 0 && bytesRead < size, qPrintable(QString::number(bytesRead)));
        else
            QCOMPARE(bytesRead, 0L);
    }
};

ZEV_TEST_MAIN(TestHelpLimits)
#include "tst_helplimits.moc"
