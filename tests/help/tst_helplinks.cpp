// How the help viewer sorts file names and links.
#include "zevtest.h"

#include "help/helplinks.h"

using HelpLinks::FileKind;
using HelpLinks::LinkClass;

// Declaring the enums as metatypes lets QTest data columns hold them and QFETCH read them back.
Q_DECLARE_METATYPE(HelpLinks::FileKind)
Q_DECLARE_METATYPE(HelpLinks::LinkClass)

class TestHelpLinks : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FileKind>("kind");
        // The extension may appear anywhere in the name and in any case, and kinds are settled in
        // a fixed order: text before picture, picture before html, as "notes.txt.png" and
        // "x.htm.jpg" show.
        QTest::newRow("html page") << "page.html" << FileKind::Html;
        QTest::newRow("htm page") << "port.htm" << FileKind::Html;
        QTest::newRow("picture in capitals") << "photo.PNG" << FileKind::Picture;
        QTest::newRow("jpeg") << "a.jpeg" << FileKind::Picture;
        QTest::newRow("text decided before picture") << "notes.txt.png" << FileKind::Text;
        QTest::newRow("movie") << "clip.swf" << FileKind::Movie;
        QTest::newRow("sound") << "beep.WAV" << FileKind::Sound;
        QTest::newRow("matched anywhere in the name") << "old.gif.bak" << FileKind::Picture;
        QTest::newRow("picture before html") << "x.htm.jpg" << FileKind::Picture;
        QTest::newRow("unknown") << "manual.pdf" << FileKind::Unknown;
        QTest::newRow("no extension") << "README" << FileKind::Unknown;
    }

    void kinds()
    {
        QFETCH(QString, name);
        QFETCH(FileKind, kind);
        // A name matching no known extension, or having none, gives Unknown.
        QCOMPARE(HelpLinks::kindOf(name), kind);
    }

    void linkClasses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<LinkClass>("linkClass");
        // A web or ftp scheme anywhere in the address makes it Outside, even inside a file link or
        // after a script prefix, while mailto counts only at the start; a script prefix otherwise
        // gives Script, and anything else, anchors and an empty status text included, is Local.
        QTest::newRow("web") << "http://example.org/x" << LinkClass::Outside;
        QTest::newRow("secure web in capitals") << "HTTPS://example.org" << LinkClass::Outside;
        QTest::newRow("ftp") << "ftp://host/file" << LinkClass::Outside;
        QTest::newRow("mailto in capitals") << "MAILTO:ops@example.org" << LinkClass::Outside;
        QTest::newRow("mailto further on is local") << "file:///h/mailto:x.htm" << LinkClass::Local;
        QTest::newRow("http inside a local link") << "file:///h/http://x.htm" << LinkClass::Outside;
        QTest::newRow("script") << "file:///h/UHScript:go" << LinkClass::Script;
        QTest::newRow("script naming a web address is outside") << "UHScript:open http://x" << LinkClass::Outside;
        QTest::newRow("local page") << "file:///h/port.htm" << LinkClass::Local;
        QTest::newRow("anchor") << "#top" << LinkClass::Local;
        QTest::newRow("empty status") << "" << LinkClass::Local;
    }

    void linkClasses()
    {
        QFETCH(QString, url);
        QFETCH(LinkClass, linkClass);
        QCOMPARE(HelpLinks::classify(url), linkClass);
    }

    void scriptTexts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("script");
        // The script is the text after the first prefix, matched in any case, up to the next
        // prefix; percent escapes are decoded and apostrophes become double quotation marks, so
        // "%20'a'%26b" yields blank, "a" in double quotes, then "&b".
        QTest::newRow("blank, ampersand, apostrophe")
            << "file:///h/UHScript:say%20'a'%26b" << "say \"a\"&b";
        QTest::newRow("text before the prefix dropped") << "abcUHScript:x" << "x";
        QTest::newRow("up to a second prefix") << "UHScript:one two UHScript:three" << "one two ";
        QTest::newRow("prefix in any case") << "uhscript:go" << "go";
        // An address with no prefix yields an empty script.
        QTest::newRow("no prefix") << "file:///h/a.htm" << "";
    }

    void scriptTexts()
    {
        QFETCH(QString, url);
        QFETCH(QString, script);
        QCOMPARE(HelpLinks::scriptText(url), script);
    }

    // A page reached by a link is found by its file even with a blank or
    // an anchor in its address.
    void localFiles_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("file");
        // Only file addresses give a path: escapes are decoded and any anchor or query is dropped;
        // other schemes and empty input give an empty string.
        QTest::newRow("plain") << "file:///h/port.htm" << "/h/port.htm";
        QTest::newRow("blank escaped") << "file:///h/my%20page.htm" << "/h/my page.htm";
        QTest::newRow("anchor dropped") << "file:///h/port.htm#speed" << "/h/port.htm";
        QTest::newRow("query dropped") << "file:///h/port.htm?x=1" << "/h/port.htm";
        QTest::newRow("web address is no file") << "http://example.org/a.htm" << "";
        QTest::newRow("empty") << "" << "";
    }

    void localFiles()
    {
        QFETCH(QString, url);
        QFETCH(QString, file);
        QCOMPARE(HelpLinks::localFile(url), file);
    }
};

ZEV_TEST_MAIN(TestHelpLinks)
#include "tst_helplinks.moc"
