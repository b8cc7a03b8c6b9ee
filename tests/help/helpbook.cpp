/*
 * Writes a small help book to disk for the help tests: a contents file, an index and HTML pages,
 * some with awkward names. write lays every file down through writeFile, which first makes any
 * missing folders. writeBesideOutsidePage puts the book in a Help subfolder and adds a page one
 * level above it, where the contents entry "../outside.htm" points.
 */
#include "helpbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace HelpBook {

// A failed open or a short write stops the whole run with qFatal, so no later check runs against a
// missing file. Existing files are truncated, so writing one path twice keeps only the last
// contents.
void writeFile(const QString &folder, const QString &relativePath, const QByteArray &contents)
{
    const QString path = QDir(folder).filePath(relativePath);
    // mkpath's result is not checked; a folder that could not be made shows up as the open failure
    // below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(contents) != contents.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The title fills both the title element and the h1 through %1. The body is inserted as is, so it
// may carry markup or entities such as &amp;.
QByteArray page(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head><title>%1</title>\n"
                          "<meta name=\"description\" content=\"headword\"></head>\n"
                          "<body bgcolor=\"#FFFFFF\">\n<h1>%1</h1>\n<p class=\"text\">%2</p>\n</body>\n</html>\n")
        .arg(title, body)
        .toUtf8();
}

// The entries cover a wide range of cases: a capitalised Page tag, a page under a notes element, a
// page listed in two chapters, an empty chapter, and chapters three deep. The sources include %20
// and %26 escapes, an anchor, a script call, a web address, a path leading out of the folder and a
// page with no file.
QByteArray contentsXml()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<helpbook>
  <page name="Welcome" source="home.htm" key="start" desc="The first page"/>
  <chapter name="Getting Started">
    <page name="Install" source="install.htm" key="setup" desc="Putting it on disk"/>
    <chapter name="Deeper">
      <!-- chapters nest to any depth -->
      <chapter name="Deepest">
        <page name="Bottom" source="sub/it's here.htm"/>
      </chapter>
      <page name="Shared" source="shared.htm"/>
    </chapter>
  </chapter>
  <chapter name="Reference">
    <page name="Shared again" source="shared.htm"/>
    <page name="Two words" source="two%20words.htm" key="blank"/>
    <page name="Amps &amp; volts" source="amps%26volts.htm"/>
    <page name="In/Out" source="inout.htm"/>
    <Page name="Capital" source="capital.htm"/>
    <page name="Web site" source="http://example.com/zev" key="online"/>
    <page name="Anchor" source="#top"/>
    <page name="Script" source="UHScript:DoSomething" desc="runs a script"/>
    <page name="Outside" source="../outside.htm"/>
    <page name="Missing" source="missing.htm"/>
    <chapter name="Empty"/>
  </chapter>
  <notes name="Not a row"><page name="Hidden" source="hidden.htm"/></notes>
  <page name="Tail" source="tail.htm"/>
</helpbook>
)";
}

void write(const QString &folder)
{
    writeFile(folder, QStringLiteral("uhtoc.xml"), contentsXml());
    // The index spells the apostrophe page's blank as %20, while the contents file uses a plain
    // blank, so the two files name one page in two spellings.
    writeFile(folder, QStringLiteral("uhindex.xml"), R"(<?xml version="1.0"?>
<helpindex>
  <topic name="Welcome" source="home.htm"/>
  <topic name="Bottom" source="sub/it's%20here.htm"/>
</helpindex>
)");
    writeFile(folder, QStringLiteral("home.htm"), page(QStringLiteral("Welcome"), QStringLiteral("Hello there.")));
    writeFile(folder, QStringLiteral("install.htm"),
              page(QStringLiteral("Install"), QStringLiteral("Copy the program &amp; its Help folder.")));
    writeFile(folder, QStringLiteral("sub/it's here.htm"),
              page(QStringLiteral("Bottom"), QStringLiteral("The amplifier&#039;s fuse is below.")));
    writeFile(folder, QStringLiteral("shared.htm"),
              page(QStringLiteral("Shared"), QStringLiteral("Text shared by two chapters: wattmeter.")));
    // The files on disk carry the decoded names: "two words.htm" and "amps&volts.htm" are what the
    // sources "two%20words.htm" and "amps%26volts.htm" decode to.
    writeFile(folder, QStringLiteral("two words.htm"),
              page(QStringLiteral("Two words"), QStringLiteral("A name with a blank: serial   line.")));
    writeFile(folder, QStringLiteral("amps&volts.htm"),
              page(QStringLiteral("Amps"), QStringLiteral("Current and voltage.")));
    writeFile(folder, QStringLiteral("inout.htm"), page(QStringLiteral("In/Out"), QStringLiteral("Ports.")));
    writeFile(folder, QStringLiteral("capital.htm"), page(QStringLiteral("Capital"), QStringLiteral("Upper.")));
    writeFile(folder, QStringLiteral("hidden.htm"), page(QStringLiteral("Hidden"), QStringLiteral("Unlisted.")));
    writeFile(folder, QStringLiteral("tail.htm"),
              page(QStringLiteral("Tail"), QStringLiteral("The last page; its <b>bold</b> word is Standby.")));
    // linked.htm appears in neither uhtoc.xml nor uhindex.xml.
    writeFile(folder, QStringLiteral("linked.htm"), page(QStringLiteral("Linked"), QStringLiteral("Only a link.")));
}

QString writeBesideOutsidePage(const QString &root)
{
    const QString folder = QDir(root).filePath(QStringLiteral("Help"));
    write(folder);
    // outside.htm is written into root, one level above the help folder.
    writeFile(root, QStringLiteral("outside.htm"), "<body>forbidden</body>");
    return folder;
}

} // namespace HelpBook
