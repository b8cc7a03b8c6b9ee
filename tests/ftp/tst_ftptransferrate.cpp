// The rate the FTP routines' waits judge a transfer by: bytes moved over the
// last window, from progress counts and the times they were noted at.

#include "ftp/ftptransferrate.h"

#include "zevtest.h"

#include <QtTest>

namespace {

using Steps = QList<QPair<qint64, qint64>>; // (time in ms, progress count)

} // namespace

class TestFtpTransferRate : public QObject
{
    Q_OBJECT
private slots:
    void usable_data();
    void usable();
};

void TestFtpTransferRate::usable_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("usable");
    // A window of 1 s and a usable rate of 1000 bytes a second; a count is
    // reported at each step, and noted every 5 ms as the routines' wait does.
    QTest::newRow("nothing moved") << Steps{} << qint64(2000) << false;
    QTest::newRow("a steady 2000 bytes a second")
        << Steps{{0, 0}, {500, 1000}, {1000, 2000}, {1500, 3000}, {2000, 4000}} << qint64(2000) << true;
    QTest::newRow("fast, but less than a window so far") << Steps{{0, 0}, {400, 100000}} << qint64(900) << false;
    QTest::newRow("just the usable rate") << Steps{{0, 0}, {1000, 1000}, {2000, 2000}} << qint64(2000) << true;
    QTest::newRow("just below it") << Steps{{0, 0}, {1000, 990}, {2000, 1980}} << qint64(2000) << false;
    QTest::newRow("fast, then stopped for a window")
        << Steps{{0, 0}, {500, 500000}, {1000, 1000000}} << qint64(2200) << false;
    QTest::newRow("fast, then a trickle") << Steps{{0, 0}, {1000, 1000000}, {1500, 1000100}, {2000, 1000200}}
                                          << qint64(2100) << false;
    // A count that falls starts a new transfer: what it moved counts.
    QTest::newRow("a second transfer") << Steps{{0, 0}, {900, 900}, {1000, 1500}, {1800, 1000}, {2000, 1600}}
                                       << qint64(2000) << true;
}

void TestFtpTransferRate::usable()
{
    QFETCH(Steps, steps);
    QFETCH(qint64, now);
    QFETCH(bool, usable);

    FTPTransferRate rate(std::chrono::milliseconds(1000), 1000);
    qsizetype next = 0;
    for (qint64 time = 0; time <= now; time += 5) {
        while (next < steps.size() && steps.at(next).first <= time)
            rate.report(steps.at(next++).second);
        rate.sample(time);
    }
    QCOMPARE(rate.usable(now), usable);
}

ZEV_TEST_MAIN(TestFtpTransferRate)
#include "tst_ftptransferrate.moc"
