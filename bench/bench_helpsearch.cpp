// bench_helpsearch: the help search over a generated help book of 1,000
// pages of about 5 KB of HTML each, against grep -ril over the same folder.
//
// Prints the first search (every page read and stripped), the median of
// repeated searches (page texts kept between searches), grep's median, and
// last a line a script can read:
//   search-ms <median repeated search> grep-ratio <that time / grep's>

#include "help/helpcontents.h"
#include "help/helpsearch.h"
#include "help/pagetextcache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Twenty chapters of fifty pages each (perChapter = 1000 / 20); any remainder of this division
// would leave pages unwritten.
constexpr int kPages = 1000;
constexpr int kChapters = 20;
// With 1000 pages every hundredth page gets the term, so pages 7, 107, ..., 907 hold it in their
// text.
constexpr int kPagesWithTerm = 10;
constexpr int kRuns = 25;
// A page grows by whole paragraphs until it reaches this many characters, so each page ends
// somewhat past it.
constexpr int kPageBytes = 5000;
const char *const kTerm = "transverter";

// Built once, on the first call; splitting at each space gives the word list that sentences draw
// from uniformly.
const QStringList &words()
{
    static const QStringList list = QStringLiteral(
        "amplifier band power standby operate fault serial port firmware version load configuration banner "
        "macro command tester voltage current temperature output reflected forward antenna tuner relay "
        "fan cooling supply mains fuse cable connector adapter speed baud reply status poll trace log "
        "folder file backup restore table checksum boot loader block handshake device reset the a of to "
        "and in is for with on as by at from this that when each every page help window menu button")
        .split(QLatin1Char(' '));
    return list;
}

// Joins count random words, capitalises the first letter and adds a full stop; every call here
// passes a count of at least two, so text[0] exists.
QString sentence(QRandomGenerator &random, int count)
{
    QStringList chosen;
    for (int i = 0; i < count; ++i)
        chosen.append(words().at(int(random.bounded(qsizetype(words().size())))));
    QString text = chosen.join(QLatin1Char(' '));
    text[0] = text.at(0).toUpper();
    return text + QLatin1Char('.');
}

// Paragraphs mix tags, entities and links, so the search has markup to strip while grep sees the
// raw bytes.
QByteArray page(QRandomGenerator &random, int number, bool withTerm)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\">"
                                  "<title>Page %1</title>\n<style>p { margin: 0 }</style></head>\n"
                                  "<body>\n<h1>Page %1</h1>\n")
                       .arg(number);
    int paragraph = 0;
    while (html.size() < kPageBytes) {
        html += QStringLiteral("<p class=\"text\">%1 <b>%2</b> &amp; <a href=\"page%3.htm\">%4</a>&nbsp;&mdash; %5</p>\n")
                    .arg(sentence(random, 12), sentence(random, 3))
                    .arg(int(random.bounded(kPages)), 3, 10, QLatin1Char('0'))
                    .arg(sentence(random, 2), sentence(random, 10));
        // The term goes in once, after the twentieth paragraph, and only if the page grows that
        // far.
        if (withTerm && ++paragraph == 20)
            html += QStringLiteral("<p>Connect the %1 before keying.</p>\n").arg(QString::fromLatin1(kTerm));
    }
    // The loop counted UTF-16 characters; all text here is ASCII, so the UTF-8 bytes match that
    // count.
    return (html + QStringLiteral("</body>\n</html>\n")).toUtf8();
}

