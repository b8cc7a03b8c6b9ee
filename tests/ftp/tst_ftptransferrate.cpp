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
    void bursts_data();
    void bursts();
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
    // Only what moved within the window counts, however close before its
    // start the rest moved.
    QTest::newRow("a burst just before the window, then a trickle")
        << Steps{{0, 0}, {1050, 100000}, {1500, 100100}, {2000, 100200}} << qint64(2060) << false;
    QTest::newRow("a burst just before the window, then nothing") << Steps{{0, 0}, {1090, 5000}} << qint64(2095)
                                                                   << false;
    QTest::newRow("a burst as the window starts") << Steps{{0, 0}, {1000, 5000}} << qint64(2000) << false;
    QTest::newRow("a burst just inside the window") << Steps{{0, 0}, {1005, 1000}} << qint64(2000) << true;
    QTest::newRow("before the first note, then a window of nothing") << Steps{{0, 5000}} << qint64(1000) << false;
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

void TestFtpTransferRate::bursts_data()
{
    QTest::addColumn<qint64>("burst");
    QTest::addColumn<qint64>("period");
    QTest::addColumn<qint64>("phase");
    QTest::addColumn<bool>("cut");
    // As the routines' wait with a 4 s time-out: a window of 4 s and a
    // usable rate of 1024 bytes a second. A sender that sleeps 2 s between
    // bursts of 4 KiB sends one every 2 s and a little more, so that some
    // windows hold one burst alone: just the usable rate, never less. The
    // phase is where the first burst lands against the 100 ms notes.
    for (const qint64 phase : {0, 1, 5, 50, 95, 99})
        QTest::addRow("4 KiB every 2.01 s, phase %lld ms", phase) << qint64(4096) << qint64(2010) << phase << false;
    QTest::newRow("4 KiB every 2 s") << qint64(4096) << qint64(2000) << qint64(0) << false;
    QTest::newRow("4 KiB every 2.09 s") << qint64(4096) << qint64(2090) << qint64(30) << false;
    // Windows that hold less than the usable rate.
    QTest::newRow("4000 bytes every 2.01 s") << qint64(4000) << qint64(2010) << qint64(0) << true;
    QTest::newRow("4 KiB every 4.1 s") << qint64(4096) << qint64(4100) << qint64(50) << true;
    // A window between two bursts that holds neither, the one before it
    // landing just ahead of the window's start.
    for (const qint64 phase : {0, 5, 50, 95})
        QTest::addRow("4 KiB every 4.03 s, phase %lld ms", phase) << qint64(4096) << qint64(4030) << phase << true;
}

// The bursts are fed in and the rate judged as the routines' wait does,
// every 5 ms of made-up time for a minute, from the first whole window on.
void TestFtpTransferRate::bursts()
{
    QFETCH(qint64, burst);
    QFETCH(qint64, period);
    QFETCH(qint64, phase);
    QFETCH(bool, cut);

    constexpr qint64 kWindowMs = 4000;
    FTPTransferRate rate(std::chrono::milliseconds(kWindowMs), 1024);
    qint64 count = 0;
    qint64 nextBurst = phase;
    QList<qint64> tooSlowAt;
    for (qint64 time = 0; time <= 60000; time += 5) {
        if (time >= nextBurst) {
            count += burst;
            rate.report(count);
            nextBurst += period;
        }
        rate.sample(time);
        if (time >= kWindowMs && !rate.usable(time))
            tooSlowAt.append(time);
    }
    if (cut)
        QVERIFY(!tooSlowAt.isEmpty());
    else
        QVERIFY2(tooSlowAt.isEmpty(), qPrintable(QStringLiteral("judged too slow at %1 ms").arg(tooSlowAt.value(0))));
}

ZEV_TEST_MAIN(TestFtpTransferRate)
#include "tst_ftptransferrate.moc"
