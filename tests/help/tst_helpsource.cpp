/*
 * Checks how HelpSource reads a source from the contents: kind sorts it into anchor, address,
 * script or path, scriptText takes out a script's text, decodePath undoes a few escapes, and
 * resolve turns a path into a file inside the help folder or an empty string. The kind rows fix
 * the precedence: a leading '#' wins over everything, an address prefix counts only at the start
 * of the source, and a script mark in any case and any place makes a script when the source also
 * holds a blank.
 */
#include "help/helpsource.h"
#include "zevtest.h"

Q_DECLARE_METATYPE(HelpSource::Kind)

class TestHelpSource : public QObject
{
    Q_OBJECT

private slots:
    void kind_data()
    {
        using K = HelpSource::Kind;
        QTest::addColumn<QString>("source");
        QTest::addColumn<K>("kind");
        QTest::newRow("anchor") << QStringLiteral("#top") << K::Anchor;
        QTest::newRow("anchor before an address") << QStringLiteral("#http://x") << K::Anchor;
        QTest::newRow("web") << QStringLiteral("https://example.com/a") << K::Address;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/a") << K::Address;
        QTest::newRow("mail, capitals") << QStringLiteral("MAILTO:ops@example.com") << K::Address;
        QTest::newRow("mailto later is a path") << QStringLiteral("a/mailto:b") << K::Path;
        QTest::newRow("address with a blank is a path") << QStringLiteral("http://a b") << K::Path;
        QTest::newRow("address with a blank and a script") << QStringLiteral("http://a b UHScript:x") << K::Script;
        QTest::newRow("script address without blanks") << QStringLiteral("UHScript:open%20http://x") << K::Address;
        QTest::newRow("script, any case, any place") << QStringLiteral("run uhscript:Go") << K::Script;
        QTest::newRow("path") << QStringLiteral("sub/page.htm") << K::Path;
        QTest::newRow("empty") << QString() << K::Path;
    }

    void kind()
    {
        QFETCH(QString, source);
        QFETCH(HelpSource::Kind, kind);
        QCOMPARE(HelpSource::kind(source), kind);
    }

    // The text runs from just after the first mark, in any case, up to the next mark or the end;
    // %20 becomes a blank, %26 an ampersand and each single quote a double quote.
    void scriptText_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("UHScript:Go") << QStringLiteral("Go");
        QTest::newRow("escapes and quotes") << QStringLiteral("UHScript:say%20'A%26B'")
                                            << QStringLiteral("say \"A&B\"");
        QTest::newRow("text before the mark is dropped") << QStringLiteral("x uhscript:y") << QStringLiteral("y");
        QTest::newRow("only up to a second mark") << QStringLiteral("UHScript:a b UHSCRIPT:c")
                                                  << QStringLiteral("a b ");
    }

    void scriptText()
    {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QCOMPARE(HelpSource::scriptText(source), text);
    }

    void decodePath()
    {
        // Only %20 and %26 are decoded; %2F stays as written and the apostrophe is untouched.
        QCOMPARE(HelpSource::decodePath(QStringLiteral("a%20b%26c%2Fd'e")), QStringLiteral("a b&c%2Fd'e"));
    }

    // Paths are decoded and joined to /srv/Help/ with empty and "." steps dropped and ".." steps
    // applied, and the result must still lie inside the folder. "../Help/a.htm" leaves and comes
    // back, so it resolves, while "../HelpOld/a.htm" starts with the same letters but lands in a
    // sibling folder and gives an empty string. A '#' after the start is part of the file name;
    // anchors, addresses and scripts give nothing.
    void resolve_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("path");
        QTest::newRow("page") << QStringLiteral("page.htm") << QStringLiteral("/srv/Help/page.htm");
        QTest::newRow("decoded") << QStringLiteral("two%20words%26more.htm") << QStringLiteral("/srv/Help/two words&more.htm");
        QTest::newRow("apostrophe") << QStringLiteral("sub/it's.htm") << QStringLiteral("/srv/Help/sub/it's.htm");
        QTest::newRow("hash kept in a path") << QStringLiteral("a.htm#x") << QStringLiteral("/srv/Help/a.htm#x");
        QTest::newRow("empty steps") << QStringLiteral("/sub//a.htm") << QStringLiteral("/srv/Help/sub/a.htm");
        QTest::newRow("dot steps that stay inside") << QStringLiteral("./sub/../a.htm") << QStringLiteral("/srv/Help/a.htm");
        QTest::newRow("leaves the folder") << QStringLiteral("../secret.htm") << QString();
        QTest::newRow("leaves and comes back by name") << QStringLiteral("../Help/a.htm") << QStringLiteral("/srv/Help/a.htm");
        QTest::newRow("sibling folder sharing the prefix") << QStringLiteral("../HelpOld/a.htm") << QString();
        QTest::newRow("far out") << QStringLiteral("sub/../../../etc/passwd") << QString();
        QTest::newRow("anchor") << QStringLiteral("#a") << QString();
        QTest::newRow("address") << QStringLiteral("http://x/y") << QString();
        QTest::newRow("script") << QStringLiteral("UHScript:a") << QString();
    }

    void resolve()
    {
        QFETCH(QString, source);
        QFETCH(QString, path);
        // The folder is given with a trailing slash, and the results still hold single slashes.
        QCOMPARE(HelpSource::resolve(QStringLiteral("/srv/Help/"), source), path);
    }
};

ZEV_TEST_MAIN(TestHelpSource)
#include "tst_helpsource.moc"