// Makes the page's chapter folder first; false when the file cannot be opened or fewer bytes were
// written than given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes the book; returns the bytes of HTML written.
qint64 writeBook(const QString &folder)
{
    // A fixed seed writes the same book on every run, so timings can be compared between runs.
    QRandomGenerator random(1000);
    QByteArray toc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<helpbook>\n";
    qint64 bytes = 0;
    const int perChapter = kPages / kChapters;
    for (int c = 0; c < kChapters; ++c) {
        toc += "  <chapter name=\"Chapter " + QByteArray::number(c + 1) + "\">\n";
        for (int p = 0; p < perChapter; ++p) {
            const int number = c * perChapter + p;
            // For example chapter 3, page 157 gives "ch03/page157.htm", three digits as in the
            // pages' links.
            const QString source = QStringLiteral("ch%1/page%2.htm").arg(c, 2, 10, QLatin1Char('0')).arg(number, 3, 10, QLatin1Char('0'));
            // Example: page 107 gives 107 % 100 == 7, so it carries the term; page 108 does not.
            const bool withTerm = number % (kPages / kPagesWithTerm) == 7;
            const QByteArray html = page(random, number, withTerm);
            if (!writeFile(QDir(folder).filePath(source), html))
                return -1;
            bytes += html.size();
            // Key and description come from the same seeded generator, so the contents file is
            // also the same on every run.
            toc += "    <page name=\"Page " + QByteArray::number(number) + "\" source=\"" + source.toUtf8()
                + "\" key=\"" + sentence(random, 3).toUtf8() + "\" desc=\"" + sentence(random, 6).toUtf8() + "\"/>\n";
        }
        toc += "  </chapter>\n";
    }
    toc += "</helpbook>\n";
    if (!writeFile(QDir(folder).filePath(QStringLiteral("uhtoc.xml")), toc))
        return -1;
    return bytes;
}

// Sorts its own copy; for an even count it averages the middle two, so {1, 2, 3, 4} gives 2.5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    // The book sits in a "Help" subfolder of the temporary folder, which is removed when dir goes
    // out of scope.
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("Help"));
    const qint64 bytes = writeBook(folder);
    HelpContents contents;
    if (bytes < 0 || !contents.load(folder)) {
        std::fprintf(stderr, "cannot write the help book\n");
        return 1;
    }
    std::printf("book: %d pages, %.1f KB of HTML on average, the term in %d pages' text\n", kPages,
                double(bytes) / kPages / 1024, kPagesWithTerm);

    // The first timed search fills this cache; the repeated ones then find the page texts already
    // in it.
    PageTextCache cache;
    HelpSearch search(&cache);
    const QString term = QString::fromLatin1(kTerm);
    QElapsedTimer timer;
    timer.start();
    const int found = int(search.SearchTOC(contents, term, true).size());
    const double first = double(timer.nsecsElapsed()) / 1e6;

    QList<double> repeated;
    for (int i = 0; i < kRuns; ++i) {
        timer.restart();
        // A repeated search that finds a different count from the first ends the run with status 1
        // and no report.
        if (search.SearchTOC(contents, term, true).size() != found)
            return 1;
        repeated.append(double(timer.nsecsElapsed()) / 1e6);
    }

    QList<double> grep;
    int grepFound = 0;
    for (int i = 0; i < kRuns; ++i) {
        // A new process each run, so grep's time includes starting it.
        QProcess process;
        timer.restart();
        process.start(QStringLiteral("grep"), {QStringLiteral("-ril"), term, folder});
        if (!process.waitForFinished(60000)) {
            std::fprintf(stderr, "grep did not finish\n");
            return 1;
        }
        grep.append(double(timer.nsecsElapsed()) / 1e6);
        // grep -l prints one file name per line; the count shown is the last run's.
        grepFound = int(process.readAllStandardOutput().count('\n'));
    }

    const double searchMs = median(repeated);
    const double grepMs = median(grep);
    std::printf("first search:    %8.2f ms (%d pages found)\n", first, found);
    std::printf("repeated search: %8.2f ms median of %d (min %.2f, max %.2f)\n", searchMs, kRuns,
                *std::min_element(repeated.begin(), repeated.end()), *std::max_element(repeated.begin(), repeated.end()));
    std::printf("grep -ril:       %8.2f ms median of %d (%d files found)\n", grepMs, kRuns, grepFound);
    // A ratio above 1 means the repeated search took longer than grep.
    std::printf("search-ms %.2f grep-ratio %.3f\n", searchMs, searchMs / grepMs);
    return 0;
}
