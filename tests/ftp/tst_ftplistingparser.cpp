/*
 * Checks FTPParsedDirListLineClass::ParseDirListLine one line at a time. Each table row pairs a
 * listing line with the full record expected. That record is built by entry through unix or
 * microsoft, or is a default Record for lines that hold no entry, or unreadable() for lines that
 * fail to parse. Records are compared with operator==, and on a mismatch describe prints every
 * field of both sides. A seeded random test then feeds 20000 made-up lines and checks only rules
 * that must hold for any input: at most one kind, no negative size, empty records for None and
 * Unreadable, and a name taken from the line.
 */
#include "ftp/ftpparseddirlistline.h"

#include "zevtest.h"

#include <QRandomGenerator>

#include <iterator>
#include <limits>

using Record = FTPParsedDirListLineClass;
using ListingLayout = FTPParsedDirListLineClass::ListingLayout;

// Lets Record be a column type of the data table.
Q_DECLARE_METATYPE(FTPParsedDirListLineClass)

namespace {

// None sets no kind flag. Each of the others maps to exactly one flag in entry.
enum Kind { None, Dir, File, Link, Special };

// Sets every field the tests compare. The kind sets at most one of the four flags, and permissions
// default to empty.
Record entry(ListingLayout layout, Kind kind, qint64 size, const QString &date, const QString &time,
             const QString &name, const QString &permissions = QString())
{
    Record record;
    record.Layout = layout;
    record.IsDir = kind == Dir;
    record.IsFile = kind == File;
    record.IsLink = kind == Link;
    record.IsSpecial = kind == Special;
    record.Size = size;
    record.ModDate = date;
    record.ModTime = time;
    record.Name = name;
    record.Permissions = permissions;
    return record;
}

// Unix records default to rw-r--r--. Rows with a different mode pass their own.
Record unix(Kind kind, qint64 size, const QString &date, const QString &time, const QString &name,
            const QString &permissions = QStringLiteral("rw-r--r--"))
{
    return entry(ListingLayout::Unix, kind, size, date, time, name, permissions);
}

Record microsoft(Kind kind, qint64 size, const QString &date, const QString &time, const QString &name)
{
    return entry(ListingLayout::Microsoft, kind, size, date, time, name);
}

// Only the layout differs from a default Record, and the random test checks unreadable results
// against this same shape.
Record unreadable()
{
    Record record;
    record.Layout = ListingLayout::Unreadable;
    return record;
}

// The bools print as 1 or 0. The four strings go through one multi-argument arg call, so a %N
// inside a value is not replaced again. The brackets make leading and trailing blanks visible.
QString describe(const Record &r)
{
    return QStringLiteral("layout %1 dir %2 file %3 link %4 special %5 size %6 date [%7] time [%8] name [%9] perm [%10]")
        .arg(int(r.Layout))
        .arg(r.IsDir)
        .arg(r.IsFile)
        .arg(r.IsLink)
        .arg(r.IsSpecial)
        .arg(r.Size)
        .arg(r.ModDate, r.ModTime, r.Name, r.Permissions);
}

} // namespace

