/*
 * Drives LinkWatch through its tick counter alone, with no device or timer. Each tick() returns a
 * TickResult: its wentSilent flag is raised once when kSilentTicks ticks pass with no heard(), and
 * its confirmMissing flag is raised once when an expect() is not met by a matching saw() within
 * kConfirmTicks ticks. heard() ends a silence and reports whether there was one, and reset() drops
 * both the count and the expectation.
 */
#include "device/linkwatch.h"

#include "zevtest.h"

#include <QtTest>

using Kind = StatusDecoder::Kind;
using Expect = LinkWatch::Expect;

class TestLinkWatch : public QObject
{
    Q_OBJECT

private slots:
    void silenceBeginsOnceAfterTheSilentTicks();
    void anAnswerEndsTheSilence();
    void answersKeepItLive();
    void confirmation_data();
    void confirmation();
    void missingConfirmationIsReportedOnce();
    void resetForgetsEverything();
};

void TestLinkWatch::silenceBeginsOnceAfterTheSilentTicks()
{
    LinkWatch watch;
    // Ticks 1 to kSilentTicks - 1 report nothing; the kSilentTicks-th reports the silence, and
    // later ticks don't repeat it.
    for (int i = 1; i < LinkWatch::kSilentTicks; ++i)
        QVERIFY(!watch.tick().wentSilent);
    QVERIFY(!watch.silent());
    QVERIFY(watch.tick().wentSilent);
    QVERIFY(watch.silent());
    for (int i = 0; i < 10; ++i)
        QVERIFY(!watch.tick().wentSilent);
    QVERIFY(watch.silent());
}

void TestLinkWatch::anAnswerEndsTheSilence()
{
    LinkWatch watch;
    for (int i = 0; i < LinkWatch::kSilentTicks; ++i)
        watch.tick();
    QVERIFY(watch.silent());
    // heard() returns true only when it ends a silence; a second call finds the link live.
    QVERIFY(watch.heard());
    QVERIFY(!watch.silent());
    QVERIFY(!watch.heard());
    // A new silence is counted from the start and reported again.
    for (int i = 1; i < LinkWatch::kSilentTicks; ++i)
        QVERIFY(!watch.tick().wentSilent);
    QVERIFY(watch.tick().wentSilent);
}

void TestLinkWatch::answersKeepItLive()
{
    LinkWatch watch;
    // Hearing after every tick restarts the count, so a hundred ticks never add up to a silence.
    for (int i = 0; i < 100; ++i) {
        QVERIFY(!watch.tick().wentSilent);
        watch.heard();
    }
    QVERIFY(!watch.silent());
}

void TestLinkWatch::confirmation_data()
{
    QTest::addColumn<int>("expect");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("confirms");

    // The boot loader is confirmed only by its own identity and bare band replies, the main
    // firmware only by ordinary status replies.
    QTest::newRow("boot loader: identity") << int(Expect::BootLoader) << int(Kind::BootLoaderIdentity) << true;
    QTest::newRow("boot loader: bare band reply") << int(Expect::BootLoader) << int(Kind::BootLoaderBand) << true;
    QTest::newRow("boot loader: band reply") << int(Expect::BootLoader) << int(Kind::Band) << false;
    QTest::newRow("boot loader: voltage") << int(Expect::BootLoader) << int(Kind::VoltageCurrent) << false;
    QTest::newRow("main: band reply") << int(Expect::MainFirmware) << int(Kind::Band) << true;
    QTest::newRow("main: mode reply") << int(Expect::MainFirmware) << int(Kind::Mode) << true;
    QTest::newRow("main: temperature") << int(Expect::MainFirmware) << int(Kind::Temperature) << true;
    QTest::newRow("main: boot loader identity") << int(Expect::MainFirmware) << int(Kind::BootLoaderIdentity) << false;
    QTest::newRow("main: bare band reply") << int(Expect::MainFirmware) << int(Kind::BootLoaderBand) << false;
}

void TestLinkWatch::confirmation()
{
    QFETCH(int, expect);
    QFETCH(int, kind);
    QFETCH(bool, confirms);
    LinkWatch watch;
    watch.expect(Expect(expect));
    // One tick passes before the reply and kConfirmTicks more follow, so the point where
    // confirmMissing is due is fully covered.
    watch.tick();
    watch.saw(Kind(kind));
    QCOMPARE(watch.expected() == Expect::Nothing, confirms);
    bool missing = false;
    for (int i = 0; i < LinkWatch::kConfirmTicks; ++i)
        missing = missing || watch.tick().confirmMissing;
    QCOMPARE(missing, !confirms);
}

void TestLinkWatch::missingConfirmationIsReportedOnce()
{
    LinkWatch watch;
    watch.expect(Expect::MainFirmware);
    int reports = 0;
    for (int i = 0; i < 3 * LinkWatch::kConfirmTicks; ++i) {
        const LinkWatch::TickResult result = watch.tick();
        if (result.confirmMissing) {
            ++reports;
            // The report comes on tick kConfirmTicks counted from expect(), and the expectation is
            // dropped with it.
            QCOMPARE(i + 1, LinkWatch::kConfirmTicks);
        }
    }
    QCOMPARE(reports, 1);
    QCOMPARE(watch.expected(), Expect::Nothing);
}

void TestLinkWatch::resetForgetsEverything()
{
    LinkWatch watch;
    watch.expect(Expect::BootLoader);
    for (int i = 0; i < LinkWatch::kSilentTicks - 1; ++i)
        watch.tick();
    watch.reset();
    QCOMPARE(watch.expected(), Expect::Nothing);
    QVERIFY(!watch.silent());
    // Had the earlier kSilentTicks - 1 ticks survived reset, the first of these would have gone
    // silent.
    for (int i = 1; i < LinkWatch::kSilentTicks; ++i) {
        const LinkWatch::TickResult result = watch.tick();
        QVERIFY(!result.wentSilent);
        QVERIFY(!result.confirmMissing);
    }
}

ZEV_TEST_MAIN(TestLinkWatch)
#include "tst_linkwatch.moc"