class TestFtpListingParser : public QObject
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Record>("expected");

        // Entries of a Unix server's listing.
        QTest::newRow("folder") << QStringLiteral("drwxr-xr-x 2 ftp ftp 4096 Jan 5 12:00 pub")
                                << unix(Dir, 4096, "Jan 5", "12:00", "pub", "rwxr-xr-x");
        QTest::newRow("aligned columns, a blank in the name")
            << QStringLiteral("-rw-r--r--   1 owner  group   1234567 Mar 15  2019 release notes.txt")
            << unix(File, 1234567, "Mar 15", "2019", "release notes.txt");
        // The size is kept as given, and the name stops before " -> ".
        QTest::newRow("link: the target is cut, not a folder")
            << QStringLiteral("lrwxrwxrwx 1 root root 11 Jun 30 08:15 latest -> pub/files")
            << unix(Link, 11, "Jun 30", "08:15", "latest", "rwxrwxrwx");
        // For a device, "4, 64" holds two numbers, and only the one right before the date, 64,
        // becomes Size.
        QTest::newRow("character device")
            << QStringLiteral("crw-rw---- 1 root tty 4, 64 Dec 1 09:00 ttyS0")
            << unix(Special, 64, "Dec 1", "09:00", "ttyS0", "rw-rw----");
        // Upper-case month names and mode letters are accepted, and the permissions are kept as
        // written.
        QTest::newRow("upper case throughout")
            << QStringLiteral("DRWXR-XR-X 2 u g 0 OCT 9 2001 Old Stuff")
            << unix(Dir, 0, "OCT 9", "2001", "Old Stuff", "RWXR-XR-X");
        // With only four fields before the date (no group), the line still parses. Nothing after
        // the year gives an empty name.
        QTest::newRow("no group, nothing after the year")
            << QStringLiteral("-rw-r--r-- 1 user 512 Feb 29 2020") << unix(File, 512, "Feb 29", "2020", "");
        QTest::newRow("owner named like a month")
            << QStringLiteral("-rw-r--r-- 1 may staff 10 Apr 1 10:00 a") << unix(File, 10, "Apr 1", "10:00", "a");
        // A leading blank moves the mode out of place. The entry is still read, but with no kind
        // and empty permissions.
        QTest::newRow("line beginning with a blank: kind unknown")
            << QStringLiteral(" drwxr-xr-x 2 u g 4096 Jan 5 12:00 pub")
            << unix(None, 4096, "Jan 5", "12:00", "pub", QString());
        // A "total" line gives a default Record, not an unreadable one.
        QTest::newRow("block total") << QStringLiteral("total 24") << Record();

        // Names as the server has them.
        QTest::newRow("two blanks inside a name")
            << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5 12:00 two  blanks") << unix(File, 3, "Jan 5", "12:00", "two  blanks");
        QTest::newRow("name beginning with a blank")
            << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5 12:00  lead") << unix(File, 3, "Jan 5", "12:00", " lead");
        QTest::newRow("blank after the name kept")
            << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5 12:00 x y ") << unix(File, 3, "Jan 5", "12:00", "x y ");
        QTest::newRow("blank right after the time: no name")
            << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5 12:00 ") << unix(File, 3, "Jan 5", "12:00", "");
        QTest::newRow("tab inside a name")
            << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5 12:00 a\tb") << unix(File, 3, "Jan 5", "12:00", "a\tb");
        QTest::newRow("name holding a date")
            << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5 12:00 Feb 3 2020 notes")
            << unix(File, 3, "Jan 5", "12:00", "Feb 3 2020 notes");
        QTest::newRow("name holding an arrow, not a link")
            << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5 12:00 a -> b") << unix(File, 3, "Jan 5", "12:00", "a -> b");
        QTest::newRow("link with a blank in its name")
            << QStringLiteral("lrwxrwxrwx 1 u g 3 Jan 5 12:00 my link -> ../x y")
            << unix(Link, 3, "Jan 5", "12:00", "my link", "rwxrwxrwx");
        QTest::newRow("link without a target shown")
            << QStringLiteral("lrwxrwxrwx 1 u g 3 Jan 5 12:00 dangling")
            << unix(Link, 3, "Jan 5", "12:00", "dangling", "rwxrwxrwx");
        QTest::newRow("dot folder") << QStringLiteral("drwxr-xr-x 2 u g 4096 Jan 5 12:00 .")
                                    << unix(Dir, 4096, "Jan 5", "12:00", ".", "rwxr-xr-x");

        // The date is found by its shape.
        QTest::newRow("group named like a month")
            << QStringLiteral("-rw-r--r-- 1 ftp jun 10 Apr 1 10:00 a") << unix(File, 10, "Apr 1", "10:00", "a");
        // "may 12 2019" has the shape of a month, a day and a year. The expected record instead
        // takes the later Jan 5 12:00 as the date, which makes 2019 the size.
        QTest::newRow("owner named like a month, numeric group like a day")
            << QStringLiteral("-rw-r--r-- 1 may 12 2019 Jan 5 12:00 x") << unix(File, 2019, "Jan 5", "12:00", "x");
        QTest::newRow("owner and group named like months")
            << QStringLiteral("-rw-r--r-- 1 Mar Apr 77 May 31 1999 m") << unix(File, 77, "May 31", "1999", "m");
        QTest::newRow("numeric owner and group, zero-padded day")
            << QStringLiteral("-rw-r--r--   1 1000     1000           42 Sep 09 2009 n")
            << unix(File, 42, "Sep 09", "2009", "n");
        // A comma after the month disqualifies it. With no other date left, the line is unreadable
        // rather than empty.
        QTest::newRow("month followed by a comma is no month")
            << QStringLiteral("-rw-r--r-- 1 u g 3 Jan, 5 12:00 x") << unreadable();
        QTest::newRow("no time field") << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5") << unreadable();
        QTest::newRow("no time field, blank at the end") << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 5 ") << unreadable();
        QTest::newRow("month is the last field") << QStringLiteral("-rw-r--r-- 1 u g 3 Jan") << unreadable();
        QTest::newRow("day out of range") << QStringLiteral("-rw-r--r-- 1 u g 3 Jan 32 12:00 x") << unreadable();
        // Only the month-and-day form is read in a Unix line, so an ISO date makes the line
        // unreadable.
        QTest::newRow("long-iso time style is not read")
            << QStringLiteral("-rw-r--r-- 1 u g 3 2021-01-05 12:00 x") << unreadable();
        // This line has a date shape but no mode field, and the expected result is no entry at
        // all, not an unreadable one.
        QTest::newRow("remark that holds a date")
            << QStringLiteral("Listing of 3 Jan 5 12:00 files") << Record();

        // Mode field variants.
        QTest::newRow("access list mark")
            << QStringLiteral("-rw-r--r--+ 1 u g 3 Jan 5 12:00 x") << unix(File, 3, "Jan 5", "12:00", "x");
        // Pipes and sockets count as special, like devices.
        QTest::newRow("pipe") << QStringLiteral("prw-r--r-- 1 u g 0 Jan 5 12:00 fifo")
                              << unix(Special, 0, "Jan 5", "12:00", "fifo");
        QTest::newRow("socket") << QStringLiteral("srwxr-xr-x 1 u g 0 Jan 5 12:00 sock")
                                << unix(Special, 0, "Jan 5", "12:00", "sock", "rwxr-xr-x");
        // An unknown type letter leaves every kind flag false, while size, date, name and
        // permissions are still read.
        QTest::newRow("unknown type letter")
            << QStringLiteral("xrw-r--r-- 1 u g 0 Jan 5 12:00 what") << unix(None, 0, "Jan 5", "12:00", "what");
        QTest::newRow("setuid and sticky letters")
            << QStringLiteral("drwsr-sr-t 2 u g 0 Jan 5 12:00 s") << unix(Dir, 0, "Jan 5", "12:00", "s", "rwsr-sr-t");

        // Sizes.
        QTest::newRow("largest size")
            << QStringLiteral("-rw-r--r-- 1 u g 9223372036854775807 Jan 5 12:00 big")
            << unix(File, std::numeric_limits<qint64>::max(), "Jan 5", "12:00", "big");
        QTest::newRow("absurd size stays at the largest")
            << QStringLiteral("-rw-r--r-- 1 u g 99999999999999999999999 Jan 5 12:00 big")
            << unix(File, std::numeric_limits<qint64>::max(), "Jan 5", "12:00", "big");

        // Lines that hold no entry.
        QTest::newRow("empty line") << QString() << Record();
        QTest::newRow("blanks only") << QStringLiteral("     ") << Record();
        QTest::newRow("four fields") << QStringLiteral("a b c d") << Record();
        QTest::newRow("server remark") << QStringLiteral("Permission denied") << Record();
        QTest::newRow("name-only listing") << QStringLiteral("release notes.txt") << Record();

        // Microsoft layout.
        QTest::newRow("microsoft folder") << QStringLiteral("01-05-21  12:00PM       <DIR>          pub")
                                          << microsoft(Dir, 0, "01-05-21", "12:00PM", "pub");
        QTest::newRow("microsoft file, a blank in the name")
            << QStringLiteral("03-15-19  09:30AM              1234567 release notes.txt")
            << microsoft(File, 1234567, "03-15-19", "09:30AM", "release notes.txt");
        // When AM/PM is separated by a blank, it is kept in ModTime together with the blank.
        QTest::newRow("microsoft, AM/PM apart, four-digit year")
            << QStringLiteral("01-05-2021  12:00 PM       <DIR>          Old Stuff")
            << microsoft(Dir, 0, "01-05-2021", "12:00 PM", "Old Stuff");
        // The marker is matched regardless of case, and a 24-hour time with an ISO date is
        // accepted.
        QTest::newRow("microsoft, 24-hour clock, ISO date")
            << QStringLiteral("2021-01-05  14:30       <dir>          x") << microsoft(Dir, 0, "2021-01-05", "14:30", "x");
        // Thousands separators are dropped, so 1,234,567 reads as 1234567.
        QTest::newRow("microsoft, thousands separators")
            << QStringLiteral("01-05-21  12:00PM     1,234,567 a.bin") << microsoft(File, 1234567, "01-05-21", "12:00PM", "a.bin");
        // <JUNCTION> counts as a link, and the bracketed target is cut from the name.
        QTest::newRow("microsoft junction")
            << QStringLiteral("01-05-21  12:00PM    <JUNCTION>     link [C:\\target]")
            << microsoft(Link, 0, "01-05-21", "12:00PM", "link");
        // After a compact 12:00PM, a following AM belongs to the name, not to the time.
        QTest::newRow("microsoft, name beginning like AM/PM")
            << QStringLiteral("01-05-21  12:00PM  5 AM notes") << microsoft(File, 5, "01-05-21", "12:00PM", "AM notes");
        QTest::newRow("microsoft, blank after the name kept")
            << QStringLiteral("01-05-21  12:00PM  5 x ") << microsoft(File, 5, "01-05-21", "12:00PM", "x ");
        QTest::newRow("microsoft, two blanks inside the name")
            << QStringLiteral("01-05-21  12:00PM  5 a  b") << microsoft(File, 5, "01-05-21", "12:00PM", "a  b");
        // A Microsoft line with no name, an unknown marker, or a size containing a letter is
        // unreadable.
        QTest::newRow("microsoft without a name")
            << QStringLiteral("01-05-21  12:00PM       <DIR>") << unreadable();
        QTest::newRow("microsoft, unknown marker")
            << QStringLiteral("01-05-21  12:00PM  <FOO> x") << unreadable();
        QTest::newRow("microsoft, size with a letter")
            << QStringLiteral("01-05-21  12:00PM  12k x") << unreadable();
    }

    void lines()
    {
        QFETCH(QString, line);
        QFETCH(Record, expected);
        const Record actual = FTPParsedDirListLineClass::ParseDirListLine(line);
        // The describe text is printed only on a mismatch. The QVERIFY on operator== is what
        // decides the result.
        if (actual != expected)
            qWarning().noquote() << "got     " << describe(actual) << "\nexpected" << describe(expected);
        QVERIFY(actual == expected);
    }

    // Lines made of listing-like pieces and of anything at all: the reader
    // must never crash, never read past a line, and keep its promises.
    void randomLinesKeepThePromises()
    {
        // The pieces are fragments of real lines plus edge values: a day of 32, an overlong size,
        // a number with a trailing comma, and empty and blank pieces.
        static const char *const kPieces[] = {"drwxr-xr-x", "-rw-r--r--", "lrwxrwxrwx", "crw-rw----", "total",
                                              "Jan", "may", "DEC", "1", "31", "32", "0", "12:00", "2019",
                                              "99999999999999999999", "4,", "->", "<DIR>", "01-05-21", "12:00PM",
                                              "PM", "1,234", "name", ".", "..", "a b", "\t", "", " "};
        // The fixed seed gives the same 20000 lines on every run, so a failing line, which
        // QVERIFY2 prints, can be reproduced.
        QRandomGenerator random(20240611);
        for (int n = 0; n < 20000; ++n) {
            QString line;
            // From 0 to 13 pieces, so empty lines come up as well.
            const int pieces = random.bounded(0, 14);
            for (int i = 0; i < pieces; ++i) {
                // About one piece in eight is 1 to 5 random UTF-16 code units below 0x3000, so no
                // surrogate halves, instead of a fragment.
                if (random.bounded(8) == 0) {
                    // Any character at all, control characters and NUL included.
                    const int length = random.bounded(1, 6);
                    for (int k = 0; k < length; ++k)
                        line += QChar(char16_t(random.bounded(0, 0x3000)));
                } else {
                    line += QString::fromLatin1(kPieces[random.bounded(int(std::size(kPieces)))]);
                }
                // 0 to 2 blanks follow each piece, so fields may run together or be widely spaced.
                line += QString(random.bounded(0, 3), QLatin1Char(' '));
            }
            const Record record = FTPParsedDirListLineClass::ParseDirListLine(line);
            // At most one of the four kind flags may be set.
            const int kinds = int(record.IsDir) + int(record.IsFile) + int(record.IsLink) + int(record.IsSpecial);
            QVERIFY2(kinds <= 1, qPrintable(line));
            QVERIFY2(record.Size >= 0, qPrintable(line));
            // For no entry or an unreadable line, every field except the layout must be at its
            // default.
            if (record.Layout == ListingLayout::None || record.Layout == ListingLayout::Unreadable) {
                Record empty;
                empty.Layout = record.Layout;
                QVERIFY2(record == empty, qPrintable(line));
            } else {
                // Otherwise the name must occur in the line. Unless the entry is a link, whose
                // target may follow the name, the line must end with the name.
                QVERIFY2(line.contains(record.Name), qPrintable(line));
                if (!record.IsLink)
                    QVERIFY2(line.endsWith(record.Name), qPrintable(line));
            }
        }
    }
};

ZEV_TEST_MAIN(TestFtpListingParser)
#include "tst_ftplistingparser.moc"
